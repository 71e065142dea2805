/*
 * Builds objects field by field from the class table and turns them into archive bytes. The id,
 * `GInfo` and embedded-object helpers all end in `build_schema_object`, which matches named values
 * against the fields of a class and its bases. Finished objects go to `encode_verified_archive`,
 * whose shorter overloads lead to the last one, where the root tag, the objects and an already
 * encoded tail are joined and decoded again. `encode_objects` makes that tail, so one result can
 * serve several archives. Failures come back as results; only an empty object list trips a check.
 */
#include "quelmar/direct_shape/schema_objects.hpp"

#include <optional>
#include <string>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/archive/value_text.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/partitions/partition_scan.hpp"

namespace quelmar {
namespace {

RvtError missing_class(std::string_view name) {
  return RvtError::malformed(fmt::format("missing DirectShape schema class {}", name));
}

// Ancestry lists come from the table's cache; only a table without one
// (a hand-built table) computes them.
std::vector<std::uint16_t> ancestry_of(const ClassTable& table, std::uint16_t tag) {
  if (const std::optional<ClassLineage> lineage = table.lineage_of(tag))
    return {lineage->ancestry.begin(), lineage->ancestry.end()};
  return table.ancestry(tag);
}

// A plain field (no list, no pointer) whose type is a class of the table:
// the archive stores that class's object inline.
bool embeds_object(const FieldDef& field) {
  // The low 8 bits are the code, the next 4 the kind and the next 4 the container. With a class
  // reference set, 0x000E passes (code 14, the rest 0), while 0x010E fails on its kind and 0x100E
  // on its container.
  const std::uint32_t code = field.type_code & 0xFF;
  const std::uint32_t kind = (field.type_code >> 8) & 0xF;
  const std::uint32_t container = (field.type_code >> 12) & 0xF;
  return field.class_ref.has_value() && kind == 0 && container == 0 && code >= 14;
}

}  // namespace

RvtResult<DirectShapeSchema> direct_shape_schema(const ClassTable& table, unsigned id_width) {
  const unsigned table_width = element_id_width(table);
  // Both overloads come through this comparison, so a schema they return has a width that its
  // table agrees with.
  if (table_width != id_width)
    return fail(RvtError::malformed(
        fmt::format("element id width of the release ({} bytes) differs from its class table "
                    "({} bytes)",
                    id_width, table_width)));
  return DirectShapeSchema{&table, id_width};
}

RvtResult<DirectShapeSchema> direct_shape_schema(const RvtFile& file, const ClassTable& table) {
  return direct_shape_schema(table, commit_id_width(file));
}

// Walks the ancestry and, for each declared field, moves the value of that name into the object.
// The match has to be exact both ways: a field without a value fails inside the loop, a value
// without a field fails after it.
RvtResult<Object> build_schema_object(const ClassTable& table, std::uint16_t tag,
                                      FieldValues values) {
  // Writers give a few dozen names at most: a search from the back finds
  // the later of two equal names, and a taken mark catches leftovers.
  std::vector<bool> taken(values.size(), false);
  Object out;
  out.tag = tag;
  for (const std::uint16_t class_tag : ancestry_of(table, tag)) {
    // A tag below `kFirstClassTag` is not looked up at all and is refused like a tag without a
    // definition.
    const ClassDef* def = class_tag >= kFirstClassTag ? table.class_def(class_tag) : nullptr;
    if (!def) return fail(RvtError::malformed("missing schema base"));
    for (const FieldDef& field : def->fields) {
      const std::string& name = field.name_text();
      std::size_t found = values.size();
      for (std::size_t i = values.size(); i-- > 0;)
        if (values[i].first == name) {
          found = i;
          break;
        }
      // A taken value has already been moved out, so a second field of the same name in the
      // ancestry is refused rather than filled with an emptied value.
      if (found == values.size() || taken[found])
        return fail(RvtError::malformed(
            fmt::format("unsupported DirectShape schema field {}.{}", def->name, name)));
      // Marks each entry of the name, not just the one used. Given `m_tag` 1 and then `m_tag` 2,
      // the object gets 2, and the replaced 1 must not be counted as a leftover below.
      for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i].first == name) taken[i] = true;
      out.fields.push_back({field.name, std::move(values[found].second)});
    }
  }
  for (const bool t : taken)
    if (!t) return fail(RvtError::malformed("different DirectShape class layout"));
  return out;
}

