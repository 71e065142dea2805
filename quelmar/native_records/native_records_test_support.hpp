/*
 * Builds the inputs of the record reader tests from the inside out. A schema supplies class tags,
 * objects start as neutral values with chosen fields replaced, a body joins a root with the
 * objects it owns, and a run frames the bodies with ids and an end record. Pointers between
 * objects are plain positions, so the order of the objects passed to a body must agree with the
 * numbers given to `owns`. The id width of a run must match the one the reader is told.
 */
#pragma once

// Fixtures of the native record readers: a small class table holding the
// classes they read, objects built field by field along the class layout
// (unset fields get a neutral value), record bodies encoded with the
// archive encoder and runs of tagged records as partition frames hold them.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/partitions/record_framing.hpp"

namespace quelmar::testing {

// The value an unset field gets: false, 0, empty text or list, a null
// pointer, or an embedded object of neutral values.
inline ArchiveValue neutral_value(const ClassTable& table, const FieldDef& fd);

// Collects the fields of each class in the ancestry, in that order, so a "BasicWall", which has no
// fields of its own, still gets those of "VWall". The tag must exist in the table, because the
// lineage is dereferenced unchecked. Embedded objects recurse through neutral_value, so a class
// must not embed itself.
inline Object neutral_object(const ClassTable& table, std::uint16_t tag) {
  Object o;
  o.tag = tag;
  const std::optional<ClassLineage> lineage = table.lineage_of(tag);
  for (const std::uint16_t d : lineage->ancestry)
    for (const FieldDef& fd : table.class_def(d)->fields)
      o.fields.push_back({fd.name, neutral_value(table, fd)});
  return o;
}

inline ArchiveValue neutral_value(const ClassTable& table, const FieldDef& fd) {
  // The type word is split into three parts: 0x5007 gives code 7, pointer 0 and container 5.
  const unsigned code = fd.type_code & 0xFF;
  const unsigned pointer = (fd.type_code >> 8) & 0xF;
  const unsigned container = (fd.type_code >> 12) & 0xF;
  // The container is tested first, so a list of pointers such as "m_witnesses" becomes an empty
  // list and not a null pointer.
  if (container != 0) return av::List{};
  if (pointer == 3) return av::Ref{0};
  if (pointer != 0) return av::Null{};
  switch (code) {
    case 1: return av::Bool{false};
    case 6: return av::F32{0};
    case 7: return av::F64{0};
    case 8: return av::Str{""};
    // An embedded object cannot be left out: "Face" gets a whole "GInfo" whose "m_tag" is 0. The
    // field has to name its class, since class_ref is dereferenced unchecked.
    case 14: return neutral_object(table, *fd.class_ref);
    default: return av::Int{0};
  }
}

// An object of class `tag` with the given fields set (names must exist).
inline Object make_object(const ClassTable& table, std::uint16_t tag,
                          std::initializer_list<std::pair<std::string, ArchiveValue>> values) {
  // Starting from neutral values gives every field something to encode, so a test names only the
  // fields it cares about.
  Object o = neutral_object(table, tag);
  for (const auto& [name, value] : values) {
    // A misspelled name would otherwise leave the neutral value in place unnoticed; here it fails
    // the test. The loop does not stop at the first match, so fields of the same name in several
    // ancestors would all be set.
    bool set = false;
    for (ObjectField& f : o.fields)
      if (f.name_text() == name) f.value = value, set = true;
    EXPECT_TRUE(set) << "no field " << name;
  }
  return o;
}

inline ArchiveValue f64_list(std::initializer_list<double> numbers) {
  av::List list;
  for (double n : numbers) list.items.push_back(av::F64{n});
  return list;
}

// Owned objects are written after the root in the order they are numbered:
// the root is index 2, `objects[k]` index 2 + k.
inline av::Ptr owns(std::uint32_t k, std::uint16_t tag) { return av::Ptr{2 + k, tag}; }

// Expects the root first and at least one object. An object that fails to encode is reported and
// left out, which shifts those after it.
inline Bytes record_body(const ClassTable& table, const std::vector<Object>& objects) {
  Bytes body;
  // Only the root's tag is written here, in two bytes; an owned object's class is given by the
  // pointer that owns it.
  put(body, objects.front().tag, 2);
  static const OverrideLengths kNone;
  for (const Object& o : objects) {
    auto bytes = encode_object_to_vec(table, kNone, o);
    EXPECT_TRUE(bytes) << bytes.error();
    if (bytes) body.insert(body.end(), bytes->begin(), bytes->end());
  }
  return body;
}

// `id` goes into the record's frame and is separate from any "m_id" inside the body, so a test
// that sets both should keep them equal.
struct FixtureRecord {
  std::uint64_t id = 0;
  Bytes body;
};

// Tagged records (valid check words) closed by the end record.
inline Bytes tagged_run(const std::vector<FixtureRecord>& records, unsigned id_width = 4) {
  Bytes run;
  for (const FixtureRecord& r : records) append_record(run, r.id, r.body, id_width, false);
  append_end_record(run, id_width, false);
  return run;
}

// Differs from tagged_run only in the last argument given to the two append calls.
inline Bytes plain_run(const std::vector<FixtureRecord>& records, unsigned id_width = 4) {
  Bytes run;
  for (const FixtureRecord& r : records) append_record(run, r.id, r.body, id_width, true);
  append_end_record(run, id_width, true);
  return run;
}

inline constexpr std::uint32_t kIdType = type_word(4);  // element ids as plain i32
inline constexpr std::uint32_t kOwned = type_word(0, 1);
// A list of doubles, the kind f64_list fills; left unset it is empty.
inline constexpr std::uint32_t kNumbers = type_word(7, 0, 5);

// The classes the native readers of this module look at, each with the
// fields they read.
struct NativeSchema {
  ClassTable table;
  // Class tags, each 0 until native_schema assigns it.
  std::uint16_t plane = 0, level = 0, ginfo = 0, face = 0, grid = 0, grid_attributes = 0,
                datum_plane_rec = 0, id_pair = 0, extent = 0, font = 0, font_elem = 0,
                units_inner = 0, units = 0, view_plan = 0, text_attr = 0, dimension_style = 0,
                linear_dim = 0, gline = 0, curve_driver = 0, curve_elem = 0, sketch_plane = 0,
                gstyle = 0, gstyle_elem = 0, fill_pattern = 0, fill_pattern_elem = 0, pen_table = 0,
                pen_table_elem = 0, vwall = 0, basic_wall = 0, ginstance_base = 0, ginstance = 0,
                gnode = 0, instance_info = 0, symbol_graphics = 0, reference = 0, dim_witness = 0;
};

// A class has to be added before another one embeds it or derives from it, because the later call
// passes its tag: "GInfo" comes before "Face", "IdExtentPair" before "ExtentElem", "VWall" before
// "BasicWall".
inline NativeSchema native_schema() {
  TableBuilder b;
  NativeSchema s;
  // Puts the three fields shared by element classes ahead of the class's own, so "Level" has five
  // fields: these three, then "m_ownerElemId" and "m_pSurface".
  const auto element = [](std::vector<FieldDef> own) {
    std::vector<FieldDef> f{field("m_id", kIdType), field("m_famId", kIdType),
                            field("m_ownerDBViewId", kIdType)};
    for (FieldDef& d : own) f.push_back(std::move(d));
    return f;
  };
  s.plane = b.add("Plane", {field("m_origin", kNumbers), field("m_xVec", kNumbers)});
  s.level = b.add("Level", element({field("m_ownerElemId", kIdType), field("m_pSurface", kOwned)}));
  s.ginfo = b.add("GInfo", {field("m_tag", type_word(4))});
  s.face = b.add("Face", {field("m_GInfo", type_word(14), {}, s.ginfo)});
  s.grid = b.add("Grid", element({field("m_text", type_word(8)), field("m_attrId", kIdType),
                                  field("m_pSurface", kOwned), field("m_pFace", kOwned),
                                  field("m_plain", type_word(1))}));
  s.grid_attributes = b.add("GridAttributes", element({field("m_familyTagId", kIdType),
                                                       field("m_bubbleAtEnd1", type_word(1)),
                                                       field("m_bubbleAtEnd2", type_word(1))}));
  s.datum_plane_rec = b.add("DatumPlaneRec", {field("m_endBubbleOverrides", type_word(11))});
  // `second` is an owning pointer, so the target is written as a separate object after the root
  // and not inside the pair.
  s.id_pair = b.add("IdExtentPair", {field("first", kIdType), field("second", kOwned)});
  s.extent =
      b.add("ExtentElem", element({field("m_dbViewId", kIdType),
                                   field("m_idExtents", type_word(14, 0, 5), {}, s.id_pair)}));
  s.font = b.add("Font", {field("m_size", type_word(7))});
  s.font_elem = b.add("FontElem", element({field("m_pFont", kOwned)}));
  s.units_inner = b.add("Units", {field("m_decimalSymbol", type_word(4)),
                                  field("m_formatOptionsMap", type_word(4, 0, 5))});
  s.units = b.add("UnitsElem", element({field("m_units", type_word(14), {}, s.units_inner)}));
  s.view_plan =
      b.add("DBViewPlan",
            element({field("m_planViewType", type_word(4)), field("m_isTemplate", type_word(1)),
                     field("m_genElemId", kIdType), field("m_viewName", type_word(8)),
                     field("m_fixedSketchPlaneId", kIdType)}));
  s.text_attr = b.add("LineAndTextAttr", {field("m_fontId", kIdType)});
  s.dimension_style = b.add("DimensionStyle", element({field("m_dimensionStyleType", type_word(4)),
                                                       field("m_linearDimType", type_word(4)),
                                                       field("m_pLineAndTextAttr", kOwned)}));
  s.reference = b.add("Reference", {field("m_elemId", kIdType)});
  s.dim_witness = b.add("DimWitness", {field("m_geomRef", type_word(14), {}, s.reference)});
  s.linear_dim =
      b.add("LinearDimString",
            element({field("m_refs", type_word(4, 0, 5)),
                     field("m_refPnts", type_word(13, 0, 5), {}, {}, field("item", kNumbers)),
                     field("m_styleSymbolId", kIdType), field("m_witnesses", type_word(0, 1, 5)),
                     field("m_pDimLine", kOwned)}));
  s.gline = b.add("GLine", {field("m_origin", kNumbers), field("m_dirVec", kNumbers),
                            field("m_endParams", kNumbers)});
  s.curve_driver = b.add("CurveDriver", {field("m_pCrv", kOwned)});
  s.curve_elem =
      b.add("CurveElem",
            element({field("m_detail", type_word(1)), field("m_sketchPlaneId", kIdType),
                     field("m_pCurveDriver", kOwned), field("m_assocLevelId", kIdType),
                     field("m_moribund", type_word(1)), field("m_areaSeparation", type_word(1))}));
  s.sketch_plane = b.add("SketchPlane", element({field("m_planeNumber", type_word(7))}));
  s.gstyle =
      b.add("GStyle", {field("m_color", type_word(11)), field("m_penNumber", type_word(11))});
  s.gstyle_elem = b.add(
      "GStyleElem", element({field("m_categoryId", kIdType), field("m_gstyleType", type_word(4)),
                             field("m_ownerId", kIdType), field("m_pGStyle", kOwned)}));
  s.fill_pattern = b.add("FillPattern", {field("m_gridsArr", type_word(4, 0, 5))});
  s.fill_pattern_elem = b.add("FillPatternElem", element({field("m_pFillPattern", kOwned)}));
  s.pen_table = b.add("PenWidthTable", {field("m_draftPenInfo", kNumbers)});
  s.pen_table_elem = b.add("PenWidthTableElem", element({field("m_pPenWidthTable", kOwned)}));
  s.vwall = b.add("VWall", element({field("m_wallLength", type_word(7))}));
  // No fields of its own: everything it holds comes from "VWall", so a test can tell inherited
  // fields from declared ones.
  s.basic_wall = b.add("BasicWall", {}, s.vwall);
  s.ginstance_base = b.add("GInstance", {field("m_instanceInfo", kOwned)});
  s.ginstance = b.add("GInstanceOfSymbol", {}, s.ginstance_base);
  s.gnode = b.add("GNode", {field("m_instanceInfo", kOwned)});
  s.instance_info = b.add("InstanceInfo", {field("m_symbolId", kIdType), field("m_Trf", kNumbers)});
  s.symbol_graphics = b.add("SymbolGraphics", element({field("m_subNodes", kOwned)}));
  // Taken after the last add, so the table holds every class whose tag was stored above.
  s.table = b.build();
  return s;
}

}  // namespace quelmar::testing
