"""Grouping by release date: each spell grouped with the reference set in force at its date,
as `tarrow group --releases FILE --release-date COLUMN` does."""

import json
import os
import re

import pandas as pd

from ._summary import spans

OUTSIDE = "is outside every release"
_DAY = re.compile(r"^[0-9]{8}$")


def read_releases(releases):
    """[(from, to, refdata, label)] by From, from a releases file's path or a list of its
    entries ({"From", "To", "Refdata", optional "Name"}); ValueError naming what is wrong."""
    folder = "."
    if isinstance(releases, (str, os.PathLike)):
        path = os.fspath(releases)
        with open(path, encoding="utf-8") as file:
            releases = json.load(file)
        folder = os.path.dirname(path)
    if not isinstance(releases, list) or not releases:
        raise ValueError("tarrow: releases are a list of {\"From\", \"To\", \"Refdata\"} entries")
    out = []
    for number, entry in enumerate(releases, 1):
        entry = entry if isinstance(entry, dict) else {}
        start, end, refdata = entry.get("From", ""), entry.get("To", ""), entry.get("Refdata", "")
        if not (isinstance(start, str) and isinstance(end, str) and _DAY.match(start) and _DAY.match(end)
                and start <= end):
            raise ValueError(f"tarrow: release {number}: From and To are days written YYYYMMDD, From not after To")
        if not isinstance(refdata, str) or not refdata:
            raise ValueError(f"tarrow: release {number}: Refdata names no directory")
        label = entry.get("Name") or refdata
        directory = refdata if os.path.isabs(refdata) else os.path.join(folder, refdata)
        if not os.path.isdir(directory):
            raise ValueError(f"tarrow: release {number}: Refdata {directory} is not a directory")
        if any(label == known[3] for known in out):
            raise ValueError(f"tarrow: release {number}: the name {label} is another release's too")
        out.append((start, end, directory, label))
    out.sort(key=lambda release: release[0])
    for before, after in zip(out, out[1:]):
        if after[0] <= before[1]:
            raise ValueError(f"tarrow: the releases {before[3]} and {after[3]} both cover {after[0]}")
    return out


def _release_of(releases, date):
    if isinstance(date, int) and not isinstance(date, bool):
        date = str(date)
    date = date.strip(" ") if isinstance(date, str) else ""
    if not _DAY.match(date):
        return None
    for index, (start, end, _, _) in enumerate(releases):
        if start <= date <= end:
            return index
    return None


def group_by_release(grouper, df, mode, spell_key, keep, releases, release_date):
    """`grouper.group_frame` with each spell grouped by the release covering the date in the
    column `release_date` of its first row; a last column "Release" names it (None for a spell
    outside every release, which fails with an error naming the column)."""
    from ._grouper import Grouper
    if release_date is None or release_date not in df.columns:
        raise ValueError(f"tarrow: releases need release_date, a column of the frame (not {release_date!r})")
    releases = read_releases(releases)
    cache = grouper.__dict__.setdefault("_release_groupers", {})
    dates = df[release_date].tolist()
    chosen = [[] for _ in releases]
    outside = []
    for start, count in spans(df, spell_key):
        index = _release_of(releases, dates[start])
        (outside if index is None else chosen[index]).append((start, count))
    parts = []
    for (_, _, directory, label), spells in zip(releases, chosen):
        if not spells:
            continue
        rows = [row for start, count in spells for row in range(start, start + count)]
        if directory not in cache:
            cache[directory] = Grouper(directory, plugin=grouper._library.path)
        part = cache[directory].group_frame(df.iloc[rows], mode, spell_key=spell_key, keep=keep)
        part["Release"] = label
        parts.append((rows, part))
    if outside:
        rows = [row for start, count in outside for row in range(start, start + count)]
        part = grouper.group_frame(df.iloc[rows], mode, spell_key=spell_key, keep=keep)
        for name in part.columns:
            if name not in ("Id", spell_key, "Success", "Spell_Success", "Errors") and name not in keep:
                part[name] = [[] if isinstance(value, list) else None for value in part[name]]
        part["Success"] = False
        part["Spell_Success"] = False
        part["Errors"] = [[{"Field": release_date, "Message": OUTSIDE, "Value": dates[row], "Record": "spell"}]
                          for row in rows]
        part["Release"] = None
        parts.append((rows, part))
    if not parts:
        part = grouper.group_frame(df, mode, spell_key=spell_key, keep=keep)
        part["Release"] = pd.Series([], dtype=object)
        return part
    order = [row for rows, _ in parts for row in rows]
    out = pd.concat([part for _, part in parts])
    positions = pd.Series(range(len(order)), index=order).sort_index().tolist()
    return out.iloc[positions]
