"""Installs the package, compiling its native part, with the plug-in the build made (../build/libtarrow.so,
or the library named by TARROW_PLUGIN) copied into tarrow/lib/."""

import os
import shutil

from setuptools import Extension, setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))


class BuildWithPlugin(build_py):
    def run(self):
        super().run()
        source = os.environ.get("TARROW_PLUGIN") or os.path.join(HERE, "..", "build", "libtarrow.so")
        if os.path.isfile(source):
            target = os.path.join(self.build_lib, "tarrow", "lib")
            os.makedirs(target, exist_ok=True)
            shutil.copyfile(source, os.path.join(target, os.path.basename(source)))
        else:
            print(f"tarrow: no plug-in at {source}; the package will look for one at run time")


# The compiled half of group_frame (pybind11 and RapidJSON headers, from
# Debian's pybind11-dev and rapidjson-dev). Without them the package still
# installs, and group_frame runs in Python alone, several times slower.
native = Extension("tarrow._native", ["native/frame.cc"], language="c++",
                   extra_compile_args=["-std=c++20", "-O2", "-fvisibility=hidden"], optional=True)

setup(cmdclass={"build_py": BuildWithPlugin}, ext_modules=[native])
