"""The plug-in's C exports, reached through ctypes.

Each `Library` is a private copy of the shared library: the plug-in holds one
processor, and so one prepared reference set, per loaded copy, and a private
copy keeps two groupers in one process from ever sharing (or silently
replacing) each other's tables.
"""

import ctypes
import os
import shutil
import sys
import tempfile
import threading

_LIBRARY_NAME = "tarrow.dll" if sys.platform == "win32" else "libtarrow.so"
_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))

# The smallest buffer that CS_Process accepts; answers that do not fit are
# asked for again with the size the plug-in states.
_MIN_CAPACITY = 256
_FIRST_CAPACITY = 64 * 1024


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


class Library:
    """One private, loaded copy of the plug-in with typed exports."""

    def __init__(self, path):
        self.path = path
        self._copy_dir = tempfile.mkdtemp(prefix="tarrow-plugin-")
        copy = os.path.join(self._copy_dir, _LIBRARY_NAME)
        shutil.copyfile(path, copy)
        try:
            self._dll = ctypes.CDLL(copy)
        finally:
            # A loaded library stays mapped after its file is gone (POSIX);
            # where it cannot be removed yet, it goes when the process ends.
            shutil.rmtree(self._copy_dir, ignore_errors=True)
        dll = self._dll
        dll.CS_Prepare.argtypes = [ctypes.c_char_p]
        dll.CS_Prepare.restype = ctypes.c_bool
        dll.CS_Process.argtypes = [ctypes.c_int32, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_uint64]
        dll.CS_Process.restype = ctypes.c_int32
        for name in ("CS_GetSchema", "CS_GetPrepareReport"):
            function = getattr(dll, name)
            function.argtypes = [ctypes.c_char_p, ctypes.c_uint64]
            function.restype = ctypes.c_int32
        self._explain = getattr(dll, "CS_Explain", None)
        if self._explain is not None:
            self._explain.argtypes = dll.CS_Process.argtypes
            self._explain.restype = ctypes.c_int32
        self._local = threading.local()
        # For compiled callers, which call CS_Process directly.
        self.process_address = ctypes.cast(dll.CS_Process, ctypes.c_void_p).value

    def _buffer(self, capacity):
        buffer = getattr(self._local, "buffer", None)
        if buffer is None or len(buffer) < capacity:
            buffer = ctypes.create_string_buffer(max(capacity, _FIRST_CAPACITY))
            self._local.buffer = buffer
        return buffer

    def _call(self, write):
        """Runs `write(buffer, capacity)` until the text fits, and returns it."""
        buffer = self._buffer(_FIRST_CAPACITY)
        while True:
            capacity = len(buffer)
            result = write(buffer, capacity)
            if result <= 0:
                return b""
            if result < capacity:
                return buffer.raw[:result - 1]
            buffer = self._buffer(result + 1)

    def prepare(self, directory):
        return bool(self._dll.CS_Prepare(os.fsencode(directory)))

    def process(self, request):
        process = self._dll.CS_Process
        return self._call(lambda buffer, capacity: process(0, request, buffer, capacity))

    def explain(self, request):
        if self._explain is None:
            raise NotImplementedError("tarrow: this plug-in has no CS_Explain")
        explain = self._explain
        return self._call(lambda buffer, capacity: explain(0, request, buffer, capacity))

    def schema(self):
        return self._call(self._dll.CS_GetSchema)

    def report(self):
        return self._call(self._dll.CS_GetPrepareReport)
