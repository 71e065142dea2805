#!/usr/bin/env python3
"""Counts, in each Revit file given, the element records that refer to a
type: family instances by their symbol, walls by their wall type. A reader
of our own apart from the editor's library: the compound file is read by
olefile, the gzip frames by zlib, the class schema, the record framing and
the root objects of the records by the few rules written out below.

Prints one JSON line a file, in the order given:
  {"path": ..., "elements": {"<element id>": [type id, why not drawn], ...},
   "classes": {"<record class>": records, ...}, "undecoded": records whose
   root object did not read, "groups": [ids of the model group instances:
   "ElementGroup" records owned by no view that no "ElementGroupType" names
   as its defining instance], "group_records": every "ElementGroup" record,
   "undecoded_groups": group records that did not read,
   "error": text (only when the file did not read)}
An element found in several partitions counts once, with the type of its
copy in the highest-numbered one.
Usage: type_counts.py FILE...
"""
import json
import multiprocessing
import os
import struct
import sys
import zlib

import olefile

try:  # the records' starts are found at numpy's speed where it is installed
    import numpy
except ImportError:
    numpy = None

BLOCK = 65249        # one checksum block of a framed stream
BLOCK_PAYLOAD = 64896
MAX_ID = 99_999_999
TYPE_FIELDS = ("m_masterSymbolId", "m_WallAttributesId")


class Bad(Exception):
    pass


# ---- stream framing ---------------------------------------------------------

def gzip_member_valid(data):
    i = data.find(b"\x1f\x8b\x08")
    if i < 0 or len(data) - i < 10:
        return False
    d = zlib.decompressobj(-15)
    try:
        out = d.decompress(data[i + 10:])
    except zlib.error:
        return False
    if not d.eof:
        return False
    used = len(data) - i - 10 - len(d.unused_data)
    t = i + 10 + used
    if t + 8 > len(data):
        return False
    crc, size = struct.unpack_from("<II", data, t)
    return crc == zlib.crc32(out) and size == len(out) & 0xFFFFFFFF


def strip_blocks(raw):
    if len(raw) < BLOCK:
        return raw
    parts = []
    for at in range(0, len(raw), BLOCK):
        piece = raw[at:at + BLOCK]
        parts.append(piece[:BLOCK_PAYLOAD] if len(piece) == BLOCK else piece)
    return b"".join(parts)


def framed(raw_formats):
    if len(raw_formats) < BLOCK or gzip_member_valid(raw_formats):
        return False
    return gzip_member_valid(strip_blocks(raw_formats))


def inflate_raw_after_header(data, at):
    """The deflate data behind a gzip header at `at`, trailer not checked."""
    if data[at:at + 3] != b"\x1f\x8b\x08":
        raise Bad("no gzip header")
    flags = data[at + 3]
    p = at + 10
    if flags & 4:
        p += 2 + struct.unpack_from("<H", data, at + 10)[0]
    for bit in (8, 16):
        if flags & bit:
            p = data.index(b"\0", p) + 1
    if flags & 2:
        p += 2
    d = zlib.decompressobj(-15)
    return d.decompress(data[p:])


def inflate_frame(member):
    try:
        return zlib.decompress(member, 31)
    except zlib.error:
        pass
    try:
        return inflate_raw_after_header(member, 0)
    except (zlib.error, Bad, ValueError):
        return b""


# ---- class schema -----------------------------------------------------------

class Reader:
    def __init__(self, data, pos=0, end=None):
        self.data, self.pos = data, pos
        self.end = len(data) if end is None else end

    def take(self, n):
        if self.pos + n > self.end:
            raise Bad("eof reading %d bytes" % n)
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]


class Field:
    __slots__ = ("name", "code", "count", "element", "cls")