RvtResult<Object> build_embedded_object(const ClassTable& table, std::string_view class_name,
                                        std::string_view field_name, FieldValues values) {
  const auto tag = table.tag_of(class_name);
  if (!tag) return fail(missing_class(class_name));
  // Only the first field of the name counts, root base first, as the
  // archive reads the object.
  const FieldDef* first = nullptr;
  for (const std::uint16_t class_tag : ancestry_of(table, *tag)) {
    const ClassDef* def = table.class_def(class_tag);
    // A class without a definition is passed over here, whereas `build_schema_object` refuses it
    // for the object being built.
    for (std::size_t i = 0; def && !first && i < def->fields.size(); ++i)
      if (def->fields[i].name_text() == field_name) first = &def->fields[i];
    if (first) break;
  }
  // The search is not resumed after a match that embeds nothing: a plain field in a base hides an
  // embedding field of the same name in a derived class. This test also guarantees that
  // `class_ref` is set before it is dereferenced below.
  if (!first || !embeds_object(*first))
    return fail(RvtError::malformed(fmt::format("missing embedded {}.{}", class_name, field_name)));
  return build_schema_object(table, *first->class_ref, std::move(values));
}

RvtResult<Object> element_id_object(const DirectShapeSchema& schema, std::int64_t id) {
  // If the table's inner class declares the other name, the builder refuses it as an unsupported
  // field, so a wrong width cannot pass unnoticed here.
  const std::string_view inner = schema.id_width == 8 ? "m_id64" : "m_id";
  FieldValues identifier;
  identifier.emplace_back(inner, av::Int{id});
  auto identifier_object =
      build_embedded_object(schema.classes(), "ElementId", "m_id", std::move(identifier));
  if (!identifier_object) return fail(identifier_object.error());
  const auto tag = schema.classes().tag_of("ElementId");
  if (!tag) return fail(missing_class("ElementId"));
  FieldValues outer;
  outer.emplace_back("m_id", std::move(*identifier_object));
  return build_schema_object(schema.classes(), *tag, std::move(outer));
}

RvtResult<ArchiveValue> element_id_value(const DirectShapeSchema& schema, std::int64_t id) {
  auto object = element_id_object(schema, id);
  if (!object) return fail(object.error());
  return ArchiveValue(std::move(*object));
}

// Gives exactly four values, so a table whose `GInfo` has one field more or fewer makes the
// builder refuse.
RvtResult<Object> ginfo_object(const DirectShapeSchema& schema, std::int64_t graphics_tag,
                               std::int64_t flags) {
  const auto tag = schema.classes().tag_of("GInfo");
  if (!tag) return fail(missing_class("GInfo"));
  auto category = element_id_value(schema, -1);
  if (!category) return fail(category.error());
  FieldValues values;
  values.emplace_back("m_tag", av::Int{graphics_tag});
  values.emplace_back("m_controlCommand", av::Int{0});
  values.emplace_back("m_categoryId", std::move(*category));
  values.emplace_back("m_flags", av::Int{flags});
  return build_schema_object(schema.classes(), *tag, std::move(values));
}

bool class_has_field(const ClassTable& table, std::string_view class_name,
                     std::string_view field_name) {
  const auto tag = table.tag_of(class_name);
  if (!tag) return false;
  for (const std::uint16_t class_tag : ancestry_of(table, *tag))
    if (const ClassDef* def = table.class_def(class_tag))
      for (const FieldDef& field : def->fields)
        if (field.name_text() == field_name) return true;
  return false;
}

RvtResult<std::uint16_t> class_tag_in(const ClassTable& table, std::string_view class_name) {
  const auto tag = table.tag_of(class_name);
  if (!tag) return fail(missing_class(class_name));
  return *tag;
}

RvtResult<ArchiveValue> class_pointer(const ClassTable& table, std::string_view class_name,
                                      std::uint32_t index) {
  const auto tag = class_tag_in(table, class_name);
  if (!tag) return fail(tag.error());
  return ArchiveValue(av::Ptr{index, *tag});
}

