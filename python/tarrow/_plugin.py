"""Where the plug-in is found. The binding itself (a private loaded copy of the library per
Grouper) is tarrow._native.Plugin."""

import os
import sys

_LIBRARY_NAME = "tarrow.dll" if sys.platform == "win32" else "libtarrow.so"
_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))


def find_plugin(plugin=None):
    """The path of the plug-in: `plugin`, else $TARROW_PLUGIN, else the copy
    installed with this package, else the build tree beside this source."""
    if plugin is None:
        plugin = os.environ.get("TARROW_PLUGIN") or None
    if plugin is not None:
        plugin = os.fspath(plugin)
        if not os.path.isfile(plugin):
            raise FileNotFoundError(f"tarrow: no plug-in at {plugin}")
        return plugin
    candidates = [
        os.path.join(_PACKAGE_DIR, "lib", _LIBRARY_NAME),
        os.path.join(os.path.dirname(os.path.dirname(_PACKAGE_DIR)), "build", _LIBRARY_NAME),
    ]
    for candidate in candidates:
        if os.path.isfile(candidate):
            return candidate
    raise FileNotFoundError(
        "tarrow: cannot find the plug-in; build it (cmake --build build), "
        "or name it with plugin= or TARROW_PLUGIN")
