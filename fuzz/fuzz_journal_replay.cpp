// Random edit journals replayed onto small real projects: any of the
// sixteen kinds, on real element ids, unknown ids and session ids, with
// values that include NaN and infinity. One project stores elements in more
// than one partition, some settled and some not, and those ids come often.
// The replay either refuses as a whole, or its output opens, lists its
// element table and carries every rewritten partition with matching record
// check words, every refusal has a reason, an older copy of a settled
// element stored twice is left as it was but where it is the same bytes as
// the current copy (then it is written as the current copy is) and where
// its element was deleted (then it goes with the current copy), and the
// input bytes are never changed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "quelmar/base/limits.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/journal/journal_replay.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/file_records.hpp"

namespace {

using namespace quelmar;
using namespace quelmar::edit_op;

using Body = std::vector<std::uint8_t>;
using CopyKey = std::tuple<std::string, std::uint64_t, std::uint32_t>;  // stream, id, kind

// The checked element and graphics records of one partition stream.
std::map<CopyKey, Body> stream_records(const RvtFile& file, const std::string& name,
                                       unsigned width) {
  std::map<CopyKey, Body> out;
  auto payload = file.read_payload(name);
  if (!payload) return out;
  const PartitionIndex index = partition_frames_of(*payload);
  for (std::size_t i = 0; i < index.frames.size();) {
    const std::uint32_t kind = index.frames[i].frame_kind;
    std::vector<std::uint8_t> run;
    for (; i < index.frames.size() && index.frames[i].frame_kind == kind; ++i) {
      auto bytes = inflate_partition_frame(*payload, index.frames[i], quelmar::max_inflated_bytes);
      if (!bytes) return {};
      run.insert(run.end(), bytes->begin(), bytes->end());
    }
    if (kind != kElementFrameKind && kind != kGraphicsFrameKind) continue;
    for (const RecordSpan& r : scan_tagged_records(run, width))
      if (record_checksum_matches(run, r))
        out.emplace(CopyKey{name, r.id, kind},
                    Body(run.begin() + static_cast<std::ptrdiff_t>(r.offset),
                         run.begin() + static_cast<std::ptrdiff_t>(r.offset + r.len)));
  }
  return out;
}

// An older copy of a settled element: its record, the stream of the copy
// every reader takes, and whether every copy is the same bytes.
struct OlderCopy {
  Body body;
  std::string current;
  bool same_copies = false;
};

struct Fixture {
  std::vector<std::uint8_t> bytes;
  std::vector<std::int64_t> ids;     // element ids with an element record
  std::vector<std::int64_t> copied;  // of those, the ones stored twice
  std::map<CopyKey, OlderCopy> older;
  unsigned width = 4;
};

Fixture load(const char* name) {
  Fixture out;
  std::ifstream in(corpus::corpus_file(name), std::ios::binary);
  out.bytes.assign(std::istreambuf_iterator<char>(in), {});
  auto file = RvtFile::open_bytes(out.bytes);
  if (!file) return out;
  auto table = quelmar::class_table(*file);
  if (!table) return out;
  out.width = element_id_width(**table);
  std::set<std::uint64_t> seen;
  for (const std::string& name : file->list_streams()) {
    if (!name.starts_with("Partitions/")) continue;
    auto payload = file->read_payload(name);
    if (!payload) continue;
    for (const PartitionFrame& frame : partition_frames_of(*payload).frames) {
      if (frame.frame_kind != kElementFrameKind) continue;
      auto bytes = inflate_partition_frame(*payload, frame, quelmar::max_inflated_bytes);
      if (!bytes) continue;
      for (const RecordSpan& r : scan_tagged_records(*bytes, out.width))
        if (r.id != 0 && seen.insert(r.id).second)
          out.ids.push_back(static_cast<std::int64_t>(r.id));
    }
  }
  auto copies = live_copies(*file);
  if (!copies) return out;
  std::map<std::string, std::map<CopyKey, Body>> by_stream;
  for (const StoredCopies& c : (*copies)->records) {
    out.copied.push_back(static_cast<std::int64_t>(c.id));
    if (!c.settled) continue;
    for (const std::string& stream : (*copies)->streams) {
      if (stream == (*copies)->streams[c.live_stream]) continue;
      auto& records = by_stream[stream];
      if (records.empty()) records = stream_records(*file, stream, out.width);
      if (auto at = records.find({stream, c.id, c.frame_kind}); at != records.end())
        out.older.emplace(at->first,
                          OlderCopy{at->second, (*copies)->streams[c.live_stream], c.same_copies});
    }
  }
  return out;
}

// A plain project, and one that stores elements in two partitions.
const Fixture& fixture(std::size_t which) {
  static const Fixture plain = load("2019_walls-tutorial.rvt");
  static const Fixture copied = load("2020_revit-psettings_v20.rvt");
  return which % 2 == 0 ? plain : copied;
}

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  std::uint32_t word() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    return v;
  }
  // Small numbers mostly; the odd NaN, infinity or huge value.
  double number() {
    const std::uint8_t k = byte();
    if (k == 0xFF) return std::numeric_limits<double>::quiet_NaN();
    if (k == 0xFE) return std::numeric_limits<double>::infinity();
    if (k == 0xFD) return 1e300;
    return (static_cast<double>(k) - 128.0) / 16.0;
  }
  JournalPoint point() { return {number(), number(), number()}; }
};

