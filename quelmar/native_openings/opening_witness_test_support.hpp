#pragma once

// Witness revision pairs made by our own writers from a real Revit 2023
// project. No Revit 2023 file with a door or window exists to take a real
// pair from, so the pairs are built the way Revit saves one: the project's
// partition laid out again (the host wall alone in the last element frame),
// and an after revision that appends or compacts a partition holding the
// wall's, a new opening's and its symbol's records, with the element table
// extended by the two new ids and the directory streams rewritten. The
// opening's records are copies of another wall's, so the furthest a plan
// gets is the record check of the opening itself; every earlier proof runs
// on these pairs exactly as on a real one.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/cfb/compound_file_writer.hpp"
#include "quelmar/container/bch_parity.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_openings/hosted_opening.hpp"
#include "quelmar/native_openings/native_record_map.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/test_support.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/raw_record_copies.hpp"
#include "quelmar/writeback/element_table_rewrite.hpp"

namespace quelmar::witness_testing {

using Bytes = std::vector<std::uint8_t>;
using partitions_testing::FrameSpec;

// Revit 2023 projects with straight walls, smallest first.
inline constexpr const char* kWitnessProjects[] = {
    "2023_unwrapElement.rvt", "2023_Revit_2023-7ce73910.rvt", "2023_Revit_2023.rvt",
    "2023_BeamsCols.rvt", "2023_02-03_OfficeLayout.rvt"};

// A real Revit 2023 project read once: its one partition's records, its
// walls and the ids the witness gives the new opening and symbol.
struct Project {
  std::string name;
  Bytes bytes;
  std::string partition;
  std::uint32_t number = 0;
  Bytes header;  // the partition payload's first 28 bytes
  RawRecordMap records;
  std::shared_ptr<const ClassTable> classes;
  std::vector<std::int64_t> walls;  // with records of all three kinds
  std::int64_t opening = 0;         // the next free id
  std::shared_ptr<const ElementTable> table;
};

inline Project read_project(const char* name) {
  Project out;
  out.name = name;
  out.bytes = corpus::read_file_bytes(corpus::corpus_file(name));
  auto file = RvtFile::open_bytes(out.bytes);
  EXPECT_TRUE(file.has_value());
  if (!file) return out;
  out.partition = *file->first_partition_stream();
  out.number = static_cast<std::uint32_t>(std::stoul(out.partition.substr(11)));
  auto payload = file->read_payload(out.partition);
  EXPECT_TRUE(payload.has_value());
  out.header.assign(payload->begin(), payload->begin() + 28);
  out.classes = *class_table(*file);
  auto table = read_element_table(*file);
  EXPECT_TRUE(table.has_value());
  out.table = std::make_shared<const ElementTable>(std::move(*table));
  std::unordered_set<std::int64_t> ids(out.table->ids.begin(), out.table->ids.end());
  for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
    ScanOptions options;
    options.frame_kind = kind;
    options.unreadable = UnreadableFrame::Fail;
    CompactReplayContext context{4, ids, out.records};
    auto scanned = scan_partitions_with<Found>(
        *file, out.partition, 4,
        [&](const RunView& run) { return collect_compact_replay_records(context, run); }, options);
    EXPECT_FALSE(scanned.is_error());
  }
  for (const auto& [key, body] : out.records) {
    if (key.first != kPlainFrameKind) continue;
    const auto tag = static_cast<std::uint16_t>(body[0] | body[1] << 8);
    const OverrideLengths none;
    const DecodedRecord header = decode_record(*out.classes, none, body, 2, tag, kElementRootIndex);
    const auto element = out.records.find({kElementFrameKind, key.second});
    if (record_category_id(header) != kWallsCategory || element == out.records.end() ||
        !out.records.contains({kGraphicsFrameKind, key.second}))
      continue;
    // Wall instances, not wall types (which share the category).
    const Bytes& element_body = element->second;
    const auto element_tag = static_cast<std::uint16_t>(element_body[0] | element_body[1] << 8);
    for (const std::uint16_t t : out.classes->ancestry(element_tag))
      if (out.classes->class_def(t)->name == "VWall") {
        out.walls.push_back(key.second);
        break;
      }
  }
  out.opening = *next_free_element_id(*out.table);
  return out;
}

// The first of them with two walls.
inline const Project& project() {
  static const Project p = [] {
    for (const char* name : kWitnessProjects) {
      Project out = read_project(name);
      if (out.walls.size() >= 2) return out;
    }
    return Project{};
  }();
  return p;
}

