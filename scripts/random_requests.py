#!/usr/bin/python3
"""Writes random and hostile grouping requests, one per line, for comparing two builds.

usage: random_requests.py --seed N [--per-mode N] [--hostile N] --data DIR [--data DIR ...]
                          OUTPUT.jsonl SEED.jsonl...

Every request of the SEED files that names a mode is mutated (fields and array
elements replaced, dropped or duplicated; episodes repeated or added; codes drawn
from the reference tables in the --data directories, invalid codes, empty and long
strings, values of the wrong type, ExtraSpellItems and ExtraEpisodeItems) until each
mode has --per-mode requests. --hostile further requests attack the decoder: broken
JSON, deep nesting, huge arrays, unknown modes and wrong types. The same seed and
inputs always give the same file.
"""

import argparse
import csv
import json
import os
import random
import string
import sys


class Obj(list):
    """A JSON object as a list of (name, value) pairs, so that names may repeat."""


def load(text):
    return json.loads(text, object_pairs_hook=Obj)


def dump(value, rng):
    if isinstance(value, Obj):
        return "{" + ",".join(dump(k, rng) + ":" + dump(v, rng) for k, v in value) + "}"
    if isinstance(value, list):
        return "[" + ",".join(dump(v, rng) for v in value) + "]"
    if isinstance(value, str):
        return json.dumps(value, ensure_ascii=rng.random() < 0.5)
    return json.dumps(value)


def get(obj, name):
    for k, v in obj:
        if k == name:
            return v
    return None


class Vocabulary:
    """Codes per field name, and every code, from reference tables and seed requests."""

    def __init__(self):
        self.by_field = {}
        self.every = set()
        self.fields = set()

    def add(self, field, code):
        if not isinstance(code, str):
            return
        self.by_field.setdefault(field, set()).add(code)
        self.every.add(code)
        self.fields.add(field)

    def read_tables(self, directory):
        def rows(name):
            path = os.path.join(directory, name)
            if not os.path.exists(path):
                return []
            with open(path, newline="", encoding="utf-8", errors="replace") as f:
                return list(csv.reader(f))

        aliases = {"ICD": "Diagnosis", "OPCS": "Procedure"}
        for row in rows("ValidationLists.csv"):
            if len(row) >= 2:
                self.add(aliases.get(row[0], row[0]), row[1])
        list_fields = {}
        for row in rows("RuleDefs.csv"):
            if len(row) >= 7 and row[6]:
                list_fields.setdefault(row[6], set()).add(row[2])
        for row in rows("Lists.csv"):
            if len(row) >= 2:
                for field in list_fields.get(row[0], {"Diagnosis"}):
                    self.add(field, row[1])
        for row in rows("TriggerAndRulesToHrg.csv")[1:]:
            if len(row) >= 3:
                self.add(aliases.get(row[1], row[1]), row[2])
        for row in rows("Combination.csv")[1:]:
            if row:
                self.add("Procedure", row[0])

    def read_request(self, value, field=None):
        if isinstance(value, Obj):
            for k, v in value:
                self.fields.add(k)
                self.read_request(v, k)
        elif isinstance(value, list):
            for v in value:
                self.read_request(v, field)
        elif isinstance(value, str) and field not in (None, "Id", "Group"):
            self.add(field, value)

    def freeze(self):
        self.by_field = {k: sorted(v) for k, v in sorted(self.by_field.items())}
        self.every = sorted(self.every)
        self.fields = sorted(self.fields)