std::int64_t element(Input& in, const Fixture& f) {
  const std::uint8_t k = in.byte() % 8;
  if (k == 0) return -1 - static_cast<std::int64_t>(in.byte() % 3);  // a session id
  if (k == 1) return static_cast<std::int64_t>(in.word());           // most likely unknown
  if (k <= 3 && !f.copied.empty()) return f.copied[in.word() % f.copied.size()];
  return f.ids[in.word() % f.ids.size()];
}

EditCommand command(Input& in, const Fixture& f) {
  const std::uint8_t kind = in.byte() % 16;
  const std::int64_t e = element(in, f);
  switch (kind) {
    case 0: return {SetPinned{e, (in.byte() & 1) != 0}};
    case 1: return {SetSheetProperties{e, "A1", "Plan", "me"}};
    case 2: return {MoveSheetViewport{e, e, {in.number(), in.number()}}};
    case 3: {
      const std::uint8_t v = in.byte() % 3;
      const std::int64_t param = -1001000 - static_cast<std::int64_t>(in.byte()) * 4;
      if (v == 0) return {SetParam{e, param, std::string(in.byte() % 8, 'x')}};
      if (v == 1) return {SetParam{e, param, static_cast<std::int64_t>(in.word())}};
      return {SetParam{e, param, in.number()}};
    }
    case 4: return {Move{e, in.number(), in.number(), in.number()}};
    case 5: return {Rotate{e, in.number()}};
    case 6: return {Place{e, in.number(), in.number(), in.number(), in.number()}};
    case 7: return {ChangeType{e, f.ids[in.word() % f.ids.size()]}};
    case 8: return {Rename{e, std::string(in.byte() % 6, ' ') + "n"}};
    case 9: return {Copy{e, in.number(), in.number(), in.number()}};
    case 10: return {Delete{e}};
    case 11: return {ModifyWall{e, in.point(), in.point(), std::nullopt}};
    case 12: return {SetWallBaseOffset{e, in.point(), in.point()}};
    case 13: return {SetWallBaseConstraint{e, e, in.point(), in.point()}};
    case 14: return {SetWallTopConstraint{e, in.point(), in.point(), std::nullopt, 0}};
    default: return {CopyWall{e, in.point(), in.point(), std::nullopt}};
  }
}

void check_output(const CommitReport& report, const Fixture& f) {
  for (const auto& [label, why] : report.rejected)
    if (label.empty() || why.empty()) std::abort();
  if (report.bytes == f.bytes) return;
  auto out = RvtFile::open_bytes(report.bytes);
  if (!out) std::abort();
  const std::set<std::string> rewritten(report.streams.begin(), report.streams.end());
  std::map<std::string, std::map<CopyKey, Body>> now;  // rewritten streams, read once
  const auto records_of = [&](const std::string& name) -> const std::map<CopyKey, Body>& {
    auto at = now.find(name);
    if (at == now.end()) at = now.emplace(name, stream_records(*out, name, f.width)).first;
    return at->second;
  };
  for (const auto& [key, older] : f.older) {
    const auto& [stream, id, kind] = key;
    if (!rewritten.contains(stream) && !rewritten.contains(older.current)) continue;
    // The current copy as written (or as it was, in a stream not rewritten).
    std::optional<Body> current;
    if (rewritten.contains(older.current)) {
      const auto& records = records_of(older.current);
      if (const auto at = records.find({older.current, id, kind}); at != records.end())
        current = at->second;
    } else {
      current = Body{};  // present, as read
    }
    std::optional<Body> copy = older.body;
    if (rewritten.contains(stream)) {
      const auto& records = records_of(stream);
      const auto at = records.find(key);
      copy = at == records.end() ? std::nullopt : std::optional<Body>(at->second);
    }
    // Gone only with the current copy, and never left behind by it.
    if (copy.has_value() != current.has_value()) std::abort();
    // Copies of the same bytes stay the same bytes.
    if (copy && older.same_copies && rewritten.contains(older.current) && *copy != *current)
      std::abort();
    if (!copy || *copy == older.body) continue;
    // Changed only where every copy was the same bytes, as the current one.
    if (!older.same_copies || !rewritten.contains(older.current) || *copy != *current) std::abort();
  }
  if (!read_element_table(*out)) std::abort();
  for (const std::string& name :
       std::set<std::string>(report.streams.begin(), report.streams.end())) {
    auto payload = out->read_payload(name);
    if (!payload) std::abort();
    const PartitionIndex index = partition_frames_of(*payload);
    for (std::size_t i = 0; i < index.frames.size();) {
      const std::uint32_t kind = index.frames[i].frame_kind;
      std::vector<std::uint8_t> run;
      for (; i < index.frames.size() && index.frames[i].frame_kind == kind; ++i) {
        auto bytes =
            inflate_partition_frame(*payload, index.frames[i], quelmar::max_inflated_bytes);
        if (!bytes) std::abort();
        run.insert(run.end(), bytes->begin(), bytes->end());
      }
      if (kind != kElementFrameKind && kind != kGraphicsFrameKind) continue;
      for (const RecordSpan& r : scan_tagged_records(run, f.width))
        if (!record_checksum_matches(run, r)) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in{data, size};
  const Fixture& f = fixture(in.byte());
  if (f.ids.empty()) return 0;
  EditJournal journal{"fuzz", {}};
  // Few commands: each batch is a commit of the whole project.
  const int count = 1 + in.byte() % 4;
  for (int i = 0; i < count; ++i) push_edit_command(journal, command(in, f));
  const std::vector<std::uint8_t> before = f.bytes;
  auto report = apply_edit_journal(journal, std::vector<std::uint8_t>(f.bytes));
  if (f.bytes != before) std::abort();
  if (report) check_output(*report, f);
  return 0;
}
