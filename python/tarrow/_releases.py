"""Grouping by release date: each spell grouped with the reference set in force at its date,
as `tarrow group --releases FILE --release-date COLUMN` does."""

import json
import os
import re

import pandas as pd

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
    if isinstance(date, float) and date == date and date == int(date):
        date = int(date)
    if isinstance(date, int) and not isinstance(date, bool):
        date = str(date)
    date = date.strip(" ") if isinstance(date, str) else ""
    if not _DAY.match(date):
        return -1
    for index, (start, end, _, _) in enumerate(releases):
        if start <= date <= end:
            return index
    return -1


def group_by_release(grouper, df, mode, spell_key, keep, releases, release_date):
    """`grouper.group_frame` with each spell grouped by the release covering the date in the
    column `release_date` of its first row; a last column "Release" names it (None for a spell
    outside every release, which fails with an error naming the column)."""
    from ._grouper import Grouper
    if release_date is None or release_date not in df.columns:
        raise ValueError(f"tarrow: releases need release_date, a column of the frame (not {release_date!r})")
    releases = read_releases(releases)
    groupers = []
    for _, _, directory, _ in releases:
        if directory not in grouper._releases:
            grouper._releases[directory] = Grouper(directory, plugin=grouper._plugin_path)
        groupers.append(grouper._releases[directory])
    position = [str(column) for column in df.columns].index(str(release_date))
    dates = df.iloc[:, position]
    if pd.api.types.is_datetime64_any_dtype(dates.dtype):
        dates = dates.dt.strftime("%Y%m%d").where(dates.notna(), None)
    choice = [_release_of(releases, date) for date in dates.tolist()]
    out = grouper._group_frame(df, mode, spell_key, keep, groupers, choice, str(release_date), stacklevel=4)
    labels = [releases[index][3] if index >= 0 else None for index in choice]
    records = out.attrs["records"]
    records.release = [labels[first] for first in records.first]
    # Every row names the release of its record (that of the record's first row).
    row_labels = [None] * len(out)
    for first, count, label in zip(records.first, records.rows, records.release):
        row_labels[first:first + count] = [label] * count
    out["Release"] = pd.Series(row_labels, index=out.index, dtype=object)
    return out
