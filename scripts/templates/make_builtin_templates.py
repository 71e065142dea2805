#!/usr/bin/env python3
"""Makes the built-in empty project templates from the MIT empty projects.

Each template is one gzip member with modification time 0, extra flags 2
(best compression) and operating system 255 (unknown), so that the same input
always gives the same bytes. Usage: make_builtin_templates.py CORPUS_FILES OUT_DIR
"""
import gzip
import sys
import zlib
from pathlib import Path

def member(data: bytes) -> bytes:
    out = bytearray(gzip.compress(data, compresslevel=9, mtime=0))
    out[9] = 255  # Python writes its own system's code; the header does not enter the CRC
    assert out[:10] == b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff"
    assert gzip.decompress(bytes(out)) == data
    return bytes(out)

def main() -> None:
    corpus, out = Path(sys.argv[1]), Path(sys.argv[2])
    for year in (2023, 2026):
        data = (corpus / f"{year}_empty_doc_{year}.rvt").read_bytes()
        packed = member(data)
        (out / f"empty_project_{year}.rvt.gz").write_bytes(packed)
        print(f"{year}: {len(data)} -> {len(packed)} bytes, crc {zlib.crc32(data):08x}")

if __name__ == "__main__":
    main()
