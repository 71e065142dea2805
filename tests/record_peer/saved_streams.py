#!/usr/bin/env python3
"""Compares a Revit file as saved with the file it was saved from, apart
from the editor's library: olefile lists both files' streams, and the
editor's sections are read with python's json.

Prints one JSON line:
  {"changed": [the stream paths, "/"-joined, whose bytes differ or that
               only one of the files has, sorted],
   "sections": {stream path: its value as json reads it, for each stream of
                the saved file whose name starts with "DORVEK." (null when
                its bytes are not UTF-8 JSON)}}
or {"error": text} when a file does not read.
Usage: saved_streams.py BEFORE AFTER
"""
import json
import sys

import olefile


def streams(path):
    with olefile.OleFileIO(path) as ole:
        return {'/'.join(entry): ole.openstream(entry).read() for entry in ole.listdir()}


def main():
    try:
        before, after = streams(sys.argv[1]), streams(sys.argv[2])
    except Exception as error:  # a damaged file is reported, not raised
        print(json.dumps({'error': str(error)}))
        return
    changed = sorted(n for n in set(before) | set(after) if before.get(n) != after.get(n))
    sections = {}
    for name, data in after.items():
        if not name.startswith('DORVEK.'):
            continue
        try:
            sections[name] = json.loads(data.decode('utf-8'))
        except ValueError:
            sections[name] = None
    print(json.dumps({'changed': changed, 'sections': sections}, ensure_ascii=False))


if __name__ == '__main__':
    main()
