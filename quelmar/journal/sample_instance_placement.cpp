#include "quelmar/journal/sample_instance_placement.hpp"

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "quelmar/base/refusable.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"
#include "quelmar/journal/carried_instance_geometry.hpp"
#include "quelmar/journal/stored_element_records.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_number.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/element_references.hpp"
#include "quelmar/writeback/id_renewal.hpp"
#include "quelmar/writeback/new_record.hpp"
#include "quelmar/writeback/record_patch.hpp"

namespace quelmar {
namespace {

constexpr const char* kSchemaStream = "Formats/Latest";

// Record kind of an edit (record_edit.hpp) for each frame kind.
std::uint8_t record_kind_of(std::uint32_t frame_kind) {
  return static_cast<std::uint8_t>(frame_kind - kPlainFrameKind);
}

RvtResult<void> same_schema(const RvtFile& sample, const RvtFile& project) {
  auto theirs = sample.read_stream_payload(kSchemaStream, sample.limits().max_stream_bytes);
  if (!theirs) return fail(theirs.error());
  auto ours = project.read_stream_payload(kSchemaStream, project.limits().max_stream_bytes);
  if (!ours) return fail(ours.error());
  // The records are carried byte for byte: their class tags must mean the
  // same classes with the same fields in both files.
  if (*theirs != *ours)
    return fail(RvtError::not_supported(
        fmt::format("the sample's schema differs from this project's ({})", kSchemaStream)));
  return {};
}

std::string class_of(const ClassTable& table, const StoredElementRecords& records) {
  const auto element = records.find(kElementFrameKind);
  if (element == records.end()) return "element";
  std::string name = root_class_name(table, element->second.body);
  return name.empty() ? std::string("element") : name;
}

// The project's id for each element the sample's records refer to, checked
// as the header says; the first reference that cannot be made one refuses.
RvtResult<std::map<std::int64_t, std::int64_t>> map_references(
    const ClassTable& table, const RvtFile& sample, const RvtFile& project,
    const std::set<std::int64_t>& referenced, const std::map<std::int64_t, std::int64_t>& id_map) {
  std::map<std::int64_t, std::int64_t> out;
  for (const std::int64_t id : referenced) {
    auto theirs = stored_element_records(sample, id);
    if (!theirs) return fail(theirs.error());
    const std::string name = class_of(table, *theirs);
    if (const auto mapped = id_map.find(id); mapped != id_map.end()) {
      auto ours = stored_element_records(project, mapped->second);
      if (!ours) return fail(ours.error());
      if (!ours->contains(kElementFrameKind) || class_of(table, *ours) != name)
        return fail(RvtError::refused(
            fmt::format("sample element {} ({}) is mapped to {}, which is no {} of this project",
                        id, name, mapped->second, name)));
      out.emplace(id, mapped->second);
      continue;
    }
    auto ours = stored_element_records(project, id);
    if (!ours) return fail(ours.error());
    if (ours->empty())
      return fail(RvtError::refused(
          fmt::format("sample element {} ({}) has no counterpart in this project", id, name)));
    // Partitions differ between files; the records must not.
    bool same = ours->size() == theirs->size();
    for (const auto& [kind, record] : *theirs) {
      const auto mine = ours->find(kind);
      same = same && mine != ours->end() && mine->second.body == record.body;
    }
    if (!same)
      return fail(RvtError::refused(fmt::format(
          "sample element {} ({}) differs from this project's element {}", id, name, id)));
    out.emplace(id, id);
  }
  return out;
}

// Every element-id object naming a key of `map` names its value instead
// (each object once, so that a chain of ids is not followed).
struct IdRemap {
  const ClassTable& table;
  std::uint16_t element_id_tag;
  const std::map<std::int64_t, std::int64_t>& map;
  bool changed = false;

