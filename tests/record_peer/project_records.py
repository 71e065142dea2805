#!/usr/bin/env python3
"""Reads, in each Revit project given, what the project dialogs show of it,
straight from the records and apart from the editor's library (the framing,
schema and root-object rules of type_counts.py beside this file):

- the project's levels: the "Level" records that no family owns and that
  are not of a family's or group's definition (design option -4), each
  with its name;
- the ids of the "MaterialElem" records;
- the project information: the name, number and client among the texts of
  the "ProjectInfo" record's own text value set (none for a text it does
  not hold), or why that set did not read;
- the ids of every element record read: the record scanner may miss some,
  and an id not among them is one this reader cannot say anything about.

Prints one JSON line a file, in the order given:
  {"path": ..., "levels": [[id, name], ...] (by id),
   "materials": [ids, ascending], "project_info": {"name", "number", "client"} or null,
   "project_info_error": text (when the record's sets did not read),
   "records": [ids of every element record read, ascending],
   "error": text (only when the file did not read)}
A record found in several partitions counts once, as its copy in the
highest-numbered one.
Usage: project_records.py FILE...
"""
import json
import multiprocessing
import os
import struct
import sys

import olefile

import type_counts as tc

NAME, NUMBER, CLIENT = -1006317, -1006316, -1006319
# The root's value sets in the order the record writes the ones it holds
# after the root: a null pointer is a set the record does not hold.
VALUE_SETS = ("m_pParamValueSetDouble", "m_pParamValueSetInt", "m_pParamValueSetAString")


def value_sets(root, r, width):
    """The texts of the root's text set, read after the number and integer
    sets that come before it: a count, then per value the parameter id (as
    wide as the file's ids) and the value."""
    ident = "<i" if width == 4 else "<q"
    texts = {}
    for field in VALUE_SETS:
        pointer = root.get(field)
        if not isinstance(pointer, tuple) or pointer[0] != "ptr":
            raise tc.Bad("no %s" % field)
        if pointer[1] == 0:
            continue
        n = r.u32()
        if n > 10000:
            raise tc.Bad("implausible count %d in %s" % (n, field))
        for _ in range(n):
            pid = struct.unpack(ident, r.take(width))[0]
            if field == "m_pParamValueSetDouble":
                r.take(8)
            elif field == "m_pParamValueSetInt":
                r.take(4)
            else:
                length = r.u32()
                if length > 0x100000:
                    raise tc.Bad("implausible text length")
                texts[pid] = r.take(2 * length).decode("utf-16-le")
    return texts


def project(path):
    ole = olefile.OleFileIO(path)
    try:
        raw = ole.openstream("Formats/Latest").read()
        crc = tc.framed(raw)
        if crc:
            raw = tc.strip_blocks(raw)
        schema = tc.schema_of(tc.inflate_raw_after_header(raw, 0))
        width = 4 if schema.narrow_ids() else 8
        level, material, info = (schema.tag_of(n) for n in ("Level", "MaterialElem", "ProjectInfo"))
        levels, materials, infos, found = {}, set(), {}, set()
        partitions = sorted((e for e in ole.listdir(streams=True, storages=False)
                             if len(e) == 2 and e[0] == "Partitions" and e[1].isdigit()),
                            key=lambda e: int(e[1]))
        for entry in partitions:
            payload = ole.openstream(entry).read()
            if crc and len(payload) >= tc.BLOCK:
                payload = tc.strip_blocks(payload)
            for kind, member in tc.frames(payload):
                data = tc.inflate_frame(member)
                for rid, body, end in tc.records(data, width, kind != 101):
                    # Only the element bodies: the headers (101) and the
                    # graphics records (103) name no element class.
                    if kind in (101, 103):
                        continue
                    tag = struct.unpack_from("<H", data, body)[0]
                    found.add(rid)
                    if tag == material:
                        materials.add(rid)
                    elif tag == level:
                        root = tc.read_object(schema, tc.Reader(data, body + 2, end), tag)
                        own = (tc.element_id(root.get("m_famId")) or -1) == -1 and \
                            tc.element_id(root.get("m_designOptionId")) != -4
                        if own:
                            levels[rid] = [rid, root.get("m_text", "")]
                        else:
                            levels.pop(rid, None)
                    elif tag == info:
                        r = tc.Reader(data, body + 2, end)
                        try:
                            texts = value_sets(tc.read_object(schema, r, tag), r, width)
                            infos[rid] = {"name": texts.get(NAME), "number": texts.get(NUMBER),
                                          "client": texts.get(CLIENT)}
                        except tc.Bad as e:
                            infos[rid] = "ProjectInfo %d: %s" % (rid, e)
        out = {"levels": [levels[k] for k in sorted(levels)], "materials": sorted(materials),
               "records": sorted(found),
               "project_info": None}
        if len(infos) == 1:
            found = next(iter(infos.values()))
            if isinstance(found, str):
                out["project_info_error"] = found
            else:
                out["project_info"] = found
        elif infos:
            out["project_info_error"] = "%d ProjectInfo records" % len(infos)
        return out
    finally:
        ole.close()


def one(path):
    try:
        out = project(path)
    except Exception as e:  # a file this reader cannot read says why
        out = {"error": "%s: %s" % (type(e).__name__, e)}
    out["path"] = path
    return json.dumps(out, sort_keys=True, ensure_ascii=False)


def main():
    with multiprocessing.Pool(min(4, os.cpu_count() or 1)) as pool:
        for line in pool.imap(one, sys.argv[1:], chunksize=8):
            print(line, flush=True)


if __name__ == "__main__":
    main()