class Mutator:
    def __init__(self, rng, vocabulary):
        self.rng = rng
        self.v = vocabulary

    def code(self, field):
        rng = self.rng
        r = rng.random()
        known = self.v.by_field.get(field)
        if known and r < 0.55:
            c = rng.choice(known)
        elif r < 0.7 and self.v.every:
            c = rng.choice(self.v.every)
        elif r < 0.8:
            c = "".join(rng.choice(string.ascii_uppercase + string.digits) for _ in range(rng.randint(1, 7)))
        elif r < 0.85:
            c = ""
        elif r < 0.88:
            c = rng.choice(string.printable) * rng.randint(200, 5000)
        elif r < 0.92:
            c = str(rng.choice([-1, 0, 1, 7, 20240101, 20240230, 99999999, 2**31, 2**63]))
        elif r < 0.95:
            c = rng.choice([" A01X ", "a\u00e9b", "\u2603", "J18.1", "x\ty", "\\", '"', "\u0000A", "1e5", "0x10"])
        else:
            c = "%04d%02d%02d" % (rng.randint(1890, 2100), rng.randint(0, 13), rng.randint(0, 32))
        if c and rng.random() < 0.1:
            c = c.lower()
        return c

    def wrong_type(self):
        return self.rng.choice([1, -2.5, True, False, None, Obj(), [], [1, None], Obj([("x", "y")]), 1e308])

    def value(self, field, old):
        rng = self.rng
        if rng.random() < 0.08:
            return self.wrong_type()
        if isinstance(old, list) or (rng.random() < 0.1 and not isinstance(old, Obj)):
            if rng.random() < 0.5:
                return self.known_codes(field)
            return [self.code(field) for _ in range(rng.choice([0, 1, 2, 3, 5, 20, rng.randint(0, 300)]))]
        return self.code(field)

    def known_codes(self, field):
        """A short list of codes that the reference tables know for the field, as real records carry."""
        known = self.v.by_field.get(field) or self.v.every
        return [self.rng.choice(known) for _ in range(self.rng.randint(1, 6))]

    def mutate_list(self, field, items):
        rng = self.rng
        r = rng.random()
        if r < 0.15:
            items[:] = self.known_codes(field)
        elif r < 0.3 or not items:
            items.insert(rng.randint(0, len(items)), self.code(field))
        elif r < 0.45:
            del items[rng.randrange(len(items))]
        elif r < 0.65:
            i = rng.randrange(len(items))
            items.insert(i, items[i])
        elif r < 0.8:
            items[rng.randrange(len(items))] = self.code(field)
        elif r < 0.9:
            items[rng.randrange(len(items))] = self.wrong_type()
        else:
            rng.shuffle(items)

    def mutate_obj(self, obj, depth=0):
        """One change to an object: a member replaced, dropped, duplicated or added, or a change within."""
        rng = self.rng
        r = rng.random()
        if not obj or r < 0.15:
            field = rng.choice(self.v.fields) if self.v.fields and rng.random() < 0.8 else "Unknown" + str(rng.randint(0, 9))
            obj.insert(rng.randint(0, len(obj)), (field, self.value(field, None)))
            return
        i = rng.randrange(len(obj))
        name, old = obj[i]
        if r < 0.3:
            del obj[i]
        elif r < 0.36:
            obj.insert(rng.randint(0, len(obj)), (name, self.value(name, old)))
        elif isinstance(old, Obj) and depth < 3:
            self.mutate_obj(old, depth + 1)
        elif isinstance(old, list) and rng.random() < 0.7:
            if old and all(isinstance(e, Obj) for e in old) and rng.random() < 0.8:
                self.mutate_episodes(old, depth)
            else:
                self.mutate_list(name, old)
        elif name in ("Group",) and rng.random() < 0.7:
            obj[i] = (name, rng.choice(["APC", "NAC", "EM", "ACC", "PCC", "NCC", "NRD", "apc", "Em", "", "RENAL",
                                         "XYZ", "APC ", self.code(name)]))
        else:
            obj[i] = (name, self.value(name, old))

    def mutate_episodes(self, episodes, depth):
        rng = self.rng
        r = rng.random()
        if r < 0.45:
            self.mutate_obj(rng.choice(episodes), depth + 1)
        elif r < 0.6:
            i = rng.randrange(len(episodes))
            episodes.insert(i, copy(episodes[i]))
        elif r < 0.68:
            template = rng.choice(episodes)
            for n in range(rng.choice([2, 10, 86, 87, 88, 120])):
                e = copy(template)
                set_member(e, "Id", str(len(episodes) + n + 1))
                episodes.append(e)
        elif r < 0.78 and len(episodes) > 1:
            del episodes[rng.randrange(len(episodes))]
        elif r < 0.86:
            rng.shuffle(episodes)
        elif r < 0.93:
            for e in episodes:
                set_member(e, "Id", rng.choice(["1", "", "1", "x" * 300]))
        else:
            episodes.append(Obj())

    def extra_items(self, request):
        rng = self.rng
        names = self.v.fields + ["HRG", "SpellHRG", "Unknown", "", "Id", "Success", "Errors"]
        name = rng.choice(["ExtraSpellItems", "ExtraEpisodeItems"])
        items = [rng.choice(names) for _ in range(rng.randint(0, 6))]
        set_member(request, name, items if rng.random() < 0.85 else self.value(name, None))

    def mutate(self, request):
        """Mostly changes within the episodes, where the grouping happens; now and then the spell or the request."""
        rng = self.rng
        for _ in range(rng.choice([1, 1, 2, 2, 3, 5, 8])):
            r = rng.random()
            spell = get(request, "Spell")
            episodes = get(spell, "Episodes") if isinstance(spell, Obj) else None
            if r < 0.1:
                self.extra_items(request)
            elif r < 0.75 and isinstance(episodes, list) and episodes and all(isinstance(e, Obj) for e in episodes):
                self.mutate_episodes(episodes, 1)
            elif r < 0.9 and isinstance(spell, Obj):
                self.mutate_obj(spell, 1)
            else:
                self.mutate_obj(request)


