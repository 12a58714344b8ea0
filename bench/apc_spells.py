#!/usr/bin/python3
"""Writes APC spells of 1 to 87 episodes, cycling through the lengths, as JSON Lines.

    bench/apc_spells.py CORPUS.jsonl COUNT > spells.jsonl

CORPUS.jsonl is `bench_modes --dump-corpus=FILE`'s output; each spell's episodes are drawn
(with a fixed seed) from its APC episodes. Such spells make grouping, not the reading and
writing of the requests, the limit of `tarrow group` (bench/tool_throughput.sh with
REQUESTS_FILE).
"""
import json
import random
import sys


def main():
    corpus, count = sys.argv[1], int(sys.argv[2])
    episodes = []
    with open(corpus, encoding="utf-8") as lines:
        for line in lines:
            request = json.loads(line)
            if request.get("Group") == "APC":
                episodes.extend(request["Spell"]["Episodes"])
    chooser = random.Random(5)
    for i in range(count):
        spell = []
        for e in range(1 + i % 87):
            episode = dict(chooser.choice(episodes))
            episode["Id"] = str(e + 1)
            spell.append(episode)
        request = {"Group": "APC", "Spell": {"Id": f"s{i}", "Episodes": spell}}
        print(json.dumps(request, separators=(",", ":")))


if __name__ == "__main__":
    main()
