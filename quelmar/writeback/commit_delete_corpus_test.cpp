// Deletes and renames on the real files from 2019 on: an element nothing
// refers to is deleted (its three records leave their frames, the element
// table shrinks by one and the output reads back whole); a strict delete of
// an element that something refers to is refused with the dependants named;
// a name field edited through a record edit commits and reads back. On
// every file, an element that one pass over all its records shows nothing
// refers to is deleted strictly, and the newest element something refers
// to is refused with exactly the dependants that pass found.

#include <iostream>
#include <map>
#include <set>
#include <unordered_map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/container/bch.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/commit_state.hpp"
#include "quelmar/writeback/container_write.hpp"
#include "quelmar/writeback/delete_edit.hpp"
#include "quelmar/writeback/element_references.hpp"
#include "quelmar/writeback/element_table_rewrite.hpp"
#include "quelmar/writeback/run_layout.hpp"
#include "quelmar/writeback/writeback_test_support.hpp"

namespace quelmar {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Each commit here searches every partition of its file for references;
// under the sanitizers every second file of each release (the first, the
// third, ...) keeps the suite within its time and still meets every
// release from 2019 on. DORVEK_WRITEBACK_FULL_CORPUS=1 takes them all.
std::optional<std::string> skip_in_this_run(const fs::path& path) {
  const std::string release = path.filename().string().substr(0, 4);
  if (release < "2019") return "before 2019";
  if (std::getenv("DORVEK_WRITEBACK_FULL_CORPUS")) return std::nullopt;
  std::size_t at = 0;
  for (const fs::path& other : corpus::corpus_paths()) {
    if (other == path) break;
    if (other.filename().string().starts_with(release)) ++at;
  }
  if (at % 2 == 1)
    return "every second file of its release (DORVEK_WRITEBACK_FULL_CORPUS=1 for all)";
  return std::nullopt;
}

DecodedRecord decode_body(const ClassTable& table, std::span<const std::uint8_t> body) {
  return decode_record(table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
}

// Per partition stream, the record ids of each run of record frames, in
// stream order, with the run's kind.
struct RunIds {
  std::uint32_t kind = 0;
  std::vector<std::uint64_t> ids;

  friend bool operator==(const RunIds&, const RunIds&) = default;
};

// The streams of `out` a commit rewrote, as the container entries the
// stream comparison expects: the named partitions and, when the element
// table was rewritten too, the table. A stream that does not read fails.
std::vector<ContainerEntry> rewritten_entries(const RvtFile& out,
                                              const std::vector<std::string>& streams,
                                              bool with_table) {
  std::vector<std::string> names = streams;
  if (with_table) names.push_back(kElementTableStream);
  std::vector<ContainerEntry> entries;
  for (const std::string& name : names) {
    auto stream = out.read_stream(name, 1u << 30);
    EXPECT_TRUE(stream.has_value()) << name;
    if (stream) entries.push_back({name, std::move(*stream), {}, false, {}});
  }
  return entries;
}

// Reads the named partitions of `file` the way a reader of the output
// would: every frame indexes and inflates, every tagged record's check word
// matches, every run closes with its end record, and the 101/102/103 runs
// come in triples of equal counts. The runs found, per stream.
std::map<std::string, std::vector<RunIds>> read_partitions(const RvtFile& file,
                                                           const std::vector<std::string>& names,
                                                           unsigned width) {
  std::map<std::string, std::vector<RunIds>> out;
  for (const std::string& name : names) {
    auto payload = file.read_stream_payload(name, 1u << 30);
    EXPECT_TRUE(payload.has_value()) << name;
    if (!payload) continue;
    const PartitionIndex index = partition_frames_of(*payload);
    std::vector<RunIds>& runs = out[name];
    for (std::size_t i = 0; i < index.frames.size();) {
      const std::uint32_t kind = index.frames[i].frame_kind;
      std::vector<std::uint8_t> joined;
      for (; i < index.frames.size() && index.frames[i].frame_kind == kind; ++i) {
        auto bytes = inflate_partition_frame(*payload, index.frames[i], 1u << 30);
        EXPECT_TRUE(bytes.has_value()) << name << " frame " << i;
        if (bytes) joined.insert(joined.end(), bytes->begin(), bytes->end());
      }
      if (kind < kPlainFrameKind || kind > kGraphicsFrameKind) continue;
      const bool plain = kind == kPlainFrameKind;
      const auto records =
          plain ? scan_plain_records(joined, width) : scan_tagged_records(joined, width);
      RunIds& run = runs.emplace_back();
      run.kind = kind;
      for (const RecordSpan& r : records) {
        if (!plain) {
          EXPECT_TRUE(record_checksum_matches(joined, r)) << name << " record " << r.id;
        }
        run.ids.push_back(r.id);
      }
      // The run still closes with its end record.
      const std::uint64_t end = end_record_bytes(width, plain);
      EXPECT_TRUE(joined.size() >= end && is_end_record(joined, joined.size() - end, width, plain))
          << name;
    }
    for (std::size_t r = 0; r + 2 < runs.size(); r += 3) {
      if (runs[r].kind != kPlainFrameKind) break;
      EXPECT_EQ(runs[r].ids.size(), runs[r + 1].ids.size()) << name << " triple " << r / 3;
      EXPECT_EQ(runs[r].ids.size(), runs[r + 2].ids.size()) << name << " triple " << r / 3;
    }
  }
  return out;
}

std::size_t count_id(const std::map<std::string, std::vector<RunIds>>& runs, std::uint64_t id) {
  std::size_t n = 0;
  for (const auto& [name, list] : runs)
    for (const RunIds& r : list)
      n += static_cast<std::size_t>(std::count(r.ids.begin(), r.ids.end(), id));
  return n;
}

struct Candidates {
  std::vector<std::uint64_t> ids;   // element records of listed elements, newest first
  std::optional<RecordSpan> named;  // a record whose root has a text "m_name"
  std::string name;
  const writeback_testing::ElementRun* named_run = nullptr;
};

Candidates find_candidates(const writeback_testing::SampleRecords& sample,
                           const std::vector<std::int64_t>& listed) {
  Candidates out;
  const std::set<std::int64_t> in_table(listed.begin(), listed.end());
  for (const auto& run : sample.runs) {
    for (const RecordSpan& span : run.records) {
      if (span.id == 0 || !in_table.contains(static_cast<std::int64_t>(span.id)) ||
          !run.within_one_frame(span, sample.id_width) ||
          !record_checksum_matches(run.payload, span))
        continue;
      out.ids.push_back(span.id);
      if (out.named) continue;
      const auto body = std::span<const std::uint8_t>(run.payload).subspan(span.offset, span.len);
      const DecodedRecord d = decode_body(*sample.table, body);
      if (!d.complete()) continue;
      const ArchiveValue* v = d.objects[0].object.field("m_name");
      const auto* s = v ? v->get_if<av::Str>() : nullptr;
      if (s && !s->value.empty()) {
        out.named = span;
        out.name = s->value;
        out.named_run = &run;
      }
    }
  }
  std::sort(out.ids.rbegin(), out.ids.rend());
  return out;
}

class DeleteCommitCorpus : public ::testing::TestWithParam<fs::path> {};

TEST_P(DeleteCommitCorpus, DeletesRefusalsAndARenameOnARealFile) {
  if (auto skip = skip_in_this_run(GetParam())) GTEST_SKIP() << *skip;
  auto file = RvtFile::open_bytes(writeback_testing::read_file(GetParam()));
  ASSERT_TRUE(file.has_value()) << file.error().display();
  auto sample = writeback_testing::sample_element_records(*file, std::uint64_t{1} << 17);
  ASSERT_TRUE(sample.has_value()) << sample.error().display();
  auto table = read_element_table(*file);
  ASSERT_TRUE(table.has_value()) << table.error().display();
  const Candidates cand = find_candidates(*sample, table->ids);
  if (cand.ids.empty()) GTEST_SKIP() << "no element record in the sampled frames";

  // One strict commit: deletes of the newest elements (each its own label)
  // and a rename of an older one. Every label is applied or refused on its
  // own: a delete goes when nothing refers to its element, and is refused
  // with the dependants named otherwise.
  std::vector<std::int64_t> newest = table->ids;
  std::sort(newest.rbegin(), newest.rend());
  if (cand.named) std::erase(newest, static_cast<std::int64_t>(cand.named->id));
  newest.resize(std::min<std::size_t>(newest.size(), 8));
  std::vector<RecordEdit> edits;
  for (std::int64_t id : newest)
    for (RecordEdit& e : element_delete_edits(static_cast<std::uint64_t>(id)))
      edits.push_back(std::move(e));
  const std::string renamed = cand.named ? cand.name + " (renamed)" : "";
  if (cand.named) {
    RecordEdit rename;
    rename.label = "rename";
    rename.element_id = cand.named->id;
    rename.record_kind = 1;
    rename.edit_fn = [renamed](const ClassTable&, DecodedRecord& r) -> NumbersOrRefusal {
      auto* s = r.objects.at(0).object.field("m_name")->get_if<av::Str>();
      s->value = renamed;
      return std::vector<std::uint64_t>{0};
    };
    edits.push_back(std::move(rename));
  }
  auto report = commit_record_edits(*file, {.edits = std::move(edits), .strict_deletes = true});
  ASSERT_TRUE(report.has_value()) << report.error().display();
  std::set<std::int64_t> deleted;
  bool refused = false;
  for (std::int64_t id : newest) {
    const std::string label = delete_label(static_cast<std::uint64_t>(id));
    const auto r = std::find_if(report->rejected.begin(), report->rejected.end(),
                                [&](const auto& p) { return p.first == label; });
    const bool applied =
        std::find(report->applied.begin(), report->applied.end(), label) != report->applied.end();
    ASSERT_NE(applied, r != report->rejected.end()) << label;
    if (applied) {
      deleted.insert(id);
      continue;
    }
    if (r->second.starts_with("remaining dependencies: ")) {
      // At most six dependants named, each as "class id".
      EXPECT_LE(std::count(r->second.begin(), r->second.end(), ',') + 1, 6) << r->second;
      refused = true;
    }
  }
  RecordProperty("deleted", static_cast<int>(deleted.size()));
  if (!refused) RecordProperty("refused", "none among the newest");
  bool renamed_applied = false;
  if (cand.named) {
    renamed_applied = std::find(report->applied.begin(), report->applied.end(), "rename") !=
                      report->applied.end();
    if (!renamed_applied) {
      // Only an element stored twice (in two partitions) is not renamed.
      const auto r = std::find_if(report->rejected.begin(), report->rejected.end(),
                                  [](const auto& p) { return p.first == "rename"; });
      ASSERT_NE(r, report->rejected.end());
      EXPECT_NE(r->second.find("has more than one record"), std::string::npos) << r->second;
    }
  }
  if (report->applied.empty()) GTEST_SKIP() << "every label refused";

  auto out = RvtFile::open_bytes(Bytes(report->bytes));
  ASSERT_TRUE(out.has_value()) << out.error().display();
  // Every stream the commit did not rewrite is byte-identical (the class
  // table among them, so the input's stands for the output's).
  EXPECT_FALSE(first_unexpected_stream(file->compound(), out->compound(),
                                       rewritten_entries(*out, report->streams, !deleted.empty())));
  auto out_elements = read_element_table(*out);
  ASSERT_TRUE(out_elements.has_value()) << out_elements.error().display();
  // The table lists every element but the deleted ones, in its order, and
  // keeps its greatest id.
  std::vector<std::int64_t> expected = table->ids;
  std::erase_if(expected, [&](std::int64_t id) { return deleted.contains(id); });
  EXPECT_EQ(out_elements->ids, expected);
  EXPECT_EQ(element_table_greatest_id(*out_elements), element_table_greatest_id(*table));
  const auto runs = read_partitions(*out, report->streams, sample->id_width);
  for (std::int64_t id : deleted) EXPECT_EQ(count_id(runs, static_cast<std::uint64_t>(id)), 0u);
  if (deleted.empty()) RecordProperty("deleted", "none among the newest");

  if (!renamed_applied) return;
  auto after =
      writeback_testing::sample_element_records(*out, std::uint64_t{1} << 17, sample->table);
  ASSERT_TRUE(after.has_value());
  bool found = false;
  for (const auto& run : after->runs)
    for (const RecordSpan& span : run.records) {
      if (span.id != cand.named->id) continue;
      const DecodedRecord d =
          decode_body(*sample->table,
                      std::span<const std::uint8_t>(run.payload).subspan(span.offset, span.len));
      ASSERT_TRUE(d.complete());
      EXPECT_EQ(d.objects[0].object.field("m_name")->get_if<av::Str>()->value, renamed);
      found = true;
    }
  EXPECT_TRUE(found);
}

// One strict delete per file of an element that nothing refers to. The
// newest elements of most files are referred to (an extent by its view, a
// style by its category, in a family every element by the family's own
// header), so the element is picked from one reading of every record of the
// file, in the words and the order of the commit's own checks; the commit
// then has to agree with that reading.

// The frame words of one joined run, for what the removal of a record does
// to its frames.
struct RunFrames {
  std::vector<std::uint64_t> ends;          // end of each frame in the joined bytes
  std::vector<std::uint64_t> stored_words;  // each frame's stored length word
  std::vector<std::uint64_t> body_bytes;
  std::vector<std::uint64_t> record_bytes;
  std::vector<std::uint64_t> record_counts;
};

// Why the frames around the record cannot lose it, as the commit words it;
// null when they can.
const char* frame_refusal(const RunFrames& f, const RecordSpan& r, unsigned width, bool plain) {
  const std::uint64_t start = r.offset - record_header_bytes(width, plain);
  const auto [first, last] = frames_touched(f.ends, start, r.offset + r.len + 4);
  for (std::size_t k = first; k <= last; ++k)
    if (f.body_bytes[k] != f.stored_words[k] && f.record_bytes[k] != f.stored_words[k])
      return "changing the length of a record in this frame is not supported yet";
  if (first != last) return "deleting a record sliced over frames is not supported yet";
  if (f.record_counts[first] <= 1) return "the only record of its frame";
  return nullptr;
}

// Every record of every partition stream of the input, read the way the
// commit reads them (exact checksum-block removal, frames of one kind
// joined, the same scans), and which records hold the id bytes of each
// listed element. A record is decoded only when a question needs it, and
// once: as in the commit's own search, a record that does not hold an
// element's id bytes is no dependant of it.
class DeleteSurvey {
 public:
  DeleteSurvey(const RvtFile& file, const ClassTable& table, unsigned width,
               const std::vector<std::int64_t>& table_ids)
      : table_(table), width_(width) {
    for (std::int64_t id : table_ids) {
      if (id <= 0 || static_cast<std::uint64_t>(id) > kMaxRecordElementId) continue;
      const auto at = static_cast<std::size_t>(id);
      if (listed_.size() <= at / 64) listed_.resize(at / 64 + 1);
      listed_[at / 64] |= std::uint64_t{1} << (at % 64);
    }
    for (const std::string& name : file.list_streams())
      if (name.starts_with("Partitions/") && name.size() > 11) read_stream(file, name);
  }

  // Per stream, the record ids of each run of record frames, as
  // `read_partitions` reads them.
  const std::map<std::string, std::vector<RunIds>>& runs() const { return runs_; }

  // The streams that hold a record of the element.
  std::set<std::string> streams_of(std::uint64_t id) const {
    std::set<std::string> out;
    if (auto p = places_.find(id); p != places_.end())
      for (std::size_t r : p->second) out.insert(streams_[records_[r].run]);
    return out;
  }

  // "class id", the class being the root of the element's own record.
  std::string element_name(std::uint64_t id) const {
    if (auto p = places_.find(id); p != places_.end())
      for (std::size_t r : p->second)
        if (records_[r].kind == kElementFrameKind)
          return fmt::format("{} {}", root_class_name(table_, body(r)), id);
    return fmt::format("? {}", id);
  }

  // A record of another element that refers to one: its root class and
  // its element id.
  struct Dependant {
    std::string class_name;
    std::uint64_t id = 0;
  };

  // The first `limit` records of other elements that refer to the element,
  // in stream order: through a decoded element-id object, or by holding its
  // id's bytes when the record does not decode fully. A record met in more
  // than one partition (its copies) is named once.
  std::vector<Dependant> dependants(std::uint64_t id, std::size_t limit) const {
    std::vector<Dependant> out;
    std::set<std::pair<std::uint64_t, std::uint32_t>> named;
    const auto holders = holders_.find(id);
    if (holders == holders_.end()) return out;
    for (std::size_t r : holders->second) {
      if (out.size() >= limit) break;
      const Decoded& d = decoded(r);
      if (d.complete && !std::binary_search(d.refers_to.begin(), d.refers_to.end(), id)) continue;
      if (named.emplace(records_[r].span.id, records_[r].kind).second)
        out.push_back({d.class_name, records_[r].span.id});
    }
    return out;
  }

  // Why a strict delete of the element would be refused, in the order the
  // commit checks: its three records (once each), the element table (when
  // given: a dry run of its rewrite), what refers to it (the commit names
  // six dependants), then the removal of each record in the commit's order
  // (element, graphics, header): it decodes, and its frames can lose it.
  std::optional<std::string> predicted_refusal(std::uint64_t id, const ElementTable* table,
                                               std::size_t named = 6) const {
    static const std::vector<std::size_t> kNone;
    const auto found = places_.find(id);
    const std::vector<std::size_t>& places = found == places_.end() ? kNone : found->second;
    for (std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
      const auto n = std::count_if(places.begin(), places.end(),
                                   [&](std::size_t r) { return records_[r].kind == kind; });
      if (n == 0) return "record not found";
      if (n > 1)
        return fmt::format("element {} has more than one record in frames of kind {}", id, kind);
    }
    if (table) {
      const std::int64_t removed[] = {static_cast<std::int64_t>(id)};
      if (auto dry = rewrite_element_table(*table, removed, {}, {}); !dry)
        return dry.error().text();
    }
    if (const auto deps = dependants(id, named); !deps.empty()) {
      std::string list;
      for (const Dependant& d : deps)
        list += fmt::format("{}{} {}", list.empty() ? "" : ", ", d.class_name, d.id);
      return "remaining dependencies: " + list;
    }
    for (std::uint32_t kind : {kElementFrameKind, kGraphicsFrameKind, kPlainFrameKind})
      for (std::size_t r : places) {
        if (records_[r].kind != kind) continue;
        if (const Decoded& d = decoded(r); d.error) return d.error;
        if (records_[r].frame_refusal) return std::string(records_[r].frame_refusal);
      }
    return std::nullopt;
  }

 private:
  struct Record {
    std::size_t run = 0;  // index into `bytes_`
    std::uint32_t kind = 0;
    RecordSpan span;
    const char* frame_refusal = nullptr;  // of a listed element's record
  };
  struct Decoded {
    bool complete = false;
    std::optional<std::string> error;      // the commit's refusal of a record it cannot decode
    std::vector<std::uint64_t> refers_to;  // listed ids its element-id objects name, ascending
    std::string class_name;
  };

  std::span<const std::uint8_t> body(std::size_t r) const {
    return std::span<const std::uint8_t>(bytes_[records_[r].run])
        .subspan(records_[r].span.offset, records_[r].span.len);
  }

  bool is_listed(std::uint64_t id) const {
    return id / 64 < listed_.size() && (listed_[id / 64] >> (id % 64) & 1) != 0;
  }

  // The listed ids whose bytes the body holds at any offset, ascending,
  // each once. Every byte of every record passes here, so one load serves
  // the windows of several offsets.
  std::vector<std::uint64_t> listed_ids_held(std::span<const std::uint8_t> b) const {
    std::vector<std::uint64_t> out;
    const auto take = [&](std::uint64_t v) {
      if (is_listed(v)) out.push_back(v);
    };
    const std::uint8_t* p = b.data();
    const std::size_t n = b.size();
    std::size_t at = 0;
    if (width_ == 4) {
      for (; at + 8 <= n; at += 4) {
        const std::uint64_t w = load_u64le(p + at);
        for (unsigned k = 0; k < 4; ++k) take(static_cast<std::uint32_t>(w >> (8 * k)));
      }
    } else if (n >= 16) {
      for (std::uint64_t lo = load_u64le(p); at + 16 <= n; at += 8) {
        const std::uint64_t hi = load_u64le(p + at + 8);
        take(lo);
        for (unsigned k = 1; k < 8; ++k) take((lo >> (8 * k)) | (hi << (64 - 8 * k)));
        lo = hi;
      }
    }
    for (; at + width_ <= n; ++at) take(width_ == 8 ? load_u64le(p + at) : load_u32le(p + at));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

  const Decoded& decoded(std::size_t r) const {
    auto [at, fresh] = decoded_.try_emplace(r);
    Decoded& out = at->second;
    if (!fresh) return out;
    const auto b = body(r);
    const DecodedRecord d = decode_body(table_, b);
    out.complete = d.complete();
    if (d.error)
      out.error = fmt::format("record does not decode: {} at {}", d.error->msg, d.error->at);
    if (out.complete) {
      const std::vector<std::uint64_t> held = listed_ids_held(b);
      out.refers_to = referenced_element_ids(table_, d, {held.begin(), held.end()});
    }
    out.class_name = root_class_name(table_, b);
    return out;
  }

  void read_stream(const RvtFile& file, const std::string& name) {
    auto stored = file.read_stream(name, 1u << 30);
    EXPECT_TRUE(stored.has_value()) << name;
    if (!stored) return;
    const std::vector<std::uint8_t> payload = split_checksum_blocks(*stored).payload;
    const PartitionIndex index = partition_frames_of(payload);
    std::vector<RunIds>& runs = runs_[name];
    for (std::size_t i = 0; i < index.frames.size();) {
      const std::uint32_t kind = index.frames[i].frame_kind;
      const bool records = kind >= kPlainFrameKind && kind <= kGraphicsFrameKind;
      std::vector<std::uint8_t> joined;
      RunFrames frames;
      for (; i < index.frames.size() && index.frames[i].frame_kind == kind; ++i) {
        if (!records) continue;
        auto bytes = inflate_partition_frame(payload, index.frames[i], 1u << 30);
        EXPECT_TRUE(bytes.has_value()) << name << " frame " << i;
        if (!bytes) continue;
        joined.insert(joined.end(), bytes->begin(), bytes->end());
        frames.ends.push_back(joined.size());
        frames.stored_words.push_back(index.frames[i].records_len);
      }
      if (!records || frames.ends.empty()) continue;
      add_run(name, kind, std::move(joined), std::move(frames), runs.emplace_back());
    }
  }

  void add_run(const std::string& name, std::uint32_t kind, std::vector<std::uint8_t> joined,
               RunFrames frames, RunIds& ids) {
    const bool plain = kind == kPlainFrameKind;
    const auto spans =
        plain ? scan_plain_records(joined, width_) : scan_tagged_records(joined, width_);
    frames.body_bytes = body_bytes_per_frame(spans, frames.ends);
    frames.record_bytes = record_bytes_per_frame(spans, frames.ends, joined, width_, plain);
    frames.record_counts = records_per_frame(spans, frames.ends, width_, plain);
    ids.kind = kind;
    const std::size_t run = bytes_.size();
    bytes_.push_back(std::move(joined));
    streams_.push_back(name);
    for (const RecordSpan& span : spans) {
      ids.ids.push_back(span.id);
      // A record whose check word fails is neither a target nor a
      // dependant (the scans give no body shorter than its class tag).
      if (!plain && !record_checksum_matches(bytes_[run], span)) continue;
      const std::size_t r = records_.size();
      records_.push_back({run, kind, span, nullptr});
      if (is_listed(span.id)) {
        records_.back().frame_refusal = frame_refusal(frames, span, width_, plain);
        places_[span.id].push_back(r);
      }
      for (std::uint64_t id : listed_ids_held(body(r)))
        if (id != span.id) holders_[id].push_back(r);
    }
  }

  const ClassTable& table_;
  unsigned width_;
  std::vector<std::uint64_t> listed_;             // bit per id: the element table lists it
  std::vector<std::vector<std::uint8_t>> bytes_;  // joined runs of record frames
  std::vector<std::string> streams_;              // per run
  std::map<std::string, std::vector<RunIds>> runs_;
  std::vector<Record> records_;  // the records a delete looks at, stream order
  // By listed id: its own records, and the records of other elements that
  // hold its id bytes.
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> places_;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> holders_;
  mutable std::unordered_map<std::size_t, Decoded> decoded_;
};

// The refusal without what names one element, for counting refusals.
std::string refusal_kind(const std::string& refusal) {
  if (refusal.starts_with("remaining dependencies")) return "referred to";
  if (refusal.starts_with("record does not decode")) return "a record does not decode";
  if (refusal.find("has more than one record") != std::string::npos) return "a record stored twice";
  return refusal;
}

TEST_P(DeleteCommitCorpus, AnElementNothingRefersToIsDeletedAndOneReferredToIsRefused) {
  const std::string filename = GetParam().filename().string();
  if (auto skip = skip_in_this_run(GetParam())) GTEST_SKIP() << *skip;
  auto file = RvtFile::open_bytes(writeback_testing::read_file(GetParam()));
  ASSERT_TRUE(file.has_value()) << file.error().display();
  auto classes = quelmar::class_table(*file);
  ASSERT_TRUE(classes.has_value()) << classes.error().display();
  const unsigned width = element_id_width(**classes);
  auto table = read_element_table(*file);
  ASSERT_TRUE(table.has_value()) << table.error().display();
  const DeleteSurvey survey(*file, **classes, width, table->ids);

  // Newest first, the first element whose strict delete should commit and
  // the first one refused for what refers to it; when no element can go,
  // why each is refused. The element table is asked only about candidates:
  // a dry run compresses it.
  std::vector<std::int64_t> newest = table->ids;
  std::sort(newest.rbegin(), newest.rend());
  std::optional<std::uint64_t> chosen;
  std::optional<std::uint64_t> referred;
  std::size_t looked_at = 0;
  std::map<std::string, int> refusals;
  std::map<std::string, int> first_referrers;  // of the elements referred to
  constexpr int kTableDryRuns = 4;
  int dry_runs = 0;
  for (std::int64_t listed : newest) {
    if (chosen && referred) break;
    ++looked_at;
    if (listed <= 0) continue;
    const auto id = static_cast<std::uint64_t>(listed);
    auto why = survey.predicted_refusal(id, nullptr, 1);
    if (!why && !chosen) {
      if (dry_runs == kTableDryRuns) {
        ++refusals["not tried after the element table refused"];
        continue;
      }
      ++dry_runs;
      why = survey.predicted_refusal(id, &*table);
      if (!why) chosen = id;
    }
    if (!why) continue;
    ++refusals[refusal_kind(*why)];
    if (!why->starts_with("remaining dependencies: ")) continue;
    if (!referred) referred = id;
    ++first_referrers[survey.element_name(survey.dependants(id, 1).front().id)];
  }
  std::string why_none;
  for (const auto& [reason, n] : refusals) why_none += fmt::format("; {} {}", n, reason);
  if (!first_referrers.empty()) {
    const auto top =
        std::max_element(first_referrers.begin(), first_referrers.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    why_none += fmt::format(" ({} of them first by {})", top->second, top->first);
  }
  if (!chosen && !newest.empty() && newest.front() > 0) {
    // Whether the element table could lose an element at all.
    const std::int64_t removed[] = {newest.front()};
    if (auto dry = rewrite_element_table(*table, removed, {}, {}); !dry)
      why_none += "; the element table refuses: " + dry.error().text();
  }
  if (!chosen && !referred)
    GTEST_SKIP() << "no element to delete or refuse among " << newest.size() << why_none;

  std::vector<RecordEdit> edits;
  for (const auto& id : {chosen, referred})
    if (id)
      for (RecordEdit& e : element_delete_edits(*id)) edits.push_back(std::move(e));
  auto report = commit_record_edits(*file, {.edits = std::move(edits), .strict_deletes = true});
  ASSERT_TRUE(report.has_value()) << report.error().display();
  const auto refusal_of = [&](std::uint64_t id) -> std::optional<std::string> {
    const auto r = std::find_if(report->rejected.begin(), report->rejected.end(),
                                [&](const auto& p) { return p.first == delete_label(id); });
    return r == report->rejected.end() ? std::nullopt : std::optional(r->second);
  };

  std::string line = filename + ":";
  if (referred) {
    // Refused, with the dependants named as the survey found them.
    const auto why = refusal_of(*referred);
    ASSERT_TRUE(why.has_value()) << "delete of " << *referred << " applied";
    EXPECT_EQ(why, survey.predicted_refusal(*referred, &*table));
    line += fmt::format(" refused {} ({});", survey.element_name(*referred), *why);
  }
  if (!chosen) {
    std::cout << line << " nothing to delete among " << newest.size() << why_none << "\n";
    GTEST_SKIP() << "no element can be deleted among " << newest.size() << why_none;
  }
  const std::string deleted = survey.element_name(*chosen);
  RecordProperty("deleted", deleted);
  std::cout << line << " deleted " << deleted << " (newest " << looked_at << " of " << newest.size()
            << " elements looked at)\n";
  ASSERT_EQ(refusal_of(*chosen), std::nullopt) << deleted;
  ASSERT_NE(std::find(report->applied.begin(), report->applied.end(), delete_label(*chosen)),
            report->applied.end());

  auto out = RvtFile::open_bytes(Bytes(report->bytes));
  ASSERT_TRUE(out.has_value()) << out.error().display();
  // The element's records lay in streams the commit rewrote; every other
  // stream is byte-identical.
  for (const std::string& name : survey.streams_of(*chosen))
    EXPECT_NE(std::find(report->streams.begin(), report->streams.end(), name),
              report->streams.end())
        << name;
  EXPECT_FALSE(first_unexpected_stream(file->compound(), out->compound(),
                                       rewritten_entries(*out, report->streams, true)));
  // The table lists one id fewer, the others in their order.
  auto out_elements = read_element_table(*out);
  ASSERT_TRUE(out_elements.has_value()) << out_elements.error().display();
  std::vector<std::int64_t> expected = table->ids;
  std::erase(expected, static_cast<std::int64_t>(*chosen));
  EXPECT_EQ(out_elements->ids.size() + 1, table->ids.size());
  EXPECT_EQ(out_elements->ids, expected);
  EXPECT_EQ(element_table_greatest_id(*out_elements), element_table_greatest_id(*table));
  // Every rewritten stream reads back whole and holds the records it held,
  // in their runs and order, but the element's three.
  const auto runs = read_partitions(*out, report->streams, width);
  EXPECT_EQ(count_id(runs, *chosen), 0u);
  std::size_t before_count = 0;
  for (const std::string& name : report->streams) {
    std::vector<RunIds> before = survey.runs().at(name);
    for (RunIds& run : before)
      before_count += static_cast<std::size_t>(std::erase(run.ids, *chosen));
    EXPECT_EQ(runs.at(name), before) << name;
  }
  EXPECT_EQ(before_count, 3u);
}

// A delete on an open file searches only the segments its record locations
// list as holding a deleted id's bytes; the same delete on the bytes alone
// searches every record. Both must find the same dependants: the newest
// elements that others refer to, deleted with their references cleared, and
// a few that nothing refers to, commit to the same bytes with the same
// refusals on both paths. The new element table built early, while the
// partitions are searched (as for a large table), is the one built in its
// turn: for deletes that take nothing with them (the table built early is
// used) and for those whose cascade grows (it is not).
TEST_P(DeleteCommitCorpus, ADeleteOnTheOpenFileWritesWhatAWholeSearchWrites) {
  if (auto skip = skip_in_this_run(GetParam())) GTEST_SKIP() << *skip;
  const Bytes input = writeback_testing::read_file(GetParam());
  auto file = RvtFile::open_bytes(Bytes(input));
  ASSERT_TRUE(file.has_value()) << file.error().display();
  auto classes = quelmar::class_table(*file);
  ASSERT_TRUE(classes.has_value()) << classes.error().display();
  const unsigned width = element_id_width(**classes);
  auto table = read_element_table(*file);
  ASSERT_TRUE(table.has_value()) << table.error().display();
  const DeleteSurvey survey(*file, **classes, width, table->ids);

  std::vector<std::int64_t> newest = table->ids;
  std::sort(newest.rbegin(), newest.rend());
  constexpr int kEach = 3;
  int referred = 0, free = 0;
  std::vector<std::uint64_t> chosen, free_ids;
  for (std::int64_t listed : newest) {
    if (referred == kEach && free == kEach) break;
    if (listed <= 0) continue;
    const auto id = static_cast<std::uint64_t>(listed);
    const auto why = survey.predicted_refusal(id, nullptr, 1);
    int& count = why ? referred : free;
    if (why && !why->starts_with("remaining dependencies: ")) continue;
    if (count == kEach) continue;
    ++count;
    chosen.push_back(id);
    if (!why) free_ids.push_back(id);
  }
  if (chosen.empty()) GTEST_SKIP() << "no element to delete";
  const auto delete_edits = [](const std::vector<std::uint64_t>& ids) {
    std::vector<RecordEdit> out;
    for (std::uint64_t id : ids)
      for (RecordEdit& e : element_delete_edits(id)) out.push_back(std::move(e));
    return out;
  };
  const auto same_commit = [](const RvtResult<CommitReport>& a, const RvtResult<CommitReport>& b) {
    ASSERT_EQ(a.has_value(), b.has_value());
    if (!b) {
      EXPECT_EQ(a.error().display(), b.error().display());
      return;
    }
    EXPECT_EQ(a->applied, b->applied);
    EXPECT_EQ(a->rejected, b->rejected);
    EXPECT_EQ(a->streams, b->streams);
    EXPECT_TRUE(a->bytes == b->bytes);
  };
  auto on_open_file = commit_record_edits(*file, {.edits = delete_edits(chosen)});
  auto on_bytes = commit_record_edits(Bytes(input), {.edits = delete_edits(chosen)});
  same_commit(on_open_file, on_bytes);
  // Record locations handed over without the index of which segments
  // mention which ids must not narrow the search for what refers to the
  // deleted elements.
  if (auto located = find_record_locations(*file, commit_id_width(*file))) {
    located->mentions.clear();
    located->mentions_indexed = false;
    SCOPED_TRACE("locations without the mention index");
    same_commit(commit_record_edits(
                    *file, {.edits = delete_edits(chosen),
                            .record_locations =
                                std::make_shared<const RecordLocations>(std::move(*located))}),
                on_bytes);
  }
  struct Case {
    const char* name;
    const std::vector<std::uint64_t>& ids;
  };
  for (const Case& c : {Case{"the referred to and the free elements", chosen},
                        Case{"the free elements alone", free_ids}}) {
    if (c.ids.empty()) continue;
    SCOPED_TRACE(std::string("table built early: ") + c.name);
    auto in_turn = commit_detail::commit_record_edits_with(
        *file, {.edits = delete_edits(c.ids)},
        commit_detail::CommitOptions{.early_table_rewrite_bytes = std::size_t(-1)});
    auto early = commit_detail::commit_record_edits_with(
        *file, {.edits = delete_edits(c.ids)},
        commit_detail::CommitOptions{.early_table_rewrite_bytes = 0});
    same_commit(early, in_turn);
  }
  if (!on_bytes) return;
  std::cout << GetParam().filename().string() << ": " << referred << " referred to and " << free
            << " free elements deleted alike, " << on_bytes->applied.size() << " applied\n";
}

INSTANTIATE_TEST_SUITE_P(Files, DeleteCommitCorpus, ::testing::ValuesIn(corpus::corpus_paths()),
                         [](const auto& info) {
                           std::string name =
                               std::to_string(info.index) + "_" + info.param.filename().string();
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace quelmar
