"""A reference set held as bytes, so that it can travel to processes that
share no file system with the one that read it."""

import atexit
import ctypes
import ctypes.util
import hashlib
import json
import os
import shutil
import tempfile
import threading
import uuid

TABLES = ("ValidationLists.csv.enc", "Lists.csv.enc", "RuleDefs.csv.enc",
          "TriggerAndRulesToHrg.csv.enc", "Combination.csv.enc", "Code.csv.enc")
MANIFEST = "Manifest.json"

_written = {}  # digest -> directory, one per process
_written_lock = threading.Lock()
_arrivals = {}  # digest -> how many times a set was unpickled in this process


@atexit.register
def _remove_written():
    for folder in _written.values():
        shutil.rmtree(folder, ignore_errors=True)


def _xxh3_function():
    """The XXH3 64-bit hash of Debian's libxxhash0, or None where the library is absent."""
    for name in ("libxxhash.so.0", ctypes.util.find_library("xxhash")):
        if not name:
            continue
        try:
            function = ctypes.CDLL(name).XXH3_64bits
        except (OSError, AttributeError):
            continue
        function.restype = ctypes.c_uint64
        function.argtypes = [ctypes.c_char_p, ctypes.c_size_t]
        return function
    return None


_xxh3 = _xxh3_function()


def _digest(files):
    digest = hashlib.sha256()
    for name in sorted(files):
        digest.update(name.encode() + b"\0" + len(files[name]).to_bytes(8, "little"))
        digest.update(files[name])
    return digest.hexdigest()


def manifest_differences(files):
    """What differs between the tables and the set's Manifest.json, one text per file
    ("Code.csv.enc: 16 bytes where the manifest says 32"); empty when they agree or the set
    has no manifest. Sizes are always checked, XXH3 checksums where libxxhash is present."""
    if MANIFEST not in files:
        return []
    try:
        manifest = json.loads(files[MANIFEST].decode("utf-8"))
        entries = {entry["Name"]: entry for entry in manifest["Files"]}
    except (ValueError, KeyError, TypeError) as error:
        return [f"{MANIFEST}: cannot be read ({error})"]
    differences = []
    for name in TABLES:
        entry = entries.get(name)
        if not isinstance(entry, dict):
            differences.append(f"{name}: not in the manifest")
            continue
        data = files[name]
        found = []
        if entry.get("Size") != len(data):
            found.append(f"{len(data)} bytes where the manifest says {entry.get('Size')}")
        if _xxh3 is not None:
            checksum = f"{_xxh3(data, len(data)):016x}"
            if str(entry.get("XXH3", "")).lower() != checksum:
                found.append(f"checksum {checksum} where the manifest says {entry.get('XXH3')}")
        if found:
            differences.append(f"{name}: " + "; ".join(found))
    return differences


class ReferenceSet:
    """The six enciphered tables (and the seal, when the set has one) as bytes,
    with the pass phrase that opens them when one is given.

    It pickles as its bytes, its digest and its pass phrase; on arrival in
    another process the bytes are checked against the digest and the manifest
    before anything uses them. The pass phrase shows in no repr and no message.
    `directory()` writes the tables once per process into a private temporary
    folder and returns that folder, for the plug-in to read.
    """

    def __init__(self, files, key=None):
        missing = [name for name in TABLES if name not in files]
        if missing:
            raise ValueError(f"tarrow: the reference set lacks {', '.join(missing)}")
        unknown = [name for name in files if name not in TABLES and name != MANIFEST]
        if unknown:
            raise ValueError(f"tarrow: {', '.join(unknown)} is not a reference file")
        if key is not None and not isinstance(key, str):
            raise TypeError("tarrow: the pass phrase is a str")
        self.files = {name: bytes(files[name]) for name in files}
        self.digest = _digest(self.files)
        self._key = key
        self._token = uuid.uuid4().hex
        self._check("read")

    @classmethod
    def from_directory(cls, path, key=None):
        """Reads the six tables (and Manifest.json, when present) of a reference directory;
        `key` is the pass phrase that opens them (default: as for `tarrow.Grouper`)."""
        files = {}
        for name in TABLES + (MANIFEST,):
            full = os.path.join(os.fspath(path), name)
            if name == MANIFEST and not os.path.exists(full):
                continue
            if not os.path.isfile(full):
                raise ValueError(f"tarrow: {full} is missing or not a file")
            with open(full, "rb") as file:
                files[name] = file.read()
        return cls(files, key=key)

    @property
    def key(self):
        """The pass phrase that travels with the set, or None for the default one."""
        return self._key

    def _check(self, when):
        differences = manifest_differences(self.files)
        if differences:
            raise ValueError(f"tarrow: the reference set {self.digest[:12]} does not match its manifest "
                             f"({when}): " + "; ".join(differences))

    def __getstate__(self):
        return {"files": self.files, "digest": self.digest, "key": self._key, "token": self._token}

    def __setstate__(self, state):
        self.files = state["files"]
        self.digest = state["digest"]
        self._key = state["key"]
        self._token = state["token"]
        if _digest(self.files) != self.digest:
            raise ValueError(f"tarrow: the reference set {self.digest[:12]} arrived damaged: its bytes do not "
                             f"match the digest it was sent with")
        self._check("on arrival")
        with _written_lock:
            _arrivals[self.digest] = _arrivals.get(self.digest, 0) + 1

    def __dask_tokenize__(self):
        # The same object is the same key in every graph; neither the bytes nor the pass
        # phrase go into the token, which the scheduler's logs may show.
        return ("tarrow.ReferenceSet", self.digest, self._token)

    def directory(self):
        """A folder of this process that holds the set, written on first use."""
        with _written_lock:
            folder = _written.get(self.digest)
            if folder is not None and all(os.path.isfile(os.path.join(folder, n)) for n in self.files):
                return folder
            folder = tempfile.mkdtemp(prefix="tarrow-refdata-")
            for name, data in self.files.items():
                with open(os.path.join(folder, name), "wb") as file:
                    file.write(data)
            _written[self.digest] = folder
            return folder

    def __len__(self):
        return sum(len(data) for data in self.files.values())

    def __repr__(self):
        sealed = ", sealed" if MANIFEST in self.files else ""
        phrase = ", with its pass phrase" if self._key is not None else ""
        return f"ReferenceSet({len(self.files)} files, {len(self)} bytes, {self.digest[:12]}{sealed}{phrase})"


class PassPhrase:
    """A pass phrase that travels to a worker without being shown: its repr and str hide it."""

    def __init__(self, value):
        if not isinstance(value, str):
            raise TypeError("tarrow: the pass phrase is a str")
        self.value = value

    def __repr__(self):
        return "PassPhrase(hidden)"

    __str__ = __repr__


def arrivals():
    """How many times each reference set (by digest) arrived in this process."""
    with _written_lock:
        return dict(_arrivals)


def reset_arrivals():
    with _written_lock:
        _arrivals.clear()