def copy(value):
    if isinstance(value, Obj):
        return Obj((k, copy(v)) for k, v in value)
    if isinstance(value, list):
        return [copy(v) for v in value]
    return value


def set_member(obj, name, value):
    for i, (k, _) in enumerate(obj):
        if k == name:
            obj[i] = (name, value)
            return
    obj.append((name, value))


def hostile(rng, seeds, count):
    """Requests that attack the decoder rather than the grouper."""
    texts = [s for s in seeds]
    modes = ["APC", "NAC", "EM", "ACC", "PCC", "NCC", "NRD"]
    out = []
    for n in range(count):
        kind = n % 16
        base = rng.choice(texts)
        mode = rng.choice(modes)
        if kind == 0:
            out.append(base[: rng.randrange(max(1, len(base)))])
        elif kind == 1:
            b = bytearray(base.encode("utf-8"))
            for _ in range(rng.randint(1, 5)):
                b[rng.randrange(len(b))] = rng.choice(b'{}[]":,\\x0 \xff\xc3\x80')
            out.append(b.decode("utf-8", errors="surrogateescape"))
        elif kind == 2:
            d = rng.choice([10, 100, 1000, 5000, 20000])
            out.append('{"Group":"%s","Spell":%s%s}' % (mode, "[" * d, "]" * d))
        elif kind == 3:
            d = rng.choice([50, 500, 5000])
            out.append('{"Group":"%s","Spell":{"Episodes":[{"Id":"1","X":%s"y"%s}]}}' % (mode, '{"a":' * d, "}" * d))
        elif kind == 4:
            n_items = rng.choice([1000, 10000, 50000])
            field = rng.choice(["Diagnosis", "Procedure", "Invest", "Treat", "CCAC", "ExtraEpisodeItems"])
            items = ",".join('"%s"' % rng.choice(["A01X", "J181", "", "Z999"]) for _ in range(n_items))
            out.append('{"Group":"%s","Spell":{"Episodes":[{"Id":"1","Age":"40","%s":[%s]}]}}' % (mode, field, items))
        elif kind == 5:
            n_eps = rng.choice([500, 2000, 5000])
            eps = ",".join('{"Id":"%d","CCDate":"20240101","Age":"3"}' % i for i in range(n_eps))
            out.append('{"Group":"%s","Spell":{"Episodes":[%s]}}' % (mode, eps))
        elif kind == 6:
            out.append('{"Group":%s,"Spell":{"Episodes":[{"Id":"1"}]}}' % rng.choice(
                ["1", "null", "true", "[\"APC\"]", "{}", '"UNKNOWN"', '""', '"apc\\u0000"', '"A\\uD800"']))
        elif kind == 7:
            out.append('{"Group":"%s","Spell":%s}' % (mode, rng.choice(
                ["1", "null", "[]", '"x"', "{}", '{"Episodes":{}}', '{"Episodes":"1"}', '{"Episodes":[1,2]}',
                 '{"Episodes":[null]}', '{"Episodes":[[]]}', '{"Episodes":[]}', '{"Id":5,"Episodes":[{}]}'])))
        elif kind == 8:
            out.append(rng.choice(["", " ", "null", "1", '"x"', "[]", "[{}]", "{", "}", "{}{}", '{"Group":"APC"}',
                                   '{"Group":"APC"} trailing', "\ufeff{}", '{"Group":"APC","Group":"EM"}',
                                   '{"Spell":{}}', "\t{\"Group\":\"EM\",\"Spell\":{}}\t"]))
        elif kind == 9:
            out.append('{"Group":"%s","Spell":{"Id":"%s","Episodes":[{"Id":"1"}]}}' % (mode, "\\u00e9" * rng.randint(1, 20000)))
        elif kind == 10:
            out.append('{"Group":"%s","Spell":{"Episodes":[{"Id":"1","Age":"%s"}]}}' % (mode, rng.choice(
                ["\\ud800", "\\udc00\\ud800", "\\u0000", "\\\"", "\\/", "\\b\\f\\n\\r\\t", "\\x", "\\u12", "\\uzzzz"])))
        elif kind == 11:
            out.append('{"Group":"%s","Spell":{"Episodes":[{"Id":"1","Age":%s}]}}' % (mode, rng.choice(
                ["1", "-0", "1e999", "NaN", "Infinity", "01", "1.", ".5", "true", "nul", "[\"40\"]", '{"a":"40"}'])))
        elif kind == 12:
            key = "K" * rng.choice([1000, 100000])
            out.append('{"Group":"%s","%s":"x","Spell":{"Episodes":[{"Id":"1","%s":"1"}]}}' % (mode, key, key))
        elif kind == 13:
            out.append('{"Group":"%s","Spell":{"Episodes":[{"Id":"1"}]},"ExtraSpellItems":%s,"ExtraEpisodeItems":%s}' % (
                mode, rng.choice(["1", '"HRG"', "[1,null]", "{}", "[[\"HRG\"]]"]),
                rng.choice(['["HRG"]', "[" + ",".join(['"HRG"'] * 5000) + "]", '[""]', "null"])))
        elif kind == 14:
            out.append(" " * rng.randint(1, 5000) + base + " " * rng.randint(0, 50))
        else:
            members = ",".join('"F%d":"%d"' % (i, i) for i in range(rng.choice([100, 5000, 30000])))
            out.append('{"Group":"%s","Spell":{"Episodes":[{"Id":"1",%s}]}}' % (mode, members))
    # A line break would split a request in two; every other byte is the decoder's problem.
    return [t.replace("\n", " ").replace("\r", " ") for t in out]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--per-mode", type=int, default=1500)
    parser.add_argument("--hostile", type=int, default=800)
    parser.add_argument("--data", action="append", required=True, help="directory of plaintext reference tables")
    parser.add_argument("output")
    parser.add_argument("seeds", nargs="+")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    vocabulary = Vocabulary()
    for directory in args.data:
        vocabulary.read_tables(directory)

    texts, by_mode = [], {}
    for path in args.seeds:
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            for line in f:
                line = line.rstrip("\r\n")
                if not line:
                    continue
                texts.append(line)
                try:
                    request = load(line)
                except ValueError:
                    continue
                if isinstance(request, Obj) and isinstance(get(request, "Group"), str):
                    vocabulary.read_request(request)
                    by_mode.setdefault(get(request, "Group").upper(), []).append(request)
    vocabulary.freeze()
    if not by_mode:
        sys.exit("random_requests.py: no seed request names a mode")

    mutator = Mutator(rng, vocabulary)
    lines = list(texts)
    for mode in sorted(by_mode):
        for _ in range(args.per_mode):
            request = copy(rng.choice(by_mode[mode]))
            mutator.mutate(request)
            lines.append(dump(request, rng).replace("\n", "\\n"))
    lines += hostile(rng, texts, args.hostile)
    with open(args.output, "w", encoding="utf-8", errors="surrogateescape", newline="\n") as f:
        for line in lines:
            f.write(line + "\n")


if __name__ == "__main__":
    main()
