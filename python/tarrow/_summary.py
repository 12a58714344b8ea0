"""Run summaries and release comparisons of grouped frames, with the figures
and the JSON layout of `tarrow group --summary-json` and `tarrow compare --json`."""

from collections import Counter

_UNUSABLE = "the plug-in could not use the request"
_OUTCOMES = ("Grouped", "NoHrg", "Failed")
CHANGES = ("Unchanged", "ChangedCoreHrg", "ChangedOtherOutputs", "NewlyFailing", "NewlyGrouped")


def classify_outcome(has_errors, hrg):
    """Grouped when a record has no errors and its HRG is outside chapter U; NoHrg when it has
    no errors but its HRG is in chapter U or absent; Failed when it has errors."""
    if has_errors:
        return "Failed"
    return "NoHrg" if not hrg or hrg.startswith("U") else "Grouped"


def spans(frame, spell_key):
    """(start, count) of each record: consecutive rows that share the key, else each row."""
    if spell_key is None:
        return [(row, 1) for row in range(len(frame))]
    keys = frame[spell_key].tolist()
    out = []
    for row, key in enumerate(keys):
        if out and keys[row - 1] == key:
            out[-1] = (out[-1][0], out[-1][1] + 1)
        else:
            out.append((row, 1))
    return out


class Facts:
    """What one record's output rows say: its HRGs (the spell's when shown, else each
    episode's), its errors (field, message) and its outcome."""

    def __init__(self, rows):
        first = rows[0]
        errors = first["Errors"] or []
        self.usable = not (len(errors) == 1 and errors[0].get("Message") == _UNUSABLE and "Field" not in errors[0])
        self.episodes = len(rows) if self.usable else 0
        self.errors = []
        self.hrgs = []
        if not self.usable:
            self.outcome = "Failed"
            return
        self.errors = [(e.get("Field", ""), e.get("Message", "")) for e in errors if e.get("Record") == "spell"]
        for row in rows:
            self.errors += [(e.get("Field", ""), e.get("Message", ""))
                            for e in row["Errors"] or [] if e.get("Record") == "episode"]
        if first.get("Spell_HRG") is not None:
            self.hrgs = [first["Spell_HRG"]]
        else:
            self.hrgs = [row.get("HRG") or "" for row in rows]
        # A record judged by several HRGs (the days of a stay) is grouped when any of them is.
        judged = ""
        for hrg in self.hrgs:
            if not judged or (judged.startswith("U") and hrg and not hrg.startswith("U")):
                judged = hrg
        self.outcome = classify_outcome(bool(self.errors), judged)


def _by_count(counter, name):
    return [{name: key, "Count": count} for key, count in sorted(counter.items(), key=lambda kv: (-kv[1], kv[0]))]


def _records(frame, spell_key):
    rows = frame.to_dict("records")
    for start, count in spans(frame, spell_key):
        yield start, count, rows[start:start + count]


def run_summary(frame, mode, spell_key=None):
    """The run summary of `frame`, an output of `group_frame` for `mode`."""
    outcomes = Counter()
    hrgs, chapters, fields, messages, episodes, releases = (Counter() for _ in range(6))
    for _, _, rows in _records(frame, spell_key):
        facts = Facts(rows)
        outcomes[facts.outcome] += 1
        for hrg in facts.hrgs:
            if hrg:
                hrgs[hrg] += 1
                chapters[hrg[0]] += 1
        for field, message in facts.errors:
            fields[field] += 1
            messages[message] += 1
        episodes[facts.episodes] += 1
        if rows[0].get("Release") is not None:
            releases[rows[0]["Release"]] += 1
    totals = {"Records": sum(outcomes.values()), **{name: outcomes[name] for name in _OUTCOMES}}
    summary = dict(totals, Unreadable=0, Modes=[])
    if totals["Records"]:
        summary["Modes"].append(dict(
            {"Mode": mode}, **totals, Hrgs=_by_count(hrgs, "Hrg"), Chapters=_by_count(chapters, "Chapter"),
            ErrorsByField=_by_count(fields, "Field"), ErrorsByMessage=_by_count(messages, "Message"),
            EpisodesPerSpell=[{"Episodes": n, "Count": c} for n, c in sorted(episodes.items())]))
    if releases:
        summary["Releases"] = _by_count(releases, "Release")
    return summary


def change_of(before, after):
    """The kind of change between two records' facts whose rows differ, and their HRG moves."""
    if after.outcome == "Failed" and before.outcome != "Failed":
        change = "NewlyFailing"
    elif after.outcome == "Grouped" and before.outcome != "Grouped":
        change = "NewlyGrouped"
    elif before.hrgs != after.hrgs:
        change = "ChangedCoreHrg"
    else:
        change = "ChangedOtherOutputs"
    moves = []
    for i in range(max(len(before.hrgs), len(after.hrgs))):
        old = before.hrgs[i] if i < len(before.hrgs) else ""
        new = after.hrgs[i] if i < len(after.hrgs) else ""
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
