#!/usr/bin/env python3
"""Checks that includes under src/ point down the layers, never up or across.

The build enforces the same rule through each layer's include root; this
check names every offending line at once and also covers headers that no
source of their layer includes.

    util <- record, refdata <- engine <- modes <- plugin
    host stands apart: it reaches the plug-in through its C exports only

Exits 0 when every include is allowed, 1 with one line per offence.
"""
import pathlib
import re
import sys

ALLOWED = {
    "util": {"util"},
    "record": {"util", "record"},
    "refdata": {"util", "refdata"},
    "engine": {"util", "record", "refdata", "engine"},
    "modes": {"util", "record", "refdata", "engine", "modes"},
    "plugin": {"util", "record", "refdata", "engine", "modes", "plugin", "platform"},
    "host": {"host"},
    "platform": set(),
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')


def main():
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    offences = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cc"):
            continue
        layer = path.relative_to(src).parts[0]
        allowed = ALLOWED.get(layer)
        if allowed is None:
            offences.append(f"{path.relative_to(src.parent)}: the folder {layer} is no known layer")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if match and match.group(1) not in allowed:
                offences.append(f"{path.relative_to(src.parent)}:{number}: {layer} includes {match.group(1)}/")
    for offence in offences:
        print(offence)
    return 1 if offences else 0


if __name__ == "__main__":
    sys.exit(main())