class Schema:
    def __init__(self, data):
        self.names, self.parents, self.fields = [], [], []
        r = Reader(data)
        while r.pos + 4 <= len(data):
            if self._class(r, None) is None:
                break
        if not self.names:
            raise Bad("class table: no classes")

    def _class(self, r, announced):
        r.u16()
        n = r.u16()
        if n == 0:
            return None
        name = r.take(n).decode("latin-1")
        tag = len(self.names) + 12
        if announced is not None and announced != tag:
            raise Bad("inline class %s announced %d, assigned %d" % (name, announced, tag))
        self.names.append(name)
        self.parents.append(None)
        self.fields.append([])
        parent = self._ref(r)
        r.u32()
        count = r.u32()
        if count > 4096:
            raise Bad("class %s: %d fields" % (name, count))
        fields = [self._field(r, 0) for _ in range(count)]
        r.take(16 * r.u32())
        self.parents[tag - 12] = parent
        self.fields[tag - 12] = fields
        return tag

    def _field(self, r, depth):
        if depth > 8:
            raise Bad("field nesting too deep")
        n = r.u32()
        if n == 0 or n > 63:
            raise Bad("bad field name length %d" % n)
        f = Field()
        f.name = r.take(n).decode("latin-1")
        f.code = r.u32()
        f.count = r.u32() if (f.code >> 12) & 0xF == 1 else None
        f.element = self._field(r, depth + 1) if f.code & 0xFF == 13 else None
        inner = f
        while inner.code & 0xFF == 13 and inner.element is not None:
            inner = inner.element
        f.cls = None
        if inner.code & 0x0F00 == 0 and inner.code & 0xFF >= 14:
            f.cls = self._ref(r)
        return f

    def _ref(self, r):
        v = r.u16()
        if v == 0:
            return None
        if v < 0x8000:
            return v
        d, p = r.data, r.pos
        if p + 4 <= len(d) and d[p] == 0 and d[p + 1] == 0:
            n = struct.unpack_from("<H", d, p + 2)[0]
            if 1 <= n <= 64 and p + 4 + n <= len(d) and all(0x20 <= c <= 0x7E for c in d[p + 4:p + 4 + n]):
                return self._class(r, v & 0x7FFF)
        return v & 0x7FFF

    def tag_of(self, name):
        try:
            return self.names.index(name) + 12
        except ValueError:
            return None

    def chain(self, tag):
        out = []
        while tag is not None and tag not in out and len(out) < 65:
            out.append(tag)
            tag = self.parents[tag - 12] if 12 <= tag < len(self.names) + 12 else None
        return out[::-1]

    def derives(self, tag, base):
        return base in self.chain(tag)

    def narrow_ids(self):
        tag = self.tag_of("Identifier")
        if tag is None:
            return False
        names = {f.name for f in self.fields[tag - 12]}
        return "m_id" in names and "m_id64" not in names


# Files of one release mostly share their class table: each process reads
# each table once (the schema is only read from once built).
_schemas = {}


def schema_of(data):
    schema = _schemas.get(data)
    if schema is None:
        schema = _schemas[data] = Schema(data)
    return schema


# ---- the root object of a record --------------------------------------------
# Values: ints, floats, strings, ("ptr", index), ("obj", tag, {fields}),
# lists. Only the root's own fields are read; owned objects are not followed.

def read_value(s, r, f, level, depth):
    if level > 16:
        raise Bad("field nesting too deep")
    kind = (f.code >> 12) & 0xF
    if kind == 0:
        return read_scalar(s, r, f, level, depth)
    if kind == 1:
        return [read_scalar(s, r, f, level, depth) for _ in range(f.count or 0)]
    if kind == 6:
        n = r.u32()
        if n > 0x100000:
            raise Bad("implausible string length")
        return r.take(2 * n).decode("utf-16-le", "replace")
    n = r.u32()
    if n > r.end - r.pos:
        raise Bad("implausible count %d for %s" % (n, f.name))
    return [read_scalar(s, r, f, level, depth) for _ in range(n)]


SCALARS = {1: ("<B", 1), 2: ("<b", 1), 3: ("<h", 2), 4: ("<i", 4), 5: ("<I", 4),
           6: ("<f", 4), 7: ("<d", 8), 10: ("<H", 2), 11: ("<q", 8)}


def read_scalar(s, r, f, level, depth):
    base, pointer = f.code & 0xFF, (f.code >> 8) & 0xF
    if base == 13:
        if f.element is None:
            raise Bad("compound without element")
        return read_value(s, r, f.element, level + 1, depth)
    if pointer > 4:
        raise Bad("pointer kind %d" % pointer)
    if pointer in (1, 2, 4):
        index = r.u32()
        if index:
            if pointer == 1 and f.name == "m_blob" and f.cls is None:
                r.take(16)
            else:
                r.u16()
        return ("ptr", index)
    if pointer == 3:
        return ("ref", r.u32())
    if base in SCALARS:
        fmt, n = SCALARS[base]
        return struct.unpack(fmt, r.take(n))[0]
    if base == 8:
        n = r.u32()
        if n > 0x100000:
            raise Bad("implausible string length")
        return r.take(2 * n).decode("utf-16-le", "replace")
    if base == 9:
        return r.take(16).hex()
    if base >= 14:
        if f.cls is None:
            raise Bad("embedded %s without class" % f.name)
        return ("obj", f.cls, read_object(s, r, f.cls, depth + 1))
    raise Bad("unsupported data type %#x in %s" % (base, f.name))


