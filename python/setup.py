"""Installs the package, compiling its binding (tarrow._native: pybind11 over the host core in
../src/host), with the plug-in the build made (../build/libtarrow.so, or the library named by
TARROW_PLUGIN) copied into tarrow/lib/. The version is the project's, read from ../CMakeLists.txt."""

import glob
import os
import re
import shutil

from setuptools import Extension, setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SOURCES = os.path.join(ROOT, "src")


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as file:
        found = re.search(r"project\(\s*\w+\s+VERSION\s+(\d+)\.(\d+)", file.read())
    if found is None:
        raise RuntimeError("tarrow: no project(... VERSION x.y) in CMakeLists.txt")
    return f"{found.group(1)}.{found.group(2)}.0"


VERSION = project_version()


class BuildWithPlugin(build_py):
    def run(self):
        super().run()
        with open(os.path.join(self.build_lib, "tarrow", "_version.py"), "w", encoding="utf-8") as file:
            file.write(f'"""Written by setup.py from the project\'s version."""\n\nVERSION = "{VERSION}"\n')
        source = os.environ.get("TARROW_PLUGIN") or os.path.join(ROOT, "build", "libtarrow.so")
        if os.path.isfile(source):
            target = os.path.join(self.build_lib, "tarrow", "lib")
            os.makedirs(target, exist_ok=True)
            shutil.copyfile(source, os.path.join(target, os.path.basename(source)))
        else:
            print(f"tarrow: no plug-in at {source}; the package will look for one at run time")


# pybind11 and RapidJSON headers come from Debian's pybind11-dev and rapidjson-dev.
native = Extension(
    "tarrow._native",
    ["native/module.cc"] + sorted(os.path.relpath(path, HERE) for path in glob.glob(os.path.join(SOURCES, "host", "*.cc"))),
    include_dirs=[SOURCES],
    define_macros=[("RAPIDJSON_HAS_STDSTRING", "1")],
    language="c++",
    extra_compile_args=["-std=c++20", "-O2", "-fvisibility=hidden"],
    libraries=["dl"])

setup(version=VERSION, cmdclass={"build_py": BuildWithPlugin}, ext_modules=[native])
