// An independent reader of our snapshots: Python's cbor2 (Debian's
// python3-cbor2, installed by scripts/setup.sh) decodes the CBOR body, a
// few lines of struct code the fixed-width part (the placements' basis and
// origin tables each distinct and all in use), and a separate encoder
// written from the format's rules (definite lengths, shortest integers,
// narrowest exact float width, fields in model order) must give back the
// very same bytes.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/grep_mesh/engine_state.hpp"
#include "quelmar/grep_mesh/sample_geometry.hpp"

namespace quelmar {
namespace {

// take() copies the fixed-width numbers it reads into `out`, and enc() rebuilds the body from the
// decoded model, so the final comparison covers the whole file. enc() tests True and False before
// int because Python counts a bool as an int. A float takes the first width that gives back its
// exact bits: 0.5 fits a half (3 bytes with its head), while 0.1 fits neither half nor single and
// takes 9 bytes. KEYS is compared as an ordered list, so adding, removing or moving a field of the
// body means changing it here too. Differing lengths are reported with position -1.
constexpr const char* kChecker = R"PY(
import io, struct, sys
import cbor2

KEYS = ["texts", "unresolved_instances", "unresolved_ids", "decode_errors", "materials", "classes",
        "infos", "names", "type_family", "param_spec", "param_defs", "param_bindings", "phases",
        "compound_types", "element_categories", "type_params", "level_elevation",
        "host_level_ids", "class_tags", "types", "types_with_graphics",
        "family_editor_elements", "hidden_by_default", "not_placed", "movable"]

def head(major, n):
    if n < 24:
        return bytes([major << 5 | n])
    for info, fmt in ((24, ">B"), (25, ">H"), (26, ">I"), (27, ">Q")):
        if n < 1 << (8 * struct.calcsize(fmt)):
            return bytes([major << 5 | info]) + struct.pack(fmt, n)
    raise ValueError(n)

def enc(v):
    if v is None: return b"\xf6"
    if v is True: return b"\xf5"
    if v is False: return b"\xf4"
    if isinstance(v, int): return head(0, v) if v >= 0 else head(1, -1 - v)
    if isinstance(v, float):
        bits = struct.pack(">d", v)
        for code, fmt in ((0xF9, ">e"), (0xFA, ">f")):
            try:
                packed = struct.pack(fmt, v)
            except OverflowError:
                continue
            if struct.pack(">d", struct.unpack(fmt, packed)[0]) == bits:
                return bytes([code]) + packed
        return b"\xfb" + bits
    if isinstance(v, str):
        b = v.encode("utf-8")
        return head(3, len(b)) + b
    if isinstance(v, list): return head(4, len(v)) + b"".join(enc(x) for x in v)
    if isinstance(v, dict): return head(5, len(v)) + b"".join(enc(k) + enc(x) for k, x in v.items())
    raise TypeError(type(v))

data = open(sys.argv[1], "rb").read()
pos = 0
out = bytearray()
def take(fmt):
    global pos
    values = struct.unpack_from("<" + fmt, data, pos)
    pos += struct.calcsize("<" + fmt)
    out.extend(struct.pack("<" + fmt, *values))
    return values

assert data[:4] == b"RVTS", "magic"
out.extend(data[:4]); pos = 4
assert take("I") == (3,), "version"
(meshes,) = take("I")
for _ in range(meshes):
    p, i, r = take("III")
    take("%df" % p); take("%df" % p)
    indices = take("%dI" % i)
    assert all(x < p // 3 for x in indices), "vertex index"
    for _ in range(r): take("Iq")
    (faces,) = take("I")
    for _ in range(faces):
        start, end, k = take("III")
        edges = [take("II") for _ in range(k)]
        assert all(start <= a < b < end for a, b in edges) and edges == sorted(set(edges)), "edges"
(bases,) = take("I")
basis_list = [take("9d") for _ in range(bases)]
(origins,) = take("I")
origin_list = [take("3d") for _ in range(origins)]
bits = lambda numbers: struct.pack("<%dd" % len(numbers), *numbers)
assert len({bits(b) for b in basis_list}) == bases, "each basis once"
assert len({bits(o) for o in origin_list}) == origins, "each origin once"
(entries,) = take("I")
ids = []
used_bases, used_origins = set(), set()
for _ in range(entries):
    (element,) = take("q"); ids.append(element)
    (count,) = take("I")
    for _ in range(count):
        mesh, basis, origin = take("III")
        assert mesh < meshes and basis < bases and origin < origins, "placement index"
        used_bases.add(basis); used_origins.add(origin)
assert used_bases == set(range(bases)) and used_origins == set(range(origins)), "tables in use"
assert ids == sorted(ids), "placements in id order"
(length,) = take("I")
body = data[pos:pos + length]
assert len(body) == length, "body length"
stream = io.BytesIO(body)
model = cbor2.CBORDecoder(stream).decode()
assert stream.tell() == length, "one item fills the body"
assert list(model.keys()) == KEYS, list(model.keys())
assert model["unresolved_instances"] == len(model["unresolved_ids"])
texts = model["texts"]
assert len(set(texts)) == len(texts), "each text once"
assert all(isinstance(n, int) and n < len(texts) for n in model["classes"].values())
for info in model["infos"].values():
    assert isinstance(info, list) and len(info) == 16, info
    assert all(isinstance(f, int) and f < len(texts) for f, _ in info[8]), "ref field positions"
out.extend(enc(model))
if bytes(out) != data:
    at = next(n for n in range(min(len(out), len(data))) if out[n] != data[n]) if len(out) == len(data) else -1
    sys.exit("bytes differ at %d (%d vs %d bytes)" % (at, len(out), len(data)))
print("ok")
)PY";

// Returns what the command printed to standard output, with the exit status appended when it is
// not zero. Standard error is captured where the command itself redirects it, as the caller's does
// with 2>&1; a Python traceback then shows up in the test's failure message.
std::string run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  // This text can never equal the expected "ok" line, so a shell that does not start fails the
  // test instead of passing unnoticed.
  if (pipe == nullptr) return "cannot start: " + command;
  // A longer line arrives in several pieces, which the += below joins again.
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // This is the raw wait status, not the exit code: on Linux a script that exits with 1 is
  // reported as 256.
  const int status = pclose(pipe);
  if (status != 0) output += "exit status " + std::to_string(status);
  return output;
}

TEST(EngineStateIndependentReader, Cbor2ReadsOurSnapshotsBackToTheSameBytes) {
  // The process id keeps test processes that run at the same time from overwriting or removing one
  // another's files.
  const auto dir =
      std::filesystem::temp_directory_path() / ("engine_state_cbor2_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto script = dir / "check.py";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // script before the interpreter opens it. A named stream would still hold buffered text at that
  // point. The snapshot below is written the same way.
  std::ofstream(script) << kChecker;
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    // The mesh count runs through 1, 2, 3, 0 twice, so seeds 4 and 8 ask for no meshes and the
    // other seeds for one to three.
    sample::SampleGenerator generator(
        seed, {.meshes = seed % 4, .triangles_per_mesh = 5, .elements = 10});
    const auto bytes = encode_engine_state(generator.model());
    const auto file = dir / ("snapshot" + std::to_string(seed));
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // Debian's interpreter, where python3-cbor2 is installed, whatever else is on the PATH.
    EXPECT_EQ(run("/usr/bin/python3 " + script.string() + " " + file.string() + " 2>&1"), "ok\n")
        << "seed " << seed;
  }
  // The loop uses EXPECT, not ASSERT, so a mismatch does not leave the test early and the
  // directory is still removed.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quelmar
