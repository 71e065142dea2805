// The rectangular openings Revit cut in the corpus projects: each verifies
// with its own stored corners as the request (its wall recorded the cut
// with `m_bCutSomething` = 1), and is refused when the request moves by
// twice the tolerance or names another wall. The record of an opening
// deleted since, left in an older partition, is refused: its wall's
// current record holds no cut for it. Python finds the cut's stored words
// in the current copy of each verified opening's wall on its own.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/class_queries.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_rect_openings/native_element_record.hpp"
#include "quelmar/native_rect_openings/rect_opening_check.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {
namespace {

// An opening as its own record describes it: the inputs that the check should accept unchanged.
struct StoredOpening {
  std::int64_t id = 0;
  std::int64_t wall = 0;
  RectOpeningRequest request;  // as its corners give it
};

// Every element record whose root is of class `name`, by id.
std::set<std::int64_t> ids_of_class(const RvtFile& file, const ClassTable& table,
                                    std::string_view name) {
  // A project whose class table lacks the class gives an empty set, which the test takes as
  // nothing to check.
  std::set<std::int64_t> out;
  const auto tag = table.tag_of(name);
  if (!tag) return out;
  const unsigned width = element_id_width(table);
  auto outcome = scan_every_partition<Found>(
      file, width, kElementFrameKind,
      [&](const RunView& run) {
        for (const RecordSpan& span : batch_records(run, width))
          if (span_class_of(table, run.bytes, span) == *tag) out.insert(span_element_id(span));
        // Reporting nothing found keeps the scan going, so that it reaches the remaining runs; the
        // result is gathered in `out` on the side. The set folds copies of one element in several
        // partitions into a single id.
        return CollectOutcome::not_found();
      },
      true);
  // gtest evaluates the streamed part only when the expectation fails, so `error()` is not called
  // on a scan that went well.
  EXPECT_FALSE(outcome.is_error()) << outcome.error().display();
  return out;
}

// Rebuilds the request from the two corners with the same formulas as the check, so that the
// unmoved request differs from the stored values by nothing and each later move is the whole
// difference. Corners (0, 0, 1) and (3, 4, 8) become x 1.5, y 2, width 5, height 7 and bottom 1. A
// record of another shape gives nothing, which fails the test at its caller.
std::optional<StoredOpening> stored_opening(const RvtFile& file, const ClassTable& table,
                                            std::int64_t id) {
  auto record = read_native_element_record(file, table, id);
  if (!record) return std::nullopt;
  // `root()` can be dereferenced here because the reader refuses a record without a root.
  const auto host = field_element_id(*record->root(), "m_hostId");
  const auto data = record->field_pointer_targets(0, "m_oRectOpeningData");
  if (!host || data.empty()) return std::nullopt;
  const ArchiveValue* points = record->objects[data.front()].object.field("m_aPoint");
  const av::List* list = points ? points->get_if<av::List>() : nullptr;
  if (!list || list->items.size() != 2) return std::nullopt;
  const auto a = list->items[0].xyz();
  const auto b = list->items[1].xyz();
  if (!a || !b) return std::nullopt;
  StoredOpening out{id, *host, {}};
  out.request = {((*a)[0] + (*b)[0]) / 2, ((*a)[1] + (*b)[1]) / 2,
                 std::hypot((*b)[0] - (*a)[0], (*b)[1] - (*a)[1]), std::abs((*b)[2] - (*a)[2]),
                 std::min((*a)[2], (*b)[2])};
  return out;
}

// Folds success and failure into one string, so that a failed comparison prints the reason in
// full.
std::string text_of(const RvtResult<void>& r) { return r ? "ok" : r.error().text(); }

// Python (olefile, zlib, its own frame and record walk) finds the wall's
// records whose Adler-32 holds and counts in each the cut's stored
// `m_bCutSomething` = 1 followed by `m_instId` = the opening, as the class
// table lays out the cut's fields. JSON: {"copies": [[partition, count]...]}.
constexpr const char* kPythonCutCheck = R"PY(
import json, struct, sys, zlib, olefile
# Checksum-block framing: each block of 65,249 bytes carries its payload
# first, then its padding count in the last data bits (codes by block length).
CODES = [(4, 4, 150), (5, 4, 308), (6, 4, 612), (7, 5, 1341), (9, 7, 5175), (11, 9, 1 << 62)]
def deframe(raw):
    out = bytearray()
    for at in range(0, len(raw), 65249):
        b = raw[at:at + 65249]
        for w, pb, mx in CODES:
            if len(b) <= mx: break
        bits = len(b) * 8; nat = (1 << w) - 1; q = bits // nat
        rows, cols = ((q if q % 2 else q - 1), nat) if q > 64 else (65, bits // 65)
        data = rows * (cols - w) if cols > w else 0
        cap = (data - pb) // 8 if data >= pb else 0
        pad = 0
        for i in range(pb):
            k = data - pb + i; pad |= ((b[k >> 3] >> (k & 7)) & 1) << i
        out += b[:cap - pad if pad <= cap else 0]
    return bytes(out)
path, wall, opening, W = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
ole = olefile.OleFileIO(path)
idf = '<I' if W == 4 else '<Q'
# m_bCutSomething (Int 1) is stored right before m_instId, the opening's id.
pattern = struct.pack('<I', 1) + struct.pack(idf, opening)
copies = []
for entry in ole.listdir():
    if entry[0] != 'Partitions': continue
    data = deframe(ole.openstream(entry).read())
    h, frames = 28, []
    while h + 16 <= len(data):
        S, R, kind, extra = struct.unpack_from('<4I', data, h)
        if S and h + 16 + S + 8 <= len(data) and data[h + 16:h + 19] == b'\x1f\x8b\x08':
            frames.append((h, S, kind, zlib.decompressobj(31).decompress(data[h + 16:h + 16 + S])))
            h += 16 + S + 8
            continue
        j = data.find(b'\x1f\x8b\x08', h + 1)
        if j < 0: break
        h = max(h + 1, j - 16)
    i = 0
    while i < len(frames):
        j = i + 1
        while j < len(frames) and frames[j][2] == frames[i][2] and frames[j][0] == frames[j - 1][0] + 16 + frames[j - 1][1] + 8:
            j += 1
        run, i = frames[i:j], j
        if run[0][2] != 102: continue
        joined, p = b''.join(f[3] for f in run), 0
        while p + W + 8 <= len(joined):
            rid = int.from_bytes(joined[p:p + W], 'little')
            adler, L = struct.unpack_from('<II', joined, p + W)
            if rid == (1 << (8 * W)) - 1: break
            body = joined[p + W + 8:p + W + 8 + L]
            if rid == wall and zlib.adler32(body) == adler:
                copies.append([int(entry[1]), body.count(pattern)])
            p += W + 8 + L + 4
print(json.dumps({'copies': sorted(copies)}))
)PY";

// Runs the script on one project and returns what it printed. Error output is merged in, so that a
// missing Python module shows up in the test's message instead of as an empty string. The width
// tells the script whether ids take 4 or 8 bytes.
std::string python_cut_check(const std::filesystem::path& file, std::int64_t wall,
                             std::int64_t opening, unsigned width) {
  // The process id in the name keeps test processes that run at the same time from overwriting or
  // removing each other's script.
  const auto script = std::filesystem::temp_directory_path() /
                      ("quelmar_cut_" + std::to_string(::getpid()) + ".py");
  // The temporary stream closes at the end of this statement, so the script is fully written
  // before Python starts.
  std::ofstream(script) << kPythonCutCheck;
  const std::string command = "/usr/bin/python3 " + script.string() + " '" + file.string() + "' " +
                              std::to_string(wall) + " " + std::to_string(opening) + " " +
                              std::to_string(width) + " 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  std::filesystem::remove(script);
  return out;
}

// The count in the copy of the highest-numbered partition (the current one).
int current_copy_count(const std::string& json) {
  // The script sorts its pairs by partition number, so the last `[` opens the pair of the highest
  // one. For {"copies": [[3, 0], [12, 1]]} that is [12, 1], and the text after its comma is read
  // as 1. An empty list has no comma after its last bracket and gives -1, which no expected count
  // equals.
  const auto last = json.rfind('[');
  const auto comma = json.find(',', last);
  return last == std::string::npos || comma == std::string::npos
             ? -1
             : std::stoi(json.substr(comma + 1));
}

// Walks the corpus projects, splits their stored openings into listed and deleted ones by the
// element table, and compares the text of the check's answer with the exact expected reason. A
// project that does not open, has no readable class table or holds no such opening is passed over;
// the minimum counts at the end keep the test from succeeding when too many are.
TEST(RectOpeningCorpus, EachStoredOpeningVerifiesAndAMovedOrRehostedRequestIsRefused) {
  int openings = 0;
  int deleted = 0;
  std::set<std::string> projects;
  for (const auto& path : corpus::corpus_paths()) {
    if (path.extension() != ".rvt") continue;
    const std::vector<std::uint8_t> bytes = corpus::read_file_bytes(path);
    auto file = RvtFile::open_bytes(bytes);
    if (!file) continue;
    auto classes = class_table(*file);
    if (!classes) continue;
    const ClassTable& table = **classes;
    const std::set<std::int64_t> ids = ids_of_class(*file, table, "SWallRectOpening");
    if (ids.empty()) continue;
    const std::set<std::int64_t> walls = ids_of_class(*file, table, "SWall");
    auto listed_table = read_element_table(*file);
    ASSERT_TRUE(listed_table.has_value());
    // The element table decides whether an element still exists; a record in a partition alone
    // does not prove it.
    const std::set<std::int64_t> listed(listed_table->ids.begin(), listed_table->ids.end());
    for (const std::int64_t id : ids) {
      // Adds the project and opening to any failure below, since the same expectations run for
      // many of them.
      SCOPED_TRACE(fmt::format("{} opening {}", path.filename().string(), id));
      const auto stored = stored_opening(*file, table, id);
      ASSERT_TRUE(stored.has_value());
      if (!listed.contains(id)) {
        // A deleted opening's record left in an older partition: its wall's
        // current record holds no cut for it.
        ++deleted;
        // The request comes from the record's own corners and names its own host, so the steps on
        // the opening pass and the refusal must come from the last one, on the wall.
        EXPECT_EQ(text_of(verify_native_rect_opening(bytes, stored->wall, id, stored->request)),
                  fmt::format("opening {} on wall {}: host did not record a successful "
                              "reciprocal rectangular cut",
                              id, stored->wall));
        continue;
      }
      ++openings;
      projects.insert(path.filename().string());
      EXPECT_EQ(text_of(verify_native_rect_opening(bytes, stored->wall, id, stored->request)),
                "ok");
      const std::string python = python_cut_check(path, stored->wall, id, element_id_width(table));
      // One match in the wall's current copy is expected; a count of 0 would mean the check saw a
      // cut that the script did not, and 2 a second cut. The raw output is printed on failure, as
      // it may hold a Python error.
      EXPECT_EQ(current_copy_count(python), 1) << python;

      // The check gives one reason for all four measures, so the same text serves whichever field
      // is moved.
      const std::string moved = fmt::format(
          "opening {} on wall {}: stored location, width, height or bottom differs from the "
          "request",
          id, stored->wall);
      // `field` points to a member of the request, which lets one loop shift any of its values.
      struct Move {
        const char* what;
        double RectOpeningRequest::*field;
        double by;
        bool passes;
      };
      // The moves sit on both sides of the 1e-4 tolerance: a shift of 2e-4 leaves a difference of
      // about 2e-4 and is refused, while 0.9e-4 still passes. Both signs occur, so a comparison
      // that forgot the absolute value would be caught.
      const Move moves[] = {
          {"x by 2e-4", &RectOpeningRequest::x, 2e-4, false},
          {"y by -2e-4", &RectOpeningRequest::y, -2e-4, false},
          {"width by 2e-4", &RectOpeningRequest::width, 2e-4, false},
          {"height by -2e-4", &RectOpeningRequest::height, -2e-4, false},
          {"bottom by 2e-4", &RectOpeningRequest::bottom, 2e-4, false},
          {"width by 0.9e-4", &RectOpeningRequest::width, 0.9e-4, true},
      };
      for (const Move& m : moves) {
        // A fresh copy for each move keeps the shifts from adding up.
        RectOpeningRequest request = stored->request;
        request.*m.field += m.by;
        EXPECT_EQ(text_of(verify_native_rect_opening(bytes, stored->wall, id, request)),
                  m.passes ? "ok" : moved)
            << m.what;
      }
      // One other wall is enough, hence the break below. The opening is judged before the wall's
      // record is read, so the refusal names the host and not a missing cut. In a project with a
      // single wall this step does nothing.
      for (const std::int64_t other : walls) {
        if (other == stored->wall) continue;
        EXPECT_EQ(text_of(verify_native_rect_opening(bytes, other, id, stored->request)),
                  fmt::format("opening {} on wall {}: expected a native straight-wall rectangular "
                              "opening with this host",
                              id, other));
        break;
      }
      // The host read as an opening is no opening.
      EXPECT_EQ(text_of(verify_native_rect_opening(bytes, id, stored->wall, stored->request)),
                fmt::format("opening {} on wall {}: expected a native straight-wall rectangular "
                            "opening with this host",
                            stored->wall, id));
    }
  }
  // These totals go into the test report, so that a shrinking corpus can be seen even while the
  // test passes.
  RecordProperty("openings", openings);
  RecordProperty("deleted_openings", deleted);
  RecordProperty("projects", static_cast<int>(projects.size()));
  std::printf("%d rectangular openings in %zu projects verified, %d deleted ones refused\n",
              openings, projects.size(), deleted);
  // The corpus holds 7 such records in 5 projects of 2019 to 2022, two of
  // them of openings deleted since.
  EXPECT_GE(openings + deleted, 7);
  // Seven records less the two deleted ones leave five. Both limits are minimums, so adding
  // projects to the corpus does not break the test.
  EXPECT_GE(openings, 5);
}

}  // namespace
}  // namespace quelmar