RvtResult<std::vector<std::uint8_t>> encode_verified_archive(const ClassTable& table,
                                                             std::span<const Object> objects) {
  // The empty `EncodedObjects` selects the overload that does the work; it adds no bytes and a
  // count of 0.
  return encode_verified_archive(table, objects, EncodedObjects{});
}

RvtResult<EncodedObjects> encode_objects(const ClassTable& table,
                                         std::span<const ArchiveValue> values) {
  // Checked for all values before any work starts, because the workers dereference `get_if`
  // without testing it. A value that is no object is thus reported ahead of any encoding failure.
  for (const ArchiveValue& value : values)
    if (!value.get_if<av::Obj>())
      return fail(RvtError::malformed("DirectShape topology is not an object"));
  // One part per object (a mesh's topologies are few and large); the pool
  // splits them as it likes, the parts are joined in order.
  std::vector<std::vector<std::uint8_t>> parts(values.size());
  // Each index has its own slot here and in `parts`, so workers never write to the same element
  // and need no lock.
  std::vector<std::optional<std::string>> refusals(values.size());
  const OverrideLengths none;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, values.size()),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t k = range.begin(); k != range.end(); ++k) {
                        EncodeContext context{table, none, parts[k]};
                        if (auto done = encode_object(context, *values[k].get_if<av::Obj>()); !done)
                          refusals[k] = std::move(done.error());
                      }
                    });
  EncodedObjects out;
  std::size_t size = 0;
  // Going through the slots in index order makes the outcome independent of timing: if objects 2
  // and 5 both fail, the refusal of 2 is returned, whichever finished first.
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (refusals[k]) return fail(RvtError::malformed(std::move(*refusals[k])));
    size += parts[k].size();
  }
  out.bytes.reserve(size);
  for (const auto& part : parts) out.bytes.insert(out.bytes.end(), part.begin(), part.end());
  out.count = values.size();
  return out;
}

RvtResult<std::vector<std::uint8_t>> encode_verified_archive(const ClassTable& table,
                                                             std::span<const Object> objects,
                                                             std::span<const ArchiveValue> tail) {
  // The tail is encoded first, so its refusal wins over one from `objects`.
  auto encoded = encode_objects(table, tail);
  if (!encoded) return fail(encoded.error());
  return encode_verified_archive(table, objects, *encoded);
}

RvtResult<std::vector<std::uint8_t>> encode_verified_archive(const ClassTable& table,
                                                             std::span<const Object> objects,
                                                             const EncodedObjects& tail) {
  QUELMAR_CHECK(!objects.empty(), "an archive holds at least its root object");
  const OverrideLengths none;
  std::vector<std::uint8_t> out;
  const std::uint16_t root_tag = objects.front().tag;
  // Low byte first: a tag of 0x0123 is written as 23 01. Only the root's tag is written here, and
  // the decoding below is given it again as an argument.
  out.push_back(static_cast<std::uint8_t>(root_tag));
  out.push_back(static_cast<std::uint8_t>(root_tag >> 8));
  EncodeContext context{table, none, out};
  for (const Object& object : objects)
    if (auto done = encode_object(context, object); !done)
      return fail(RvtError::malformed(std::move(done.error())));
  out.insert(out.end(), tail.bytes.begin(), tail.bytes.end());
  // The walk proves the bytes read back as these objects (their count, the
  // end, no error); their values are the ones just encoded, so none is kept.
  const DecodedRecord back =
      decode_record_layout(table, out, 2, root_tag, kElementRootIndex, ObjectValues::None);
  // A clean decode is not enough: it must also end at the last byte and yield the right number of
  // objects, for example 5 for 3 objects and a tail of 2. The tail's count comes from its maker,
  // so it has to match its bytes. When only the end, the count or the blob stop is wrong, the
  // message says None.
  if (back.error || back.stopped_at_blob || back.end != out.size() ||
      back.objects.size() != objects.size() + tail.count)
    return fail(RvtError::malformed(
        fmt::format("DirectShape archive verification failed: {}",
                    back.error ? "Some(" + to_debug_text(*back.error) + ")" : "None")));
  return out;
}

}  // namespace quelmar