def read_object(s, r, tag, depth=0):
    if depth > 24:
        raise Bad("embedded objects nested too deep")
    if not 12 <= tag < len(s.names) + 12:
        raise Bad("unknown class tag %#x" % tag)
    out = {}
    for t in s.chain(tag):
        if 12 <= t < len(s.names) + 12:
            for f in s.fields[t - 12]:
                out.setdefault(f.name, read_value(s, r, f, 0, depth))
    return out


def element_id(value):
    """An element id field: an id object that holds, maybe through another
    embedded object, one integer."""
    while isinstance(value, tuple) and value[0] == "obj":
        inner = list(value[2].values())
        if len(inner) != 1:
            return None
        value = inner[0]
    return value if isinstance(value, int) and not isinstance(value, bool) else None


def why_not_drawn(root, has_graphics):
    """Why a model of the project would not show the element, as the record
    itself says: owned by a view, part of a family, or without graphics.
    Empty when nothing in the record says so."""
    for key, reason in (("m_ownerDBViewId", "view"), ("m_famId", "family"),
                        ("m_unplacedOwnerId", "unplaced owner")):
        owner = element_id(root.get(key))
        if owner is not None and owner != -1:
            return reason
    return "" if has_graphics else "no graphics"


# ---- records ----------------------------------------------------------------

def frames(payload):
    h, n = 28, len(payload)
    while h + 16 <= n:
        stored, records, kind, _ = struct.unpack_from("<IIII", payload, h)
        if stored and records and h + stored + 24 <= n and payload[h + 16:h + 19] == b"\x1f\x8b\x08":
            m = stored
            if stored >= 8:
                e = h + 16 + stored
                a, ln, b = struct.unpack_from("<HIH", payload, e - 8)
                if (a == 0x0F21 and b == 0x0F28) or (ln == stored and (b - a) % 65536 in (5, 7)):
                    m = stored - 8
            yield kind, payload[h + 16:h + 16 + m]
            h += stored + 24
            continue
        s = payload.find(b"\x1f\x8b\x08", h + 1)
        if s < 0:
            return
        h = max(h + 1, s - 16)


