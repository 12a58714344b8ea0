"""Grouping a Dask DataFrame, partition by partition, on any Dask scheduler.

Each worker process prepares the plug-in once per reference set and keeps
that preparation for every later partition. A spell must lie within one
partition: with a spell key the partitions' boundaries are checked before
anything is grouped, and a spell cut by one raises ValueError; repartition
along the key first (for instance by setting it as the index) when that
happens.

The pass phrase never goes into the graph as text: it travels inside the
`ReferenceSet` (or, with a directory, inside a `PassPhrase`), whose repr
hides it, so that no scheduler or worker log can show it.
"""

import hashlib
import os
import threading

import dask
import pandas as pd

from ._grouper import Grouper, PrepareError
from ._refdata import MANIFEST, TABLES, PassPhrase, ReferenceSet

_groupers = {}  # (reference set, key, plug-in) -> Grouper, one per worker process
_groupers_lock = threading.Lock()


def _file_digests(folder):
    """The SHA-256 of each reference file of a directory (None for one that is absent)."""
    digests = {}
    for name in TABLES + (MANIFEST,):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as file:
                digests[name] = hashlib.sha256(file.read()).hexdigest()
        else:
            digests[name] = None
    return digests


def _grouper(refdata, key, plugin, expected=None):
    if isinstance(refdata, ReferenceSet):
        key = refdata.key
    elif isinstance(key, PassPhrase):
        key = key.value
    hashed = None if key is None else hashlib.sha256(key.encode("utf-8")).hexdigest()
    identity = (refdata.digest if isinstance(refdata, ReferenceSet) else ("path", refdata), hashed, plugin)
    with _groupers_lock:
        grouper = _groupers.get(identity)
        if grouper is None:
            grouper = Grouper(refdata, key=key, plugin=plugin)
            if expected is not None:
                # A directory of this worker's own: it must hold the client's set, not another.
                found = _file_digests(grouper.refdata)
                differ = [name for name in sorted(expected) if found.get(name) != expected[name]]
                if differ:
                    raise PrepareError(f"tarrow: {grouper.refdata} on this worker is not the client's reference "
                                       f"set: {', '.join(differ)} differ")
            _groupers[identity] = grouper
        return grouper


def _group_partition(partition, refdata, mode, spell_key, keep, key, plugin, expected):
    out = _grouper(refdata, key, plugin, expected).group_frame(partition, mode, spell_key=spell_key, keep=keep)
    # A partition's records describe only its rows, and the whole frame is never
    # one output of group_frame: they are not sent back.
    out.attrs.pop("records", None)
    return out


def _key_bounds(series):
    if len(series) == 0:
        return pd.DataFrame({"first": [], "last": []}, dtype=object)
    return pd.DataFrame({"first": [series.iloc[0]], "last": [series.iloc[-1]]}, dtype=object)


def _check_partitions(ddf, spell_key):
    bounds = ddf[spell_key].map_partitions(
        _key_bounds, meta=pd.DataFrame({"first": [], "last": []}, dtype=object)).compute()
    previous = None
    for position in range(len(bounds)):
        first, last = bounds["first"].iloc[position], bounds["last"].iloc[position]
        if previous is not None and first == previous:
            raise ValueError(f"tarrow: spell {first!r} straddles two partitions (it ends one and starts the "
                             f"next); repartition so that each spell lies in one partition")
        previous = last


def group_frame(ddf, refdata, mode, spell_key=None, keep=(), key=None, plugin=None, check=True):
    """Groups a Dask DataFrame as `tarrow.Grouper.group_frame` groups a pandas one, and returns
    a Dask DataFrame with the same partitions and index.

    `refdata` is a reference directory that every worker can read, or a `tarrow.ReferenceSet`
    (the tables as bytes, sent once to each worker and checked there against the set's
    manifest). `key` is the pass phrase (default: the set's own, else as for `tarrow.Grouper`).
    With a directory, each worker's copy must hold the same files as the client's. With
    `spell_key`, `check` (default True) reads the key column once to make sure that no spell
    straddles two partitions.
    """
    keep = tuple(keep)
    expected = None
    if isinstance(refdata, ReferenceSet):
        if key is not None:
            refdata = ReferenceSet(refdata.files, key=key)
        local_key, key = refdata.key, None
    else:
        local_key = key
        key = None if key is None else PassPhrase(key)
        expected = _file_digests(os.fspath(refdata))
    # The output's columns and types, from an empty frame grouped here.
    local = Grouper(refdata, key=local_key, plugin=plugin)
    meta = local.group_frame(ddf._meta, mode, spell_key=spell_key, keep=keep)
    meta.attrs.pop("records", None)
    if spell_key is not None and check and ddf.npartitions > 1:
        _check_partitions(ddf, spell_key)
    if isinstance(refdata, ReferenceSet):
        # One key in the graph for the bytes, so that each worker receives them once.
        refdata = dask.delayed(refdata, pure=True)
    return ddf.map_partitions(_group_partition, refdata, mode, spell_key, keep, key, plugin, expected,
                              meta=meta, align_dataframes=False)
