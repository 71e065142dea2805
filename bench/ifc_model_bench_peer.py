#!/usr/bin/python3
"""python3-msgpack (its C extension) on the bytes ifc_model_bench wrote:
decode (unpackb) and encode (packb of the decoded value) in MiB/s (as Google Benchmark counts), the peer
numbers printed beside the C++ benchmark's BM_IfcModelDecode / Encode."""
import gc, os, sys, time
import msgpack

path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.environ.get("TMPDIR", "/tmp"), "ifc_model_bench.msgpack")
data = open(path, "rb").read()
assert msgpack.Unpacker.__module__.endswith("_cmsgpack"), "python3-msgpack without its C extension"

# Process CPU time, as Google Benchmark reports bytes_per_second: the machine
# is shared, and wall time would measure the neighbours.
def best(fn, rounds=5):
    times = []
    for _ in range(rounds):
        t = time.process_time(); fn(); times.append(time.process_time() - t)
    return min(times)

value = msgpack.unpackb(data, raw=False, strict_map_key=False)
assert msgpack.packb(value, use_bin_type=True) == data, "peer re-encoding differs from our bytes"
mb = len(data) / 2**20
dec = best(lambda: msgpack.unpackb(data, raw=False, strict_map_key=False))
enc = best(lambda: msgpack.packb(value, use_bin_type=True))
# The collector walks every container the decoder makes; msgpack's own
# advice for large inputs is to switch it off, which is the peer's best case.
gc.disable()
dec_nogc = best(lambda: msgpack.unpackb(data, raw=False, strict_map_key=False))
enc_nogc = best(lambda: msgpack.packb(value, use_bin_type=True))
gc.enable()
print(f"python3-msgpack {msgpack.version}: {len(data)} bytes")
print(f"python3-msgpack decode: {mb / dec:8.1f} MiB/s")
print(f"python3-msgpack encode: {mb / enc:8.1f} MiB/s")
print(f"python3-msgpack decode, collector off: {mb / dec_nogc:8.1f} MiB/s")
print(f"python3-msgpack encode, collector off: {mb / enc_nogc:8.1f} MiB/s")