  void object(Object& obj) {
    if (table.derives_from(obj.tag, element_id_tag)) {
      av::Int* id = element_id_number(obj);
      if (!id) return;
      if (const auto to = map.find(id->value); to != map.end() && to->second != id->value) {
        id->value = to->second;
        changed = true;
      }
      return;
    }
    for (ObjectField& f : obj.fields) value(f.value);
  }

  void value(ArchiveValue& v) {
    if (auto* list = v.get_if<av::List>()) {
      for (ArchiveValue& item : list->items) value(item);
    } else if (auto* obj = v.get_if<av::Obj>()) {
      object(*obj);
    }
  }
};

// The record edit that makes a sample record one of this project: the
// scratch copy's id renewed as the new id, then the references mapped.
RecordEditFn carry_over_edit(std::int64_t copy_id, std::int64_t new_id,
                             std::map<std::int64_t, std::int64_t> references) {
  return [copy_id, new_id, references = std::move(references)](
             const ClassTable& table, DecodedRecord& record) -> NumbersOrRefusal {
    std::vector<std::uint64_t> changed;
    if (copy_id != new_id) {
      auto renewed = renew_ids_in_copied_objects(table, record.objects, copy_id, new_id);
      if (!renewed) return renewed;
      changed = std::move(*renewed);
    }
    const auto element_id = table.tag_of("ElementId");
    if (!element_id) return changed;
    for (std::uint64_t p = 0; p < record.objects.size(); ++p) {
      IdRemap remap{table, *element_id, references};
      remap.object(record.objects[p].object);
      if (remap.changed && std::find(changed.begin(), changed.end(), p) == changed.end())
        changed.push_back(p);
    }
    // An id the record keeps as a plain number rather than an element-id
    // object would stay the sample's: refused, as a reference that could
    // not be mapped.
    for (const auto& [from, to] : references)
      for (const ObjectEntry& entry : record.objects)
        for (const ObjectField& f : entry.object.fields)
          if (contains_int(f.value, from))
            return std::unexpected(fmt::format(
                "sample element {} is named where its id cannot be mapped to {}", from, to));
    std::sort(changed.begin(), changed.end());
    return changed;
  };
}

struct Anchor {
  std::string stream;
  std::int64_t id = 0;
};

// The element the new records are written after, and whose table entry the
// new one copies: the lowest listed element with records of all three kinds
// in one partition whose table entry names no owner (a free instance's
// entry names none; a type's names its family, a level its own parent), so
// that the new instance is not entered as owned by something. The sample's
// partition is taken when this project has it; otherwise the newest
// partition (the greatest number), where a save puts what it changed.
RvtResult<Anchor> anchor_in(const RvtFile& project, const std::string& sample_stream) {
  auto locations = record_locations(project);
  if (!locations) return fail(locations.error());
  auto copies = live_copies(project);
  if (!copies) return fail(copies.error());
  auto table = shared_element_table(project);
  if (!table) return fail(table.error());
  std::unordered_set<std::int64_t> ownerless;
  for (const ElementTableEntry& entry : (*table)->entries())
    if (entry.id > 0 && entry.id == entry.id_again && entry.slot == -1) ownerless.insert(entry.id);
  // Stream index → id → the kinds it holds there (bits 1, 2, 4).
  std::map<std::uint32_t, std::map<std::uint64_t, unsigned>> kinds;
  for (const RecordLocation& at : (*locations)->records) {
    if (!ownerless.contains(static_cast<std::int64_t>(at.id))) continue;
    const std::string& name = (*locations)->streams[at.stream].name;
    if (!(*copies)->takes(at.id, at.frame_kind, name)) continue;
    if (at.frame_kind < kPlainFrameKind || at.frame_kind > kGraphicsFrameKind) continue;
    kinds[at.stream][at.id] |= 1u << (at.frame_kind - kPlainFrameKind);
  }
  std::optional<Anchor> best;
  std::int64_t best_number = -1;
  for (const auto& [stream, ids] : kinds) {
    const std::string& name = (*locations)->streams[stream].name;
    const auto full =
        std::find_if(ids.begin(), ids.end(), [](const auto& e) { return e.second == 7; });
    if (full == ids.end()) continue;
    Anchor here{name, static_cast<std::int64_t>(full->first)};
    if (name == sample_stream) return here;
    const std::int64_t number = partition_number_of(name).value_or(-1);
    if (!best || number > best_number) {
      best = std::move(here);
      best_number = number;
    }
  }
  if (!best)
    return fail(RvtError::not_supported("this project has no partition to hold the instance"));
  return std::move(*best);
}

RvtError not_read(std::string_view what) {
  return RvtError::verification_failed(fmt::format("placed instance does not read back: {}", what));
}

// The ids the bodies refer to, all kinds together, without `self`.
RvtResult<std::set<std::int64_t>> references_of(const ClassTable& table,
                                                const StoredElementRecords& records,
                                                std::int64_t self) {
  std::set<std::int64_t> out;
  for (const auto& [kind, record] : records) {
    auto found = referenced_ids_of_body(table, record.body, self);
    if (!found) return fail(found.error());
    out.insert(found->begin(), found->end());
  }
  out.erase(self);
  return out;
}

// What the scratch copy of the sample is, for the check of what was written.
struct CarriedCopy {
  std::int64_t id = 0;
  const ModelGeometry& geometry;
  const std::map<std::int64_t, std::int64_t>& references;
};

// The new file read again (the commit's read-back checked the streams it
// wrote): its records of the instance are the bodies written, they refer to
// elements the file holds and to no others than meant, its type and
// transform are the ones asked for, and the geometry extraction reads it as
// it read the copy in the sample.
RvtResult<FamilyInstanceReading> read_back(
    CommitReport& report, const ClassTable& table,
    const std::map<std::uint32_t, std::vector<std::uint8_t>>& bodies,
    const std::set<std::int64_t>& referenced, const FamilyInstanceReading& wanted,
    const CarriedCopy& copy) {
  const std::int64_t id = wanted.id;
  return read_back_placed_instance(
      report, id, [&](const RvtFile& written) -> RvtResult<FamilyInstanceReading> {
        auto records = stored_element_records(written, id);
        if (!records) return fail(records.error());
        if (records->size() != bodies.size())
          return fail(
              not_read(fmt::format("{} records instead of {}", records->size(), bodies.size())));
        for (const auto& [kind, body] : bodies) {
          const auto found = records->find(kind);
          if (found == records->end() || found->second.body != body)
            return fail(
                not_read(fmt::format("the record of kind {} is not the one written", kind)));
        }
        auto refers = references_of(table, *records, id);
        if (!refers) return fail(refers.error());
        if (*refers != referenced) return fail(not_read("the records refer to other elements"));
        for (const std::int64_t other : *refers) {
          auto held = stored_element_records(written, other);
          if (!held) return fail(held.error());
          if (!held->contains(kElementFrameKind))
            return fail(not_read(fmt::format("element {} it refers to is missing", other)));
        }
        auto placed = read_family_instance(written, id);
        if (!placed) return fail(placed.error());
        if (const std::string what = placement_difference(*placed, wanted); !what.empty())
          return fail(not_read(what));
        auto geometry = extract_file_geometry(written);
        if (!geometry) return fail(geometry.error());
        if (const std::string what = carried_instance_difference(
                copy.geometry, copy.id, geometry->model, id, copy.references);
            !what.empty())
          return fail(not_read(fmt::format("its {} is not the sample's", what)));
        return placed;
      });
}

}  // namespace

RvtResult<PlacedSampleInstance> place_instance_from_sample(
    const RvtFile& sample, const RvtFile& project, const SampleInstancePlacement& placement) {
  if (!std::isfinite(placement.offset[0]) || !std::isfinite(placement.offset[1]) ||
      !std::isfinite(placement.offset[2]) || !std::isfinite(placement.turn))
    return fail(RvtError::refused("placement is not finite"));
  if (auto schema = same_schema(sample, project); !schema) return fail(schema.error());
  auto classes = class_table(project);
  if (!classes) return fail(classes.error());
  const ClassTable& table = **classes;

  // The copy in a scratch copy of the sample: moved, turned and checked by
  // the writer every placement uses.
  auto scratch_placed =
      place_family_instance(sample, {placement.sample_instance, placement.offset, placement.turn});
  if (!scratch_placed) return fail(scratch_placed.error());
  const std::int64_t copy_id = scratch_placed->placed.id;
  auto scratch = RvtFile::open_bytes(std::move(scratch_placed->report.bytes));
  if (!scratch) return fail(scratch.error());
  auto records = stored_element_records(*scratch, copy_id);
  if (!records) return fail(records.error());
  if (!records->contains(kElementFrameKind))
    return fail(RvtError::verification_failed(
        fmt::format("the scratch copy {} has no element record", copy_id)));
  const std::string sample_stream = records->at(kElementFrameKind).stream;
  for (const auto& [kind, record] : *records)
    if (record.stream != sample_stream)
      return fail(RvtError::not_supported(
          fmt::format("the records of sample element {} lie in more than one partition",
                      placement.sample_instance)));

  auto referenced = references_of(table, *records, copy_id);
  if (!referenced) return fail(referenced.error());
  auto references = map_references(table, sample, project, *referenced, placement.id_map);
  if (!references) return fail(references.error());

  auto new_id = next_free_element_id(project);
  if (!new_id) return fail(new_id.error());
  // One pass renews the copy's id and another maps the references: an id
  // that is both a reference and the new id (or the copy's) would be
  // changed twice.
  for (const auto& [from, to] : *references)
    if (from == *new_id || to == copy_id)
      return fail(RvtError::not_supported(
          fmt::format("sample element {} and the new element {} share an id", from, *new_id)));
  auto anchor = anchor_in(project, sample_stream);
  if (!anchor) return fail(anchor.error());

  std::map<std::int64_t, std::int64_t> changing;
  for (const auto& [from, to] : *references)
    if (from != to) changing.emplace(from, to);
  const std::string label =
      fmt::format("place instance of sample element {} as {}", placement.sample_instance, *new_id);
  CommitRequest request;
  request.partition_name = anchor->stream;
  std::map<std::uint32_t, std::vector<std::uint8_t>> bodies;
  for (const auto& [kind, record] : *records) {
    RecordEdit carry;
    carry.label = label;
    carry.edit_fn = carry_over_edit(copy_id, *new_id, changing);
    carry.record_kind = record_kind_of(kind);
    const RecordSpan whole{static_cast<std::uint64_t>(copy_id), 0, record.body.size(), 0};
    auto body = apply_object_edits_to_record(table, record.body, whole, {&carry});
    if (!body) return fail(RvtError::not_supported(std::move(body.error())));
    add_new_record(request, static_cast<std::uint64_t>(*new_id), record_kind_of(kind),
                   static_cast<std::uint64_t>(anchor->id), label, *body);
    bodies.emplace(kind, std::move(*body));
  }

  auto scratch_geometry = extract_file_geometry(*scratch);
  if (!scratch_geometry) return fail(scratch_geometry.error());
  auto report = commit_record_edits(project, std::move(request));
  if (!report) return fail(report.error());
  if (!report->rejected.empty())
    return fail(RvtError::not_supported(report->rejected.front().second));
  if (report->applied.empty()) return fail(not_read("nothing written"));

  std::set<std::int64_t> written_references;
  for (const auto& [from, to] : *references) written_references.insert(to);
  FamilyInstanceReading wanted = scratch_placed->placed;
  if (const auto type = references->find(wanted.type_id); type != references->end())
    wanted.type_id = type->second;
  wanted.id = *new_id;
  auto placed = read_back(*report, table, bodies, written_references, wanted,
                          {copy_id, scratch_geometry->model, *references});
  if (!placed) return fail(placed.error());
  return PlacedSampleInstance{std::move(*report), std::move(*placed), std::move(*references)};
}

}  // namespace quelmar
