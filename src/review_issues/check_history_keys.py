"""Checks a written review history against the key tables of
history_format.md: every object holds the documented keys of its record, in
the documented order, none twice and none unknown, each of its type; keys
left out when empty are never written empty or null.

Usage: check_history_keys.py history_format.md history.json
Prints one line per record kind seen; exits 1 with the first difference.
"""
import json
import re
import sys
from collections import Counter


def read_tables(path):
    """{record: [(key, type, presence)]} and {anchor kind: record}."""
    records, kinds, current = {}, {}, None
    for line in open(path, encoding="utf-8"):
        heading = re.match(r"^## (\w+)\s*$", line)
        if heading:
            current = heading.group(1)
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if current is None or len(cells) < 2 or not cells[0].startswith("`"):
            continue
        name = cells[0].strip("`")
        if current == "Anchor":
            kinds[name] = cells[1]
        else:
            records.setdefault(current, []).append((name, cells[1], cells[2]))
    return records, kinds


class Checker:
    def __init__(self, records, kinds):
        self.records, self.kinds, self.seen = records, kinds, Counter()

    def fail(self, where, message):
        raise SystemExit("%s: %s" % (where, message))

    def value(self, where, kind, value):
        if kind == "json":
            return
        if kind.startswith("list of "):
            if not isinstance(value, list):
                self.fail(where, "not a list: %r" % (value,))
            for i, item in enumerate(value):
                self.value("%s[%d]" % (where, i), kind[len("list of "):], item)
            return
        if kind.startswith("map of "):
            if not isinstance(value, list):  # the pairs of an object
                self.fail(where, "not an object")
            ids = [k for k, _ in value]
            if any(not re.fullmatch(r"0|[1-9][0-9]*", k) for k in ids):
                self.fail(where, "keys not decimal ids: %s" % ids)
            if [int(k) for k in ids] != sorted(set(int(k) for k in ids)):
                self.fail(where, "ids not strictly ascending: %s" % ids)
            for k, item in value:
                self.value("%s.%s" % (where, k), kind[len("map of "):], item)
            return
        integer = isinstance(value, int) and not isinstance(value, bool)
        checks = {
            "u64": lambda v: integer and 0 <= v < 2**64,
            "u32": lambda v: integer and 0 <= v < 2**32,
            "u8": lambda v: integer and 0 <= v < 256,
            "i64": lambda v: integer and -2**63 <= v < 2**63,
            "f64": lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
            "text": lambda v: isinstance(v, str),
            "point": lambda v: isinstance(v, list) and len(v) == 3
            and all(isinstance(c, (int, float)) and not isinstance(c, bool) for c in v),
        }
        if kind in checks:
            if not checks[kind](value):
                self.fail(where, "not %s: %r" % (kind, value))
            return
        if kind == "Anchor":
            if not isinstance(value, list) or not value or value[0][0] != "kind":
                self.fail(where, "an anchor without `kind` first")
            if value[0][1] not in self.kinds:
                self.fail(where, "unknown anchor kind %r" % (value[0][1],))
            return self.record(where, self.kinds[value[0][1]], value)
        if kind in self.records:
            return self.record(where, kind, value)
        self.fail(where, "the table names an unknown type %r" % kind)

    def record(self, where, name, pairs):
        if not isinstance(pairs, list):
            self.fail(where, "not an object but %r" % (pairs,))
        self.seen[name] += 1
        table = self.records[name]
        order = [key for key, _, _ in table]
        keys = [key for key, _ in pairs]
        for key in keys:
            if key not in order:
                self.fail(where, "`%s` is not a key of %s" % (key, name))
        if len(set(keys)) != len(keys):
            self.fail(where, "a key written twice: %s" % keys)
        if keys != sorted(keys, key=order.index):
            self.fail(where, "keys out of the order of %s: %s" % (name, keys))
        given = dict(pairs)
        for key, kind, presence in table:
            if key not in given:
                if presence != "omitted":
                    self.fail(where, "%s key `%s` is missing" % (presence, key))
                continue
            value = given[key]
            if value is None:
                if presence != "null":
                    self.fail(where, "`%s` (%s) is null" % (key, presence))
                continue
            if presence == "omitted" and value in ([], ""):
                self.fail(where, "`%s` is written empty instead of left out" % key)
            self.value("%s.%s" % (where, key), kind, value)


def main():
    records, kinds = read_tables(sys.argv[1])
    if "Database" not in records or not kinds:
        raise SystemExit("no key tables in %s" % sys.argv[1])
    history = json.load(open(sys.argv[2], encoding="utf-8"), object_pairs_hook=list)
    checker = Checker(records, kinds)
    checker.record("history", "Database", history)
    database = dict(history)
    claims = dict(database.get("protected_claims", []))
    if database["schema_version"] != (2 if claims else 1):
        raise SystemExit("schema_version %d with %d claims" % (database["schema_version"], len(claims)))
    for name, count in sorted(checker.seen.items()):
        print("%s: %d with the documented keys" % (name, count))


main()
