/*
 * Builds the objects of the element record and encodes them into one archive. The three overloads
 * differ in how the graphics arrive and end in the last one, which does the work: it sorts the
 * parameters, collects the shape's fields, then builds the cells and lists the objects in record
 * order. Pointers in the shape and the objects they refer to are added in the same order, so a new
 * pointer needs its object at the matching place. Optional fields are decided by asking the class
 * table, not by a release number. Errors are returned at the first failing step.
 */
#include "quelmar/direct_shape/element_record.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "quelmar/grep_mesh/direct_shape_app_data.hpp"

namespace quelmar {
namespace {

// A parameter kind in stored order; the kind's name completes the class
// and field names.
constexpr std::array<std::string_view, 4> kParamKinds = {"Double", "Int", "AString", "ElementId"};

// The variant index doubles as the index into `kParamKinds`, so the alternatives of `ParamValue`
// must stay in the order Double, Int, Text, Id. Reordering one side alone would file values under
// the wrong class.
std::size_t kind_of(const ParamValue& value) { return value.value.index(); }

// Converts one parameter value to its archive form, refusing what the stored type cannot hold. The
// visitor is instantiated per alternative, and the last branch takes whatever is neither Double,
// Int nor Text, which is the id.
RvtResult<ArchiveValue> stored_param_value(const DirectShapeSchema& schema,
                                           const ParamValue& value) {
  return std::visit(
      [&](const auto& v) -> RvtResult<ArchiveValue> {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, ParamValue::Double>) {
          if (!std::isfinite(v.value))
            return fail(RvtError::malformed("nonfinite DirectShape parameter"));
          return ArchiveValue(av::F64{v.value});
        } else if constexpr (std::is_same_v<V, ParamValue::Int>) {
          // The request holds integers wider than the stored field. -2147483648 and 2147483647
          // pass; 2147483648 is refused instead of wrapping to a negative number.
          if (v.value < std::numeric_limits<std::int32_t>::min() ||
              v.value > std::numeric_limits<std::int32_t>::max())
            return fail(
                RvtError::malformed("DirectShape integer parameter exceeds its native range"));
          return ArchiveValue(av::Int{v.value});
        } else if constexpr (std::is_same_v<V, ParamValue::Text>) {
          return ArchiveValue(av::Str{v.value});
        } else {
          // The range of an id depends on the file's id width, so the check is left to the schema
          // helper.
          return element_id_value(schema, v.value);
        }
      },
      value.value);
}

}  // namespace

// Prefix and id are joined without a separator of their own: element 5000 gives "dorvek-5000".
std::string plain_direct_shape_app_data(std::int64_t element_id) {
  return fmt::format("{}{}", kDirectShapeDataPrefix, element_id);
}

// For callers whose `graphics` already contains the topology objects: the empty `EncodedObjects`
// adds nothing after them.
RvtResult<std::vector<std::uint8_t>> build_direct_shape_record(const DirectShapeSchema& schema,
                                                               std::int64_t element_id,
                                                               const DirectShapeRequest& request,
                                                               std::vector<Object> graphics,
                                                               std::string app_data) {
  return build_direct_shape_record(schema, element_id, request, std::move(graphics),
                                   EncodedObjects{}, std::move(app_data));
}

RvtResult<std::vector<std::uint8_t>> build_direct_shape_record(
    const DirectShapeSchema& schema, std::int64_t element_id, const DirectShapeRequest& request,
    std::vector<Object> graphics, std::span<const ArchiveValue> topologies, std::string app_data) {
  // Encoding comes before the parameters are looked at, so if both are bad, the topology error is
  // the one returned.
  auto encoded = encode_objects(schema.classes(), topologies);
  if (!encoded) return fail(encoded.error());
  return build_direct_shape_record(schema, element_id, request, std::move(graphics), *encoded,
                                   std::move(app_data));
}

