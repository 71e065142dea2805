// Runs every decoded-record accessor, probe and field reader over records
// decoded from arbitrary bytes. The first input byte chooses the form:
//   0: an archive body against a fixture class table holding the classes
//      and fields the accessors look for (cells, boxes, transforms, lines);
//   1: a real record, chosen and then changed by the input (xor edits at
//      chosen offsets), against its own file's class table;
//   2: the raw input as a record list for the splitter, and as the fields
//      of a fixture object for the field probe.
// Every position an accessor hands back must lie inside the record's lists
// whenever it comes with an object; anything else traps.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "quelmar/access/field_operations.hpp"
#include "quelmar/access/field_readers.hpp"
#include "quelmar/access/length_format.hpp"
#include "quelmar/access/record_accessors.hpp"
#include "quelmar/access/record_probes.hpp"
#include "quelmar/access/record_splitter.hpp"
#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/archive_corpus_support.hpp"
#include "quelmar/archive/archive_test_support.hpp"

namespace {

using namespace quelmar;
using namespace quelmar::testing;

// The tag of Elem is kept beside the table because split_and_probe reads bare fields, with no
// class tag in the input to name their class.
struct Fixture {
  ClassTable table;
  std::uint16_t elem = 0;
};

// Inner classes are added first, since add returns the tag that later fields refer to: XYZ before
// BBox, BBox before Elem. Class and field names are looked up as strings by the probes and
// accessors below, so a renamed one would no longer be reached.
Fixture fixture() {
  TableBuilder b;
  Fixture f;
  const auto xyz =
      b.add("XYZ", {field("x", type_word(7)), field("y", type_word(7)), field("z", type_word(7))});
  const auto bbox = b.add("BBox", {field("m_minmax", type_word(14, 0, 1), 2, xyz)});
  const auto identifier = b.add("Identifier", {field("m_id", type_word(4))});
  const auto element_id = b.add("ElementId", {field("m_id", type_word(14), {}, identifier)});
  const auto trf = b.add(
      "Trf", {field("m_3x3", type_word(14, 0, 5), {}, xyz), field("m_or", type_word(14), {}, xyz)});
  f.elem = b.add("Elem",
                 {field("m_id", type_word(4)), field("m_famId", type_word(4)),
                  field("m_categroryId", type_word(14), {}, element_id),
                  field("m_pBBox", type_word(0, 1), {}, bbox), field("m_cellList", type_word(0, 1)),
                  field("m_origin", type_word(7, 0, 5)), field("m_dirVec", type_word(7, 0, 5)),
                  field("m_endParams", type_word(7, 0, 5)), field("m_detail", type_word(1)),
                  field("m_ownerDBViewId", type_word(4)), field("m_parts", type_word(0, 1, 5))});
  b.add("CellList", {field("m_cells", type_word(0, 1, 5)), field("m_more", type_word(0, 4, 5))});
  b.add("ElementGroupMembership", {field("m_groupId", type_word(11))});
  b.add("GComponentRef", {field("m_instanceInfo", type_word(0, 1, 5))});
  b.add("InstanceInfo", {field("m_Trf", type_word(14), {}, trf)});
  b.add("WallCutoutGStep", {field("m_paramId", type_word(4)), field("m_value", type_word(7))});
  b.add("CurveElem", {field("m_detail", type_word(1)), field("m_famId", type_word(4)),
                      field("m_ownerDBViewId", type_word(4))});
  f.table = b.build();
  return f;
}

// Owns a copy of one record's bytes. The table is an index and not a pointer, because the vector
// of tables still grows while records are loaded.
struct RealRecord {
  std::size_t table = 0;
  std::vector<std::uint8_t> body;
};

struct State {
  // The leading :: is needed because the member of the same name hides the function here.
  Fixture fixture = ::fixture();
  std::vector<ClassTable> tables;
  std::vector<RealRecord> records;
};

// Null until LLVMFuzzerInitialize runs, then kept for the life of the process. Inputs edit copies,
// so one input does not affect the next.
State* state = nullptr;

void load_real_records() {
  // One file with 4-byte ids and one with 8-byte ids.
  for (const char* name : {"2023_Revit_2023.rvt", "2026_GM_Blank-751563f4.rfa"}) {
    auto loaded = load_corpus_records(corpus::corpus_file(name), 8 << 20);
    // A file that does not load is skipped. If neither loads, there are no records and form 1 does
    // nothing.
    if (!loaded) continue;
    // Taken before the table is pushed at the end of this pass, so it is the index the table will
    // get, even if an earlier file was skipped.
    const std::size_t t = state->tables.size();
    for (const auto& run : loaded->runs)
      for (const auto& span : run.records) {
        // The cap covers both files together. The break leaves only the inner loop, but each later
        // run meets the same test at its first record.
        if (state->records.size() >= 40000) break;
        // The bytes are copied because the payload goes away with `loaded` at the end of this
        // pass.
        const auto* p = run.payload.data() + span.offset;
        state->records.push_back({t, std::vector<std::uint8_t>(p, p + span.len)});
      }
    state->tables.push_back(std::move(loaded->table));
  }
}

// Traps instead of using assert, so the check also holds in builds with NDEBUG and the fuzzer
// reports the input as a crash.
void require(bool condition) {
  if (!condition) __builtin_trap();
}

// Results are dropped on purpose: the readers only have to cope with whatever was decoded. Each is
// called on every field by that field's own name, so it also meets values of types it does not
// expect.
void read_fields(const Object& object) {
  (void)horizontal_line_endpoints(object);
  (void)length_format_of_units(object);
  (void)LinearDimensionFormat::from_format_options(object, true);
  // The transform is written into a copy because the record is const and is still read afterwards.
  Object copy = object;
  (void)write_instance_transform(copy, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {1, 2, 3});
  for (const ObjectField& f : object.fields) {
    const std::string& name = f.name_text();
    (void)positive_field_element_id(object, name);
    (void)nonnegative_int_field(object, name);
    (void)object_type_id_suffix(object, name, "autodesk.spec.aec:");
    (void)roof_level_offset(f.value);
    if (const auto* list = f.value.get_if<av::List>()) {
      // Removal also works on a copy. The id comes from the list's own first item, so there is an
      // entry to match.
      ListItems items = list->items;
      if (!items.empty())
        if (const auto id = element_id_of_value(items.front()))
          remove_element_id_values(items, *id);
    }
    // Objects held by value are walked in turn; objects behind pointers are separate entries of
    // the record and are visited by run_accessors.
    if (const auto* nested = f.value.get_if<av::Obj>()) read_fields(*nested);
  }
}

void run_accessors(const ClassTable& table, const DecodedRecord& rec, std::int64_t id) {
  // The position is checked only when an object came with it; an empty result or a null object
  // passes.
  const auto check = [&](const std::optional<PointedObject>& p) {
    if (p && p->object) require(p->position < rec.objects.size());
  };
  (void)project_owned_root(rec, id);
  (void)record_category_id(rec);
  // Big real records hold thousands of objects; the first ones show every
  // shape an accessor can meet at a fraction of the cost.
  const std::uint64_t objects = std::min<std::uint64_t>(rec.objects.size(), 64);
  // Runs one step beyond the last object to be read. With 3 objects, 0 to 2 are read and step 3
  // asks for position 3, past the end. With 100, 0 to 63 are read and step 64 asks for position
  // 100. The break must come before the indexing below.
  for (std::uint64_t position = 0; position <= objects; ++position) {
    if (position == objects) {
      check(single_field_pointer_target(rec, rec.objects.size(), "m_cells"));  // past the end
      break;
    }
    const Object& object = rec.objects[position].object;
    for (const ObjectField& f : object.fields) {
      check(single_field_pointer_target(rec, position, f.name_text()));
      (void)field_pointer_entries(rec, position, f.name_text());
    }
    read_fields(object);
  }
  for (const char* name : {"ElementGroupMembership", "XYZ", "CellList"})
    check(unique_cell_of_class(rec, table, name));
  for (const Object* step : wall_cutout_steps(rec, table)) require(step != nullptr);
  (void)component_ref_instance_infos(rec, table);
}

// Wraps the body as record 7 followed by an end record, then finds it again by scanning, so the
// probes get a span as they would from a longer payload. Writing and scanning must use the same
// width.
void run_probes(const ClassTable& table, std::span<const std::uint8_t> body, unsigned width) {
  static const OverrideLengths kNoOverrides;
  // The class tag takes the first two bytes, so a shorter body has no class to decode.
  if (body.size() < 2) return;
  std::vector<std::uint8_t> payload;
  append_record(payload, 7, body, width, false);
  append_end_record(payload, width, false);
  const RecordPayload rp{table, kNoOverrides, payload};
  // Must hold the id given to append_record above, or the record would not be among the wanted
  // ones.
  const std::set<std::uint64_t> wanted{7}, none;
  for (const RecordSpan& span : scan_tagged_records(payload, width)) {
    const auto selected = select_geometry_span(wanted, none, wanted, none, payload, span);
    if (!selected) continue;
    (void)probe_category_and_box(rp, span);
    (void)probe_group_membership(rp, span);
    const auto tag = selected->class_tag;
    // Null when the tag is not in the table, which arbitrary bytes easily cause; a fixed class
    // name then stands in.
    const ClassDef* def = table.class_def(tag);
    (void)decode_candidate_record(rp, {span, tag, def ? def->name : std::string("CurveElem")});
    (void)decode_candidate_record(rp, {span, tag, "CurveElem"});
    (void)decode_span_exact(table, span, payload);
    const DecodedRecord rec = decode_element_record(table, kNoOverrides, payload, span);
    run_accessors(table, rec, 7);
    // Skips the two-byte class tag, so the cursor starts at the first field.
    ArchiveCursor cursor{table, kNoOverrides, payload, span.offset + 2};
    (void)probe_field_value(cursor, tag, "m_cellList");
  }
}

// Tries both settings of the splitter's flag and requires each body to be a view lying wholly
// inside the input.
void split_and_probe(std::span<const std::uint8_t> input) {
  for (const bool extra : {false, true})
    if (const auto records = split_element_records(input, extra))
      for (const SplitRecord& r : *records)
        require(r.body.data() >= input.data() &&
                r.body.data() + r.body.size() <= input.data() + input.size());
  static const OverrideLengths kNoOverrides;
  // Starts at 0, as this input has no class tag. The reads after the probe go on from wherever it
  // left the cursor, and the last asks for the full input length, more than remains once the
  // cursor has moved.
  ArchiveCursor cursor{state->fixture.table, kNoOverrides, input, 0};
  (void)probe_field_value(cursor, state->fixture.elem, "m_ownerDBViewId");
  (void)cursor.read_u16();
  (void)cursor.read_u32();
  (void)cursor.take(input.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The state must exist before the records are loaded, since the loader appends to it.
  state = new State();
  load_real_records();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input has no byte to choose the form with.
  if (size < 1) return 0;
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: run_probes(state->fixture.table, input, 4); break;
    case 1: {
      if (state->records.empty() || input.size() < 3) break;
      // Three bytes form a little-endian number, reduced to a valid index: bytes 1, 2, 0 give 513,
      // which with 500 records picks number 13.
      const std::size_t pick = (input[0] | input[1] << 8 | input[2] << 16) % state->records.size();
      const RealRecord& real = state->records[pick];
      std::vector<std::uint8_t> body = real.body;
      // Each edit takes three bytes, a two-byte offset and an xor value, and an incomplete one at
      // the end is ignored: 8 input bytes give one edit and leave two over. The test for an empty
      // body guards the modulo against zero.
      for (std::size_t i = 3; i + 2 < input.size() && !body.empty(); i += 3) {
        const std::size_t at = (input[i] | input[i + 1] << 8) % body.size();
        body[at] ^= input[i + 2];
      }
      run_probes(state->tables[real.table], body, 8);
      break;
    }
    default: split_and_probe(input); break;
  }
  return 0;
}