// The records of one frame kind whose ids `keep` takes, as one run.
inline Bytes run_of(const RawRecordMap& records, std::uint32_t kind,
                    const std::function<bool(std::int64_t)>& keep) {
  Bytes out;
  for (const auto& [key, body] : records)
    if (key.first == kind && keep(key.second))
      append_record(out, static_cast<std::uint64_t>(key.second), body, 4, kind == kPlainFrameKind);
  append_end_record(out, 4, kind == kPlainFrameKind);
  return out;
}

inline FrameSpec frame(std::uint32_t kind, Bytes inflated) {
  FrameSpec f;
  f.kind = kind;
  f.inflated = std::move(inflated);
  return f;
}

// A partition stream of those frames behind the project's own header,
// stored in checksum blocks.
inline Bytes partition_stream(const std::vector<FrameSpec>& frames) {
  Bytes payload = project().header;
  partitions_testing::BuiltPartition built;
  built.payload = payload;
  for (const FrameSpec& f : frames) partitions_testing::append_frame(built, f);
  auto blocks = encode_checksum_blocks(built.payload);
  EXPECT_TRUE(blocks.has_value());
  return blocks ? std::move(*blocks) : Bytes{};
}

// The project's bytes with streams replaced, added or (nullopt) removed.
inline Bytes with_streams(const Bytes& bytes,
                          const std::map<std::string, std::optional<Bytes>>& changes) {
  auto source = cfb::CompoundFile::open(SharedBytes(bytes));
  EXPECT_TRUE(source.has_value());
  auto writer = cfb::CompoundFileWriter::from_existing(*source);
  for (const auto& [path, stream] : changes) {
    if (stream) {
      EXPECT_TRUE(writer.write_stream(path, *stream).has_value()) << path;
    } else {
      EXPECT_TRUE(writer.remove(path).has_value()) << path;
    }
  }
  auto out = writer.finish();
  EXPECT_TRUE(out.has_value());
  return out ? std::move(*out) : Bytes{};
}

inline Bytes stream_of(const Bytes& bytes, std::string_view path) {
  auto file = RvtFile::open_bytes(bytes);
  EXPECT_TRUE(file.has_value());
  auto stream = file->read_stream(path, 1u << 30);
  EXPECT_TRUE(stream.has_value()) << path;
  return stream ? std::move(*stream) : Bytes{};
}

// The stored stream with its last byte changed: a rewrite of a stream
// compared byte for byte.
inline Bytes touched(Bytes stream) {
  stream.back() ^= 0x5A;
  return stream;
}

// The element table with the two new ids appended after the wall's entry.
inline Bytes table_with_new_ids(std::int64_t wall, std::int64_t opening) {
  const AppendedElement appended[] = {{wall, opening}, {wall, opening + 1}};
  DirectoryIds slots;
  slots[opening] = DirectorySlot{-1, false};
  slots[opening + 1] = DirectorySlot{-1, false};
  auto stream = rewrite_element_table(*project().table, {}, appended, slots);
  EXPECT_TRUE(stream.has_value()) << (stream ? "" : stream.error().display());
  return stream ? std::move(*stream) : Bytes{};
}

// The header record of `id` with its category set: a copied wall header
// standing for a door's or window's.
inline Bytes header_in_category(std::int64_t id, std::int64_t category) {
  const Bytes& body = project().records.at({kPlainFrameKind, id});
  const OverrideLengths none;
  const auto tag = static_cast<std::uint16_t>(body[0] | body[1] << 8);
  DecodedRecord record = decode_record(*project().classes, none, body, 2, tag, kElementRootIndex);
  ArchiveValue* category_field = record.objects[0].object.field("m_categroryId");
  auto* identifier = category_field->get_if<av::Obj>();
  auto* inner = identifier->field("m_id")->get_if<av::Obj>();
  ArchiveValue* value = inner->field("m_id64") ? inner->field("m_id64") : inner->field("m_id");
  value->get_if<av::Int>()->value = category;
  auto again = encode_record_body(*project().classes, none, record);
  EXPECT_TRUE(again.has_value());
  return again ? std::move(*again) : Bytes{};
}