RvtResult<std::vector<std::uint8_t>> build_direct_shape_record(
    const DirectShapeSchema& schema, std::int64_t element_id, const DirectShapeRequest& request,
    std::vector<Object> graphics, const EncodedObjects& topologies, std::string app_data) {
  const ClassTable& table = schema.classes();
  // Pointers are sorted instead of the pairs: the request is const, and text values need not be
  // copied.
  std::vector<const std::pair<std::int64_t, ParamValue>*> parameters;
  parameters.reserve(request.parameters.size());
  for (const auto& p : request.parameters) parameters.push_back(&p);
  std::sort(parameters.begin(), parameters.end(),
            [](const auto* a, const auto* b) { return a->first < b->first; });
  // After sorting, equal ids are neighbours, so one pass finds them. Kinds are not compared: id -7
  // as an Int and again as a Text is a duplicate. This has to run before the values are split by
  // kind, where such a pair would end up in different sets.
  for (std::size_t i = 1; i < parameters.size(); ++i)
    if (parameters[i - 1]->first == parameters[i]->first)
      return fail(RvtError::malformed("duplicate DirectShape parameter"));

  FieldValues shape;
  std::vector<Object> parameter_sets;
  // One pass over the sorted parameters per kind. A kind in use gives the shape a pointer and the
  // record a set object; an unused kind gives a null pointer and no object.
  for (std::size_t kind = 0; kind < kParamKinds.size(); ++kind) {
    const std::string value_class = fmt::format("ParamValue{}", kParamKinds[kind]);
    const std::string set_class = fmt::format("ParamValueSet{}", kParamKinds[kind]);
    // `shape` keeps the field name as a view: the four names are literals.
    static constexpr std::array<std::string_view, 4> kSetFields = {
        "m_pParamValueSetDouble", "m_pParamValueSetInt", "m_pParamValueSetAString",
        "m_pParamValueSetElementId"};
    av::List set_items;
    // Looked up at the first value of the kind and kept for the others. A table without, say,
    // "ParamValueInt" is thus refused only when the request has an Int parameter.
    std::optional<std::uint16_t> value_tag;
    for (const auto* p : parameters) {
      // Skipping keeps the ascending order: Int parameters given as -3, -10, -4 are stored as -10,
      // -4, -3.
      if (kind_of(p->second) != kind) continue;
      auto value = stored_param_value(schema, p->second);
      if (!value) return fail(value.error());
      auto param_id = element_id_value(schema, p->first);
      if (!param_id) return fail(param_id.error());
      if (!value_tag) {
        auto tag = class_tag_in(table, value_class);
        if (!tag) return fail(tag.error());
        value_tag = *tag;
      }
      FieldValues entry;
      entry.emplace_back("m_paramId", std::move(*param_id));
      entry.emplace_back("m_value", std::move(*value));
      auto object = build_schema_object(table, *value_tag, std::move(entry));
      if (!object) return fail(object.error());
      set_items.items.emplace_back(std::move(*object));
    }
    // The set's class is not looked up on this path, so it may be absent from the table when the
    // kind is unused.
    if (set_items.items.empty()) {
      shape.emplace_back(kSetFields[kind], av::Null{});
      continue;
    }
    auto set_tag = class_tag_in(table, set_class);
    if (!set_tag) return fail(set_tag.error());
    // The pointer and its set object are added in the same turn of the loop, which keeps the two
    // sequences parallel.
    shape.emplace_back(kSetFields[kind], av::Ptr{kUnnumberedPointer, *set_tag});
    FieldValues set;
    set.emplace_back("m_paramSet", std::move(set_items));
    auto set_object = build_schema_object(table, *set_tag, std::move(set));
    if (!set_object) return fail(set_object.error());
    parameter_sets.push_back(std::move(*set_object));
  }

  for (const std::string_view field :
       {"m_geomSteps", "m_pGeomTable", "m_cellList", "m_oPlanViewGeometryData"})
    shape.emplace_back(field, av::Null{});
  // As in the header record, -1 stores "no element" for relations a new shape does not have.
  for (const std::string_view field :
       {"m_famId", "m_unplacedOwnerId", "m_ownerDBViewId", "m_createdPhaseId",
        "m_demolishedPhaseId", "m_designOptionId", "m_typeId"}) {
    auto none = element_id_value(schema, -1);
    if (!none) return fail(none.error());
    shape.emplace_back(field, std::move(*none));
  }
  for (const std::string_view field : {"m_locked", "m_moribund", "m_dummy"})
    shape.emplace_back(field, av::Bool{false});
  {
    FieldValues doc_access;
    doc_access.emplace_back("m_pDoc", av::Ref{1});
    // "m_docAccess" is declared by the base class "Element", so its type is looked up there, while
    // the value joins the shape's own field list.
    auto object = build_embedded_object(table, "Element", "m_docAccess", std::move(doc_access));
    if (!object) return fail(object.error());
    shape.emplace_back("m_docAccess", std::move(*object));
  }
  auto self = element_id_value(schema, element_id);
  if (!self) return fail(self.error());
  shape.emplace_back("m_id", std::move(*self));
  // A missing level is stored here as -1, because the field has to be present. The header record
  // leaves the level out of its list instead.
  auto level = element_id_value(schema, request.level.value_or(-1));
  if (!level) return fail(level.error());
  shape.emplace_back("m_assocLevelId", std::move(*level));
  shape.emplace_back("m_constrInfo", av::List{});
  // The cell's pointer comes before the data cell's, the same order in which the two objects are
  // added at the end.
  auto geometry_cell = class_pointer(table, "DirectShapeCell", kUnnumberedPointer);
  if (!geometry_cell) return fail(geometry_cell.error());
  shape.emplace_back("m_oGeometryData", std::move(*geometry_cell));
  auto shape_cell = class_pointer(table, "DirectShapeDataCell", kUnnumberedPointer);
  if (!shape_cell) return fail(shape_cell.error());
  shape.emplace_back("m_oShapeData", std::move(*shape_cell));

  // Fields that only some releases declare.
  if (class_has_field(table, "DirectShape", "m_options")) {
    FieldValues options;
    options.emplace_back("m_ReferencingOption", av::Int{0});
    options.emplace_back("m_RoomBoundingOption", av::Int{0});
    // This one field decides for six: with it the options have 2 + 1 + 5 = 8 fields, without it
    // just the first two.
    if (class_has_field(table, "DirectShapeOptions", "m_PresentationType")) {
      options.emplace_back("m_PresentationType", av::Int{0});
      for (const std::string_view flag : {"m_AllowsChangeTypeId", "m_AllowsCopy", "m_AllowsLock",
                                          "m_AllowsMove", "m_AllowsTagAlongCurve"})
        options.emplace_back(flag, av::Bool{true});
    }
    auto object = build_embedded_object(table, "DirectShape", "m_options", std::move(options));
    if (!object) return fail(object.error());
    shape.emplace_back("m_options", std::move(*object));
  }
  if (class_has_field(table, "DirectShape", "m_oRefsData"))
    shape.emplace_back("m_oRefsData", av::Null{});
  if (class_has_field(table, "DirectShape", "m_position")) {
    // Identity placement: three rows with 1.0 where row and column agree and 0.0 elsewhere, and an
    // origin of zeros. The shape's geometry is therefore not moved or turned by this field.
    av::List rows;
    for (int r = 0; r < 3; ++r) {
      av::List row;
      for (int c = 0; c < 3; ++c) row.items.emplace_back(av::F64{r == c ? 1.0 : 0.0});
      rows.items.emplace_back(std::move(row));
    }
    av::List origin;
    for (int c = 0; c < 3; ++c) origin.items.emplace_back(av::F64{0.0});
    FieldValues position;
    position.emplace_back("m_3x3", std::move(rows));
    position.emplace_back("m_or", std::move(origin));
    auto object = build_embedded_object(table, "DirectShape", "m_position", std::move(position));
    if (!object) return fail(object.error());
    shape.emplace_back("m_position", std::move(*object));
  }
  if (class_has_field(table, "DirectShape", "m_canCreatePartsStatus"))
    shape.emplace_back("m_canCreatePartsStatus", av::Int{0});

  auto shape_tag = class_tag_in(table, "DirectShape");
  if (!shape_tag) return fail(shape_tag.error());
  // The collected fields are matched with the class and its bases here. A field the builder does
  // not know, such as an added "Element.m_newFlag", is refused by name.
  auto shape_object = build_schema_object(table, *shape_tag, std::move(shape));
  if (!shape_object) return fail(shape_object.error());

  // The graphics root is the first object of the record reached through a
  // numbered pointer: every pointer before it is unnumbered.
  auto element_pointer = class_pointer(table, "GElement", 3);
  if (!element_pointer) return fail(element_pointer.error());
  FieldValues cell;
  cell.emplace_back("m_oGElement", std::move(*element_pointer));
  auto cell_tag = class_tag_in(table, "DirectShapeCell");
  if (!cell_tag) return fail(cell_tag.error());
  auto cell_object = build_schema_object(table, *cell_tag, std::move(cell));
  if (!cell_object) return fail(cell_object.error());

  auto category = element_id_value(schema, request.category);
  if (!category) return fail(category.error());
  FieldValues data;
  data.emplace_back("m_appDataGUID", av::Str{std::move(app_data)});
  data.emplace_back("m_appGUID", av::Str{std::string(kDirectShapeAppGuid)});
  // A name that is not valid UTF-8 makes the build fail; it is not repaired.
  data.emplace_back("m_name", av::Str{request.name});
  data.emplace_back("m_categoryId", std::move(*category));
  auto data_tag = class_tag_in(table, "DirectShapeDataCell");
  if (!data_tag) return fail(data_tag.error());
  auto data_object = build_schema_object(table, *data_tag, std::move(data));
  if (!data_object) return fail(data_object.error());

  std::vector<Object> objects;
  // Three stands for the shape, the cell and the data cell. The topologies are not counted, as
  // they are passed on already encoded.
  objects.reserve(3 + parameter_sets.size() + graphics.size());
  objects.push_back(std::move(*shape_object));
  // Sets go between the shape and its cells, as their pointers do in the shape's fields. Four sets
  // put the cell at position 5, the data cell at 6 and the first graphics object at 7.
  for (Object& set : parameter_sets) objects.push_back(std::move(set));
  objects.push_back(std::move(*cell_object));
  objects.push_back(std::move(*data_object));
  for (Object& object : graphics) objects.push_back(std::move(object));
  return encode_verified_archive(table, objects, topologies);
}

}  // namespace quelmar
