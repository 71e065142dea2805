// Decodes arbitrary bytes as element records and re-encodes what decodes.
// The first input byte chooses the form:
//   0: an archive body (class tag, objects) against a fixture class table
//      that uses every type code, container and pointer kind;
//   1: a partition run (tagged and plain records) against the class table of
//      a real file;
//   2: a real record, chosen and then changed by the input (xor edits at
//      chosen offsets), against its own file's class table.
// Each record is also decoded without its long byte lists and with compact
// number lists, which must change nothing else, and its element references
// are listed as a writer carrying it into another project lists them. A real
// file's table reads objects through its classes' field plans: a changed
// record is also read through the class definitions, by a copy of the table
// with a list of its own, which must give the same record. Read without
// values, a record must end, fail and point as it does read whole.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "quelmar/archive/archive_corpus_support.hpp"
#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/object_encoder.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/archive/wanted_fields.hpp"
#include "quelmar/journal/stored_element_records.hpp"

namespace {

using namespace quelmar;

struct RealRecord {
  std::size_t table = 0;
  std::vector<std::uint8_t> body;
};

struct State {
  testing::CoverageSchema fixture = testing::coverage_schema();
  std::vector<ClassTable> tables;
  std::vector<ClassTable> by_definitions;  // per table, a copy with a list of its own
  std::vector<unsigned> widths;
  std::vector<RealRecord> records;
};

State* state = nullptr;

void load_real_records() {
  // One file with 4-byte ids and one with 8-byte ids.
  for (const char* name : {"2023_Revit_2023.rvt", "2026_GM_Blank-751563f4.rfa"}) {
    auto loaded = testing::load_corpus_records(corpus::corpus_file(name), 8 << 20);
    if (!loaded) continue;
    const std::size_t t = state->tables.size();
    for (const auto& run : loaded->runs) {
      for (const auto& span : run.records) {
        if (state->records.size() >= 40000) break;
        const auto* p = run.payload.data() + span.offset;
        state->records.push_back({t, std::vector<std::uint8_t>(p, p + span.len)});
      }
    }
    state->widths.push_back(loaded->id_width);
    ClassTable own = loaded->table;
    own.classes.reserve(own.classes.size());  // its own list: no plans
    state->by_definitions.push_back(std::move(own));
    state->tables.push_back(std::move(loaded->table));
  }
}

void reencode(const ClassTable& table, const DecodedRecord& rec) {
  for (const auto& entry : rec.objects) (void)encode_object_to_vec(table, {}, entry.object);
  (void)encode_record_body(table, {}, rec);
  if (rec.root()) (void)rec.field_pointer_targets(0, "m_owned");
}

// Some fields of every class of `table`, chosen by name (every third name
// it holds), for a reader that asks for only those.
const WantedFields& some_fields_of(const ClassTable& table) {
  static std::map<const ClassTable*, std::unique_ptr<const WantedFields>> made;
  auto& some = made[&table];
  if (!some) {
    std::vector<std::string_view> names;
    const auto& all = table.numbering().field_names;
    for (std::size_t i = 0; i < all.size(); i += 3) names.push_back(*all[i]);
    // The table outlives the fuzzer's state, which is never let go.
    some = std::make_unique<const WantedFields>(
        std::shared_ptr<const ClassTable>(std::shared_ptr<void>(), &table), names);
  }
  return *some;
}

// A reader that leaves long byte lists out, asks for compact number lists
// or for some fields only, must see the same record in every other respect:
// the same objects, byte ranges, end and failure (and with some fields, the
// same pointer targets). Compact lists also write back the same bytes.
void check_lean_decode_agrees(const ClassTable& table, std::span<const std::uint8_t> payload,
                              const RecordSpan& span, const DecodedRecord& whole) {
  const auto agrees = [&](const DecodedRecord& other) {
    return other.end == whole.end && other.spans == whole.spans && other.error == whole.error &&
           other.objects.size() == whole.objects.size() &&
           other.stopped_at_blob == whole.stopped_at_blob;
  };
  if (!agrees(decode_element_record(table, {}, payload, span, LongByteLists::LeftOut)))
    std::abort();
  const auto packed =
      decode_element_record(table, {}, payload, span, LongByteLists::Kept, NumberLists::Packed);
  if (!agrees(packed)) std::abort();
  const auto part = decode_element_record(table, {}, payload, span, LongByteLists::Kept,
                                          NumberLists::Items, &some_fields_of(table));
  if (!agrees(part) || part.children != whole.children ||
      part.pointer_targets != whole.pointer_targets || part.slots != whole.slots)
    std::abort();
  for (std::size_t i = 0; i < whole.objects.size(); ++i)
    if (encode_object_to_vec(table, {}, whole.objects[i].object) !=
        encode_object_to_vec(table, {}, packed.objects[i].object))
      std::abort();
}

// The same objects, their values compared as the encoder writes them: a
// value read as a not-a-number never equals itself, though both roads read
// the same bits.
bool same_objects(const ClassTable& table_a, const DecodedRecord& a, const ClassTable& table_b,
                  const DecodedRecord& b) {
  if (a.objects.size() != b.objects.size()) return false;
  for (std::size_t i = 0; i < a.objects.size(); ++i) {
    const Object& x = a.objects[i].object;
    const Object& y = b.objects[i].object;
    if (a.objects[i].index != b.objects[i].index || x.tag != y.tag ||
        x.fields.size() != y.fields.size())
      return false;
    for (std::size_t f = 0; f < x.fields.size(); ++f)
      if (x.fields[f].name != y.fields[f].name) return false;
    if (encode_object_to_vec(table_a, {}, x) != encode_object_to_vec(table_b, {}, y)) return false;
  }
  return true;
}

void decode_body(const ClassTable& table, std::span<const std::uint8_t> body,
                 const ClassTable* by_definitions = nullptr) {
  if (body.size() < 2) return;
  const auto tag = static_cast<std::uint16_t>(body[0] | body[1] << 8);
  const DecodedRecord whole = decode_record(table, {}, body, 2, tag, 2);
  if (by_definitions) {
    const DecodedRecord other = decode_record(*by_definitions, {}, body, 2, tag, 2);
    if (other.error != whole.error || other.end != whole.end || other.spans != whole.spans ||
        other.children != whole.children || other.pointer_targets != whole.pointer_targets ||
        other.slots != whole.slots || other.stopped_at_blob != whole.stopped_at_blob ||
        !same_objects(*by_definitions, other, table, whole))
      std::abort();
  }
  // A walk that keeps no values passes the objects it steps over in pieces
  // where it can: it ends, fails, owns and points as the whole read does.
  const DecodedRecord layout = decode_record_layout(table, body, 2, tag, 2, ObjectValues::None);
  if (layout.error != whole.error || layout.end != whole.end || layout.spans != whole.spans ||
      layout.children != whole.children || layout.pointer_targets != whole.pointer_targets ||
      layout.slots != whole.slots || layout.stopped_at_blob != whole.stopped_at_blob ||
      layout.objects.size() != whole.objects.size())
    std::abort();
  check_lean_decode_agrees(table, body, RecordSpan{0, 0, body.size(), 0}, whole);
  reencode(table, whole);
  (void)decode_record_root(table, {}, body, 2, tag, 2);
  // Complete or refused, never a reference read from past the body.
  if (auto refs = referenced_ids_of_body(table, body, 1); refs && !whole.complete()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  state = new State();
  load_real_records();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: decode_body(state->fixture.table, input); break;
    case 1: {
      if (state->tables.empty()) break;
      const std::size_t t = input.empty() ? 0 : input[0] % state->tables.size();
      const ClassTable& table = state->tables[t];
      const unsigned width = state->widths[t];
      for (const auto& span : scan_tagged_records(input, width)) {
        const DecodedRecord whole = decode_element_record(table, {}, input, span);
        check_lean_decode_agrees(table, input, span, whole);
        reencode(table, whole);
      }
      for (const auto& span : scan_plain_records(input, width))
        reencode(table, decode_element_record(table, {}, input, span));
      (void)skip_complete_records(input, 0, width, false, 1 << 20);
      break;
    }
    default: {
      if (state->records.empty() || input.size() < 3) break;
      const std::size_t pick = (input[0] | input[1] << 8 | input[2] << 16) % state->records.size();
      const RealRecord& real = state->records[pick];
      std::vector<std::uint8_t> body = real.body;
      for (std::size_t i = 3; i + 2 < input.size() && !body.empty(); i += 3) {
        const std::size_t at = (input[i] | input[i + 1] << 8) % body.size();
        body[at] ^= input[i + 2];
      }
      decode_body(state->tables[real.table], body, &state->by_definitions[real.table]);
      break;
    }
  }
  return 0;
}
