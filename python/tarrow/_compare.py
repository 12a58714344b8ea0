"""`compare_frames`: a frame grouped with two reference sets, and what changes."""

from collections import Counter

import pandas as pd

from ._records import Records
from ._summary import change_of, compare_summary


class ComparedFrame(pd.DataFrame):
    """The changed rows with both answers; `summary` holds the figures of `tarrow compare --json`."""

    _metadata = ["summary"]

    @property
    def _constructor(self):
        return ComparedFrame


def _grouped(refdata, key, plugin, df, mode, spell_key, keep):
    """`df` grouped with `refdata`, a Grouper or a reference set (whose Grouper is closed after)."""
    from ._grouper import Grouper
    if isinstance(refdata, Grouper):
        return refdata.group_frame(df, mode, spell_key=spell_key, keep=keep)
    with Grouper(refdata, key=key, plugin=plugin) as grouper:
        return grouper.group_frame(df, mode, spell_key=spell_key, keep=keep)


def compare_frames(df, old, new, mode, spell_key=None, keep=(), key=None, plugin=None):
    """Groups `df` with the reference sets `old` and `new` (directories, ReferenceSets or
    Groupers) and returns the rows of every spell whose output rows differ: the input's
    columns Id, the key and `keep` once, then each output column twice, prefixed "Old_" and
    "New_", and "Change", the kind of change. Its `.summary` gives the five counts and the
    HRG transitions, as `tarrow compare --json` does for the same extract."""
    keep = (keep,) if isinstance(keep, str) else tuple(keep)
    before = _grouped(old, key, plugin, df, mode, spell_key, keep)
    after = _grouped(new, key, plugin, df, mode, spell_key, keep)
    shared = [name for name in before.columns if name in ("Id", spell_key) or name in keep]
    outputs = [name for name in before.columns if name not in shared]
    old_rows = before.to_dict("records")
    new_rows = after.to_dict("records")
    old_records, new_records = Records.of(before), Records.of(after)
    changes = Counter()
    moves = Counter()
    changed_rows = []
    labels = []
    for record, (start, count) in enumerate(zip(old_records.first, old_records.rows)):
        if old_rows[start:start + count] == new_rows[start:start + count]:
            changes["Unchanged"] += 1
            continue
        change, record_moves = change_of(old_records, new_records, record)
        changes[change] += 1
        moves.update(record_moves)
        changed_rows += range(start, start + count)
        labels += [change] * count
    out = before.iloc[changed_rows][shared].copy()
    for name in outputs:
        out["Old_" + name] = before[name].iloc[changed_rows].tolist()
        out["New_" + name] = after[name].iloc[changed_rows].tolist()
    out["Change"] = labels
    result = ComparedFrame(out)
    result.summary = compare_summary(mode, changes, moves)
    return result

