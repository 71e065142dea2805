// Random edits on the records of a small real file: flags flipped, integers
// and texts set (also to values their fields cannot hold), elements deleted
// (strictly or with clean-up), new records written, probes that change
// their record, edits said to touch the root alone, several edits under one
// label. The commit either refuses as a whole, or every label is applied or
// rejected exactly once and the output reads back: it opens, the element
// table lists what it should, and every frame of every rewritten stream
// inflates to records whose check words match.
//

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/base/limits.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/commit_state.hpp"
#include "quelmar/writeback/delete_edit.hpp"

namespace {

using namespace quelmar;

struct Fixture {
  std::vector<std::uint8_t> bytes;
  std::optional<RvtFile> file;     // open once: its class table is parsed once
  std::vector<std::uint64_t> ids;  // element ids with a record in every kind
  std::int64_t next_id = 0;
  unsigned width = 4;
};

const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture out;
    std::ifstream in(corpus::corpus_file("2019_walls-tutorial.rvt"), std::ios::binary);
    out.bytes.assign(std::istreambuf_iterator<char>(in), {});
    auto file = RvtFile::open_bytes(out.bytes);
    if (!file) return out;
    auto table = quelmar::class_table(*file);
    auto next = next_free_element_id(*file);
    if (!table) return out;
    out.next_id = next ? *next : 1;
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
          if (r.id != 0 && seen.insert(r.id).second) out.ids.push_back(r.id);
      }
    }
    out.file.emplace(std::move(*file));
    return out;
  }();
  return f;
}

// Reads the input bytes one at a time; zeros once they run out.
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
};

// An edit function that changes the `n`-th field of kind `what` in the
// record (wrapping), to a value taken from `seed`.
RecordEditFn field_edit(std::uint8_t what, std::uint32_t n, std::uint32_t seed) {
  return [what, n, seed](const ClassTable&, DecodedRecord& r) -> NumbersOrRefusal {
    std::vector<ArchiveValue*> found;
    std::vector<std::uint64_t> owner;
    for (std::uint64_t p = 0; p < r.objects.size(); ++p)
      for (ObjectField& f : r.objects[p].object.fields) {
        const bool hit =
            (what == 0 && f.value.is<av::Bool>()) || (what == 1 && f.value.is<av::Int>()) ||
            (what == 2 && f.value.is<av::Str>()) || (what == 3 && f.value.is<av::F64>());
        if (hit) {
          found.push_back(&f.value);
          owner.push_back(p);
        }
      }
    if (found.empty()) return std::unexpected(std::string("no such field"));
    const std::size_t k = n % found.size();
    ArchiveValue& v = *found[k];
    if (auto* b = v.get_if<av::Bool>()) b->value = !b->value;
    if (auto* i = v.get_if<av::Int>()) i->value = static_cast<std::int32_t>(seed);
    if (auto* s = v.get_if<av::Str>()) s->value = std::string(seed % 40, 'x');
    if (auto* d = v.get_if<av::F64>()) d->value = static_cast<double>(seed) / 7.0;
    return std::vector<std::uint64_t>{owner[k]};
  };
}

void check_output(const CommitReport& report, const std::vector<std::string>& labels,
                  const Fixture& f) {
  // Every label exactly once, applied or rejected.
  std::set<std::string> seen;
  for (const std::string& l : report.applied)
    if (!seen.insert(l).second) std::abort();
  for (const auto& [l, why] : report.rejected)
    if (!seen.insert(l).second || why.empty()) std::abort();
  if (seen != std::set<std::string>(labels.begin(), labels.end())) std::abort();
  if (report.bytes == f.bytes) return;
  auto out = RvtFile::open_bytes(report.bytes);
  if (!out) std::abort();
  if (!read_element_table(*out)) std::abort();
  for (const std::string& name : report.streams) {
    auto payload = out->read_payload(name);
    if (!payload) std::abort();
    const PartitionIndex index = partition_frames_of(*payload);
    for (std::size_t i = 0; i < index.frames.size();) {
      // Records cross frames: check them in the joined run.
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
  const Fixture& f = fixture();
  if (f.ids.empty() || !f.file) return 0;
  Input in{data, size};
  const std::uint8_t flags = in.byte();
  const bool strict = flags & 1;
  // How the commit gets the project: the open file (records found through
  // its locations, the document laid out afresh), the bytes (written in
  // place), or the open file with every partition taken as a large stream.
  const int mode = (flags >> 1) % 3;
  const int count = 1 + in.byte() % 4;
  std::vector<RecordEdit> edits;
  std::vector<std::string> labels;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t action = in.byte() % 6;
    const std::uint64_t id = f.ids[in.word() % f.ids.size()];
    const std::string label = "label " + std::to_string(in.byte() % 3);
    if (action == 4) {
      for (RecordEdit& e : element_delete_edits(id)) {
        e.label = label;
        edits.push_back(std::move(e));
      }
    } else if (action == 5) {
      // A new element copied from this one, in all three kinds.
      const auto new_id = static_cast<std::uint64_t>(f.next_id) + in.byte() % 2;
      for (std::uint8_t kind = 0; kind < 3; ++kind) {
        RecordEdit e;
        e.label = label;
        e.element_id = id;
        e.record_kind = kind;
        e.new_record_id = new_id;
        e.edit_fn = field_edit(in.byte() % 4, in.word(), in.word());
        edits.push_back(std::move(e));
      }
    } else {
      RecordEdit e;
      e.label = label;
      e.element_id = id;
      const std::uint8_t kind = in.byte();
      e.record_kind = kind % 5;
      // Said to touch the root alone: patched where it lies when it does.
      e.root_only = (kind & 0x80) != 0;
      e.edit_fn = field_edit(action, in.word(), in.word());
      edits.push_back(std::move(e));
    }
    if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
  }
  auto report =
      mode == 0
          ? commit_record_edits(*f.file, {.edits = std::move(edits), .strict_deletes = strict})
      : mode == 1
          ? commit_record_edits(f.bytes, {.edits = std::move(edits), .strict_deletes = strict})
          : commit_detail::commit_record_edits_with(
                *f.file, {.edits = std::move(edits), .strict_deletes = strict},
                commit_detail::CommitOptions{.large_stream_bytes = 0,
                                             .use_record_locations = (flags & 8) != 0});
  if (report) check_output(*report, labels, f);
  return 0;
}