def _u32_at_every_offset(data):
    """The little-endian u32 at each offset of data that holds one: four
    strided views, one a remainder of the offset by four."""
    count = len(data) - 3
    out = numpy.empty(count, numpy.uint32)
    for k in range(4):
        out[k::4] = numpy.ndarray(((count - k + 3) // 4,), "<u4", data, k, (4,))
    return out


def _tagged_starts(data, width):
    """The offsets at which the byte-by-byte walk of records() would take a
    tagged record, were it to reach them, ascending, with the id and the
    length read at each."""
    head = width + 8
    n = len(data)
    count = n - head - 3  # the offsets i with i + head + 4 <= n
    u32 = _u32_at_every_offset(data)
    rid = u32[:count] if width == 4 else \
        u32[:count].astype(numpy.uint64) | u32[4:4 + count].astype(numpy.uint64) << 32
    ln = u32[head - 4:head - 4 + count]
    end = numpy.arange(head, head + count, dtype=numpy.int64) + ln
    ok = (rid >= 1) & (rid <= MAX_ID) & (ln >= 2) & (end + 4 <= n)
    ok[ok] = u32[end[ok]] == ln[ok]
    starts = numpy.flatnonzero(ok)
    return starts.tolist(), rid[starts].tolist(), ln[starts].tolist()


def records(data, width, tagged):
    fmt = "<I" if width == 4 else "<Q"
    head = width + (8 if tagged else 4)
    i, n = 0, len(data)
    if tagged and numpy is not None and n >= head + 4:
        # The walk takes a record where one fits and moves on a byte where
        # none does: the next record it takes is the first start at or past
        # where it stands.
        starts, rids, lengths = _tagged_starts(data, width)
        for s, rid, ln in zip(starts, rids, lengths):
            if s >= i:
                i = s + head + ln
                yield rid, s + head, i
                i += 4
        return
    while i + head + 4 <= n:
        rid = struct.unpack_from(fmt, data, i)[0]
        ln = struct.unpack_from("<I", data, i + head - 4)[0]
        end = i + head + ln
        ok = (rid >= 1 if tagged else True) and rid <= MAX_ID and ln >= 2 and end + 4 <= n \
            and struct.unpack_from("<I", data, end)[0] == ln
        if ok:
            yield rid, i + head, end
            i = end + 4
        elif tagged:
            i += 1
        else:
            return


def counted_classes(schema):
    """The classes counted by the field that names their type (family
    instances by their symbol, walls by their wall type), and the classes
    whose graphics records draw: worked out once a schema."""
    if not hasattr(schema, "counted"):
        wanted = {}
        for t in range(12, len(schema.names) + 12):
            own = {f.name for c in schema.chain(t) if 12 <= c < len(schema.names) + 12
                   for f in schema.fields[c - 12]}
            for key in TYPE_FIELDS:
                if key in own:
                    wanted[t] = key
                    break
        gelement = schema.tag_of("GElement")
        drawn = {t for t in range(12, len(schema.names) + 12)
                 if gelement and schema.derives(t, gelement)}
        schema.counted = wanted, drawn
    return schema.counted


def census(path):
    ole = olefile.OleFileIO(path)
    try:
        raw = ole.openstream("Formats/Latest").read()
        crc = framed(raw)
        if crc:
            raw = strip_blocks(raw)
        schema = schema_of(inflate_raw_after_header(raw, 0))
        width = 4 if schema.narrow_ids() else 8
        wanted, drawn = counted_classes(schema)
        # Model groups: the "ElementGroup" records owned by no view, less the
        # instance each "ElementGroupType" names as the one defining it.
        group_tags = {schema.tag_of("ElementGroup"), schema.tag_of("ElementGroupType")} - {None}
        group_roots, group_types, bad_groups = {}, {}, 0
        found = {}  # element id -> (class, type id, root object)
        graphics = {}  # element id -> whether its graphics record draws anything
        bad = 0
        # A save writes the elements it changed into a partition numbered
        # above the earlier ones, which may keep their older copies: the copy
        # in the highest-numbered partition is the current one.
        partitions = sorted((e for e in ole.listdir(streams=True, storages=False)
                             if len(e) == 2 and e[0] == "Partitions" and e[1].isdigit()),
                            key=lambda e: int(e[1]))
        for entry in partitions:
            payload = ole.openstream(entry).read()
            if crc and len(payload) >= BLOCK:
                payload = strip_blocks(payload)
            for kind, member in frames(payload):
                data = inflate_frame(member)
                for rid, body, end in records(data, width, kind != 101):
                    tag = struct.unpack_from("<H", data, body)[0]
                    if kind == 103:
                        graphics[rid] = tag in drawn
                        continue
                    if tag in group_tags:
                        try:
                            root = read_object(schema, Reader(data, body + 2, end), tag)
                        except Bad:
                            bad_groups += 1
                            continue
                        if schema.names[tag - 12] == "ElementGroup":
                            group_roots[rid] = root
                        else:
                            group_types[rid] = root
                        continue
                    key = wanted.get(tag)
                    if key is None:
                        continue
                    try:
                        root = read_object(schema, Reader(data, body + 2, end), tag)
                    except Bad:
                        bad += 1
                        continue
                    found[rid] = (schema.names[tag - 12], element_id(root.get(key)), root)
        elements, classes = {}, {}
        for rid, (cls, type_id, root) in found.items():
            classes[cls] = classes.get(cls, 0) + 1
            if type_id is None or type_id <= 0:
                continue
            elements[str(rid)] = [type_id, why_not_drawn(root, graphics.get(rid, False))]
        defining = {element_id(root.get("m_definingGroupInstId")) for root in group_types.values()}
        groups = sorted(rid for rid, root in group_roots.items()
                        if (element_id(root.get("m_ownerDBViewId")) or -1) <= 0 and rid not in defining)
        return {"elements": elements, "classes": classes, "undecoded": bad,
                "groups": groups, "group_records": len(group_roots), "undecoded_groups": bad_groups}
    finally:
        ole.close()


def one(path):
    try:
        out = census(path)
    except Exception as e:  # a file this reader cannot read says why
        out = {"elements": {}, "classes": {}, "error": "%s: %s" % (type(e).__name__, e)}
    out["path"] = path
    return json.dumps(out, sort_keys=True)


def main():
    # Files side by side, printed in the order given.
    with multiprocessing.Pool(min(4, os.cpu_count() or 1)) as pool:
        for line in pool.imap(one, sys.argv[1:], chunksize=8):
            print(line, flush=True)


if __name__ == "__main__":
    main()
