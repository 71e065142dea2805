#!/usr/bin/python3
"""python3-msgpack (its C extension) on the bytes ifc_model_bench wrote:
decode (unpackb) and encode (packb of the decoded value) in MiB/s (as Google Benchmark counts), the peer
numbers printed beside the C++ benchmark's BM_IfcModelDecode / Encode."""
import os, sys, time
import msgpack

path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.environ.get("TMPDIR", "/tmp"), "ifc_model_bench.msgpack")
data = open(path, "rb").read()
assert msgpack.Unpacker.__module__.endswith("_cmsgpack"), "python3-msgpack without its C extension"

def best(fn, rounds=5):
    times = []
    for _ in range(rounds):
        t = time.perf_counter(); fn(); times.append(time.perf_counter() - t)
    return min(times)

value = msgpack.unpackb(data, raw=False, strict_map_key=False)
assert msgpack.packb(value, use_bin_type=True) == data, "peer re-encoding differs from our bytes"
mb = len(data) / 2**20
dec = best(lambda: msgpack.unpackb(data, raw=False, strict_map_key=False))
enc = best(lambda: msgpack.packb(value, use_bin_type=True))
print(f"python3-msgpack {msgpack.version}: {len(data)} bytes")
print(f"python3-msgpack decode: {mb / dec:8.1f} MiB/s")
print(f"python3-msgpack encode: {mb / enc:8.1f} MiB/s")
