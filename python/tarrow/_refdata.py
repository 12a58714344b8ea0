"""A reference set held as bytes, so that it can travel to processes that
share no file system with the one that read it."""

import atexit
import hashlib
import os
import shutil
import tempfile
import threading

TABLES = ("ValidationLists.csv.enc", "Lists.csv.enc", "RuleDefs.csv.enc",
          "TriggerAndRulesToHrg.csv.enc", "Combination.csv.enc", "Code.csv.enc")
MANIFEST = "Manifest.json"

_written = {}  # digest -> directory, one per process
_written_lock = threading.Lock()


@atexit.register
def _remove_written():
    for folder in _written.values():
        shutil.rmtree(folder, ignore_errors=True)


class ReferenceSet:
    """The six enciphered tables (and the seal, when the set has one) as bytes.

    It pickles as its bytes. `directory()` writes it once per process into a
    private temporary folder and returns that folder, for the plug-in to read.
    """

    def __init__(self, files):
        missing = [name for name in TABLES if name not in files]
        if missing:
            raise ValueError(f"tarrow: the reference set lacks {', '.join(missing)}")
        unknown = [name for name in files if name not in TABLES and name != MANIFEST]
        if unknown:
            raise ValueError(f"tarrow: {', '.join(unknown)} is not a reference file")
        self.files = {name: bytes(files[name]) for name in files}
        digest = hashlib.sha256()
        for name in sorted(self.files):
            digest.update(name.encode() + b"\0" + len(self.files[name]).to_bytes(8, "little"))
            digest.update(self.files[name])
        self.digest = digest.hexdigest()

    @classmethod
    def from_directory(cls, path):
        """Reads the six tables (and Manifest.json, when present) of a reference directory."""
        files = {}
        for name in TABLES + (MANIFEST,):
            full = os.path.join(os.fspath(path), name)
            if name == MANIFEST and not os.path.exists(full):
                continue
            if not os.path.isfile(full):
                raise ValueError(f"tarrow: {full} is missing or not a file")
            with open(full, "rb") as file:
                files[name] = file.read()
        return cls(files)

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
        return f"ReferenceSet({len(self.files)} files, {len(self)} bytes, {self.digest[:12]})"
