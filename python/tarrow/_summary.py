"""Run summaries and release comparisons of grouped frames, with the figures
and the JSON layout of `tarrow group --summary-json` and `tarrow compare --json`.
Each record's facts (its outcome, HRGs and errors) are those the host core
took while the frame was grouped (`Records`)."""

from collections import Counter

from ._records import Records

# The summary's names of the host core's outcomes.
_OUTCOMES = {"grouped": "Grouped", "no HRG": "NoHrg", "failed": "Failed"}
CHANGES = ("Unchanged", "ChangedCoreHrg", "ChangedOtherOutputs", "NewlyFailing", "NewlyGrouped")


def _by_count(counter, name):
    return [{name: key, "Count": count} for key, count in sorted(counter.items(), key=lambda kv: (-kv[1], kv[0]))]


def run_summary(frame, mode):
    """The run summary of `frame`, an output of `group_frame` for `mode`."""
    records = Records.of(frame)
    outcomes = Counter(records.outcome)
    hrgs, chapters, fields, messages, releases = (Counter() for _ in range(5))
    for found in records.hrgs:
        for hrg in found:
            if hrg:
                hrgs[hrg] += 1
                chapters[hrg[0]] += 1
    for errors in records.errors:
        for field, message in errors:
            fields[field] += 1
            messages[message] += 1
    episodes = Counter(records.episodes)
    releases.update(release for release in records.release if release is not None)
    totals = {"Records": len(records), **{name: outcomes[outcome] for outcome, name in _OUTCOMES.items()}}
    summary = dict(totals, Unreadable=0, Modes=[])
    if totals["Records"]:
        summary["Modes"].append(dict(
            {"Mode": mode}, **totals, Hrgs=_by_count(hrgs, "Hrg"), Chapters=_by_count(chapters, "Chapter"),
            ErrorsByField=_by_count(fields, "Field"), ErrorsByMessage=_by_count(messages, "Message"),
            EpisodesPerSpell=[{"Episodes": n, "Count": c} for n, c in sorted(episodes.items())]))
    if releases:
        summary["Releases"] = _by_count(releases, "Release")
    return summary


def change_of(before, after, record):
    """The kind of change of `record` between the records `before` and `after`, whose rows
    differ, and its HRG moves (old, new)."""
    was, now = before.outcome[record], after.outcome[record]
    old_hrgs, new_hrgs = before.hrgs[record], after.hrgs[record]
    if now == "failed" and was != "failed":
        change = "NewlyFailing"
    elif now == "grouped" and was != "grouped":
        change = "NewlyGrouped"
    elif old_hrgs != new_hrgs:
        change = "ChangedCoreHrg"
    else:
        change = "ChangedOtherOutputs"
    moves = []
    for i in range(max(len(old_hrgs), len(new_hrgs))):
        old = old_hrgs[i] if i < len(old_hrgs) else ""
        new = new_hrgs[i] if i < len(new_hrgs) else ""
        if old != new:
            moves.append((old, new))
    return change, moves


def compare_summary(mode, changes, moves):
    """The compare summary from the count of each change and of each (old, new) move."""
    counts = {name: changes[name] for name in CHANGES}
    totals = dict({"Records": sum(counts.values())}, **counts)
    summary = dict(totals, Unreadable=0, Modes=[])
    if totals["Records"]:
        transitions = [{"Old": old, "New": new, "Count": count}
                       for (old, new), count in sorted(moves.items(), key=lambda kv: (-kv[1], kv[0]))]
        summary["Modes"].append(dict({"Mode": mode}, **totals, Transitions=transitions))
    return summary
