"""`compare_frames`: a frame grouped with two reference sets, and what changes."""

from collections import Counter

import pandas as pd

from ._summary import Facts, compare_summary, change_of, spans


class ComparedFrame(pd.DataFrame):
    """The changed rows with both answers; `summary` holds the figures of `tarrow compare --json`."""

    _metadata = ["summary"]

    @property
    def _constructor(self):
        return ComparedFrame


def _grouper(refdata, key, plugin):
    from ._grouper import Grouper
    return refdata if isinstance(refdata, Grouper) else Grouper(refdata, key=key, plugin=plugin)


def compare_frames(df, old, new, mode, spell_key=None, keep=(), key=None, plugin=None):
    """Groups `df` with the reference sets `old` and `new` (directories, ReferenceSets or
    Groupers) and returns the rows of every spell whose output rows differ: the input's
    columns Id, the key and `keep` once, then each output column twice, prefixed "Old_" and
    "New_", and "Change", the kind of change. Its `.summary` gives the five counts and the
    HRG transitions, as `tarrow compare --json` does for the same extract."""
    before = _grouper(old, key, plugin).group_frame(df, mode, spell_key=spell_key, keep=keep)
    after = _grouper(new, key, plugin).group_frame(df, mode, spell_key=spell_key, keep=keep)
    shared = [name for name in before.columns if name in ("Id", spell_key) or name in keep]
    outputs = [name for name in before.columns if name not in shared]
    old_rows = before.to_dict("records")
    new_rows = after.to_dict("records")
    changes = Counter()
    moves = Counter()
    changed_rows = []
    labels = []
    for start, count in spans(before, spell_key):
        old_spell = old_rows[start:start + count]
        new_spell = new_rows[start:start + count]
        if old_spell == new_spell:
            changes["Unchanged"] += 1
            continue
        change, spell_moves = change_of(Facts(old_spell), Facts(new_spell))
        changes[change] += 1
        moves.update(spell_moves)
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

