/*
 * Fetches an element's stored records and lists the element ids that a record body refers to. The
 * first step uses the file's record locations and live copies to pick one current record per frame
 * kind; the second decodes a body completely and walks its objects for element ids. Both prefer an
 * error to a partial answer, since a caller that compares or carries over references would
 * otherwise act on an incomplete set.
 */
#include "quelmar/journal/stored_element_records.hpp"

#include <utility>

#include <fmt/format.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/element_index/live_copies.hpp"
#include "quelmar/element_index/located_record.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar {
namespace {

struct ReferenceWalk {
  const ClassTable& table;
  std::uint16_t element_id_tag;
  std::set<std::int64_t>& found;
  bool shapeless = false;  // an element-id object without an identifier

  void walk(const Object& obj) {
    // An element id ends the descent here: its number is taken as a whole and its inner fields are
    // not walked. Zero and negative numbers are not collected, but they do not count as shapeless
    // either.
    if (table.derives_from(obj.tag, element_id_tag)) {
      const av::Int* id = element_id_number(obj);
      if (!id) shapeless = true;
      if (id && id->value > 0) found.insert(id->value);
      return;
    }
    for (const ObjectField& f : obj.fields) walk(f.value);
  }

  void walk(const ArchiveValue& value) {
    if (const auto* list = value.get_if<av::List>()) {
      for (const ArchiveValue& item : list->items) walk(item);
    } else if (const auto* obj = value.get_if<av::Obj>()) {
      walk(*obj);
    }
  }
};

}  // namespace

// Handles two layouts: `m_id` holding the number itself, or `m_id` holding an object that has it
// as `m_id64` or `m_id`, tried in that order. The result points into the given object, so it must
// not outlive it; null means neither layout fits.
av::Int* element_id_number(Object& element_id) {
  ArchiveValue* id = element_id.field("m_id");
  if (!id) return nullptr;
  if (auto* number = id->get_if<av::Int>()) return number;
  auto* inner = id->get_if<av::Obj>();
  if (!inner) return nullptr;
  for (const char* name : {"m_id64", "m_id"})
    if (ArchiveValue* v = inner->field(name))
      if (auto* number = v->get_if<av::Int>()) return number;
  return nullptr;
}

// The result has an entry only for the kinds that have a current record, so an element with none
// gives an empty map and not an error. Callers must test for a kind before using it.
RvtResult<StoredElementRecords> stored_element_records(const RvtFile& file, std::int64_t id) {
  auto locations = record_locations(file);
  if (!locations) return fail(locations.error());
  auto copies = live_copies(file);
  if (!copies) return fail(copies.error());
  StoredElementRecords out;
  for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
    const RecordLocation* taken = nullptr;
    for (const RecordLocation& at : (*locations)->find(static_cast<std::uint64_t>(id), kind)) {
      const std::string& stream = (*locations)->streams[at.stream].name;
      // Copies that are not current are skipped. If two locations still pass, there is no ground
      // to choose between them, so the element is refused.
      if (!(*copies)->takes(at.id, kind, stream)) continue;
      if (taken)
        return fail(RvtError::refused(fmt::format(
            "element {} is stored in more than one partition and its current copy is not settled",
            id)));
      taken = &at;
    }
    if (!taken) continue;
    const std::string& stream = (*locations)->streams[taken->stream].name;
    // Only the record's own frames are read: a large project's partition
    // is longer than the readers' limit for a whole stream.
    auto body = located_record_body(file, **locations, *taken);
    if (!body) return fail(body.error());
    out.emplace(kind, StoredRecord{stream, std::move(*body)});
  }
  return out;
}

RvtResult<std::set<std::int64_t>> referenced_ids_of_body(const ClassTable& table,
                                                         std::span<const std::uint8_t> body,
                                                         std::int64_t id) {
  const auto incomplete = [id] {
    return fail(
        RvtError::malformed(fmt::format("record of element {} does not decode completely", id)));
  };
  // Has to come before the decode, which reads the first two bytes of the body.
  if (body.size() < kMinRecordBodyBytes) return incomplete();
  const DecodedRecord record =
      decode_record(table, {}, body, 2, load_u16le(body.data()), kElementRootIndex);
  // Bytes left over count as a failure too: if decoding stops at 118 of 120 bytes, the rest could
  // hold references that the walk would miss.
  if (!record.complete() || record.end != body.size()) return incomplete();
  std::set<std::int64_t> found;
  const auto element_id = table.tag_of("ElementId");
  if (!element_id) return found;  // a schema without element ids refers to none
  // `id` is used only in the error texts, so a record that refers to its own element has that id
  // in the result as well.
  ReferenceWalk walk{table, *element_id, found};
  for (const ObjectEntry& entry : record.objects) walk.walk(entry.object);
  if (walk.shapeless)
    return fail(RvtError::not_supported(
        fmt::format("record of element {} holds an element id of an unknown shape", id)));
  return found;
}

}  // namespace quelmar