// One witness pair as the cases change it: the frames of the after
// revision's partitions and its other streams.
struct Witness {
  std::int64_t wall = 0;
  std::int64_t donor = 0;  // the wall whose records stand for the new ones
  std::int64_t opening = 0;
  // The new records (wall, opening, symbol) by key, copied from the donor.
  RawRecordMap added;
  std::vector<FrameSpec> rewritten;  // appended save: the latest partition again
  std::vector<FrameSpec> partition;  // the new partition
  std::string partition_name;
  std::map<std::string, std::optional<Bytes>> streams;  // every other change
};

inline RawRecordMap added_records(std::int64_t wall, std::int64_t donor, std::int64_t opening,
                                  bool rewrite_wall) {
  RawRecordMap added;
  const RawRecordMap& all = project().records;
  for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
    const Bytes& body = all.at({kind, donor});
    if (rewrite_wall) added[{kind, wall}] = body;
    added[{kind, opening}] = body;
    added[{kind, opening + 1}] = body;
  }
  return added;
}

// Directory streams rewritten and the element table extended.
inline std::map<std::string, std::optional<Bytes>> directory_rewrite(const Bytes& before,
                                                                     std::int64_t wall,
                                                                     std::int64_t opening) {
  std::map<std::string, std::optional<Bytes>> out;
  for (const char* path :
       {"Contents", "Global/DocumentIncrementTable", "Global/History", "Global/Latest"})
    out[path] = touched(stream_of(before, path));
  out["Global/ElemTable"] = table_with_new_ids(wall, opening);
  return out;
}

// The before revision of an appended save: the project with its partition
// laid out as Revit leaves the latest one, the host wall's element record
// alone in the last element frame.
inline Bytes appended_before(std::int64_t wall) {
  const RawRecordMap& all = project().records;
  const auto any = [](std::int64_t) { return true; };
  const auto others = [wall](std::int64_t id) { return id != wall; };
  const auto only = [wall](std::int64_t id) { return id == wall; };
  const std::vector<FrameSpec> frames = {
      frame(kPlainFrameKind, run_of(all, kPlainFrameKind, any)),
      frame(kElementFrameKind, run_of(all, kElementFrameKind, others)),
      frame(kElementFrameKind, run_of(all, kElementFrameKind, only)),
      frame(kGraphicsFrameKind, run_of(all, kGraphicsFrameKind, any))};
  return with_streams(project().bytes, {{project().partition, partition_stream(frames)}});
}

inline Witness appended_witness(const Bytes& before, std::int64_t wall, std::int64_t donor) {
  const RawRecordMap& all = project().records;
  Witness w;
  w.wall = wall;
  w.donor = donor;
  w.opening = project().opening;
  w.added = added_records(wall, donor, w.opening, true);
  const auto others = [wall](std::int64_t id) { return id != wall; };
  w.rewritten = {frame(kPlainFrameKind, run_of(all, kPlainFrameKind, others)),
                 frame(kElementFrameKind, run_of(all, kElementFrameKind, others)),
                 frame(kGraphicsFrameKind, run_of(all, kGraphicsFrameKind, others))};
  const auto every = [](std::int64_t) { return true; };
  for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind})
    w.partition.push_back(frame(kind, run_of(w.added, kind, every)));
  w.partition_name = "Partitions/" + std::to_string(project().number + 1);
  w.streams = directory_rewrite(before, wall, w.opening);
  return w;
}

// A compacted save: the partition replaced by the next one, holding every
// record and the new ones.
inline Witness compacted_witness(const Bytes& before, std::int64_t wall, std::int64_t donor) {
  Witness w;
  w.wall = wall;
  w.donor = donor;
  w.opening = project().opening;
  w.added = added_records(wall, donor, w.opening, false);
  RawRecordMap every = project().records;
  for (const auto& [key, body] : w.added) every[key] = body;
  const auto any = [](std::int64_t) { return true; };
  for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind})
    w.partition.push_back(frame(kind, run_of(every, kind, any)));
  w.partition_name = "Partitions/" + std::to_string(project().number + 1);
  w.streams = directory_rewrite(before, wall, w.opening);
  w.streams[project().partition] = std::nullopt;
  return w;
}

inline Bytes after_bytes(const Bytes& before, const Witness& w) {
  std::map<std::string, std::optional<Bytes>> changes = w.streams;
  if (!w.rewritten.empty()) changes[project().partition] = partition_stream(w.rewritten);
  changes[w.partition_name] = partition_stream(w.partition);
  return with_streams(before, changes);
}

}  // namespace quelmar::witness_testing
