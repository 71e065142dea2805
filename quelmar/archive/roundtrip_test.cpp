// Generated records over a class table that uses every base code, container
// kind and pointer kind: each decodes to the objects it was made of, and
// every object encodes back to exactly the bytes of its span.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/value_text.hpp"
#include "quelmar/archive/wanted_fields.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

// Builds one random record together with the objects its bytes must decode to. make() works
// through queue_ first in, first out: filling an object's fields may write owning pointers, each
// of which queues a leaf whose bytes come after those of the objects queued before it. Weak
// references may name an index before its object exists; such an index waits in pending_ until an
// owning pointer takes it. The tests below decode the body and compare the result with the
// generated objects, with the source bytes, or with a second way of decoding.
class RecordGenerator {
 public:
  // The generator keeps a reference to the schema, which must outlive it. Build a new one for each
  // record: make() does not reset the index counter, the owned list or the object count.
  RecordGenerator(const CoverageSchema& s, std::uint32_t seed) : s_(s), rng_(seed) {}

  struct Generated {
    std::vector<Object> objects;  // in decode order
    // Runs parallel to objects: false for a leaf whose pointer was written without an index.
    std::vector<bool> has_index;
    // Two bytes of root class tag, then the encoded objects back to back, so the root's fields
    // start at offset 2.
    Bytes body;
  };

  Generated make() {
    Generated g;
    queue_.push_back({s_.element, true});
    // The root holds index 2 from the start, so owned_ is never empty when a reference picks from
    // it, and next_ starts at 3.
    owned_.push_back(2);
    while (!queue_.empty()) {
      const Pending p = queue_.front();
      // Popped before its fields are made, so make_ref sees in queue_ only objects whose fields
      // are all still to be drawn.
      queue_.pop_front();
      g.objects.push_back(make_object(p.tag, 0));
      g.has_index.push_back(p.indexed);
    }
    // Indexes reserved by a weak reference must be written: own them late.
    EXPECT_TRUE(pending_.empty());
    put(g.body, s_.element, 2);
    for (const Object& o : g.objects) {
      auto bytes = encode_object_to_vec(s_.table, overrides_, o);
      // The streamed error() is evaluated only when the check fails, when there is an error to
      // read. EXPECT lets the function go on, hence the test of bytes before the insert.
      EXPECT_TRUE(bytes.has_value()) << bytes.error();
      if (bytes) g.body.insert(g.body.end(), bytes->begin(), bytes->end());
    }
    return g;
  }

 private:
  struct Pending {
    std::uint16_t tag;
    bool indexed;
  };

  // Both ends of the distribution are inclusive, so this gives 0 to n - 1. n must be at least 1,
  // or the range is invalid.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // Fills the fields of every class in the ancestry, in ancestry order, which is the order the
  // encoder is given them in. The tag must be known to the table, because the lineage is used
  // unchecked.
  Object make_object(std::uint16_t tag, int depth) {
    Object o;
    o.tag = tag;
    // Held here: a range over a member of the returned lineage would outlive it.
    const std::optional<ClassLineage> lineage = s_.table.lineage_of(tag);
    for (std::uint16_t d : lineage->ancestry) {
      const ClassDef* cd = s_.table.class_def(d);
      // Slot 0 belongs to class tag 12, so a smaller tag would index outside the list. The ids run
      // parallel to the class's fields.
      const auto& ids = s_.table.numbering().class_field_ids[d - 12];
      for (std::size_t i = 0; i < cd->fields.size(); ++i)
        o.fields.push_back({s_.table.numbering().field_names[ids[i]],
                            make_value(cd->fields[i], cd->fields[i].class_ref, depth)});
    }
    return o;
  }

  // Handles the container part of a field and leaves each item to make_scalar. The class reference
  // is passed separately, because a nested element may have to use the one of the field around it.
  ArchiveValue make_value(const FieldDef& fd, std::optional<std::uint16_t> class_ref, int depth) {
    // The top four bits hold the container, the next four the pointer kind and the low byte the
    // base code. A type code of 0x1307 would be container 1, kind 3, code 7: a list of fd.count
    // weak references.
    const unsigned container = (fd.type_code >> 12) & 0xF;
    if (container == 0) return make_scalar(fd, class_ref, depth);
    if (container == 6) return av::Str{make_text()};
    av::List list;
    // Up to six items: the compact number lists hold three in place and
    // more on the heap.
    const std::size_t n = container == 1 ? fd.count.value_or(0) : pick(7);
    for (std::size_t i = 0; i < n; ++i) list.items.push_back(make_scalar(fd, class_ref, depth));
    return list;
  }

  std::string make_text() {
    // Texts of one, two, three and four UTF-8 bytes per character. The z ends the last hex escape;
    // a hex digit in its place would be read as part of it.
    static const char* const kTexts[] = {
        "", "Wall 1", "Стена", "壁の種類", "a\xF0\x9F\x98\x80z", "Basic Wall: Generic - 200mm"};
    // The bound must equal the number of entries in kTexts.
    return kTexts[pick(6)];
  }

  // Draws a null, a repeat of an index already owned, an owned leaf without an index, or an owned
  // leaf with one. Only the last two queue an object; a repeat adds no bytes after the pointer
  // itself.
  ArchiveValue make_pointer() {
    // Ends the growth of the record. A waiting index is still served after the budget is spent,
    // since its reference has already been written.
    const bool budget = objects_made_ < 14;
    // A reserved index is owned by the next owning pointer that comes up.
    switch (pending_.empty() ? pick(6) : 5) {
      case 0: return av::Null{};
      case 1:
        // With only the root's index in owned_ there is no leaf to repeat, and the case falls
        // through to a new one.
        if (owned_.size() > 1)
          return av::Ptr{owned_[pick(static_cast<int>(owned_.size()))], s_.leaf};
        [[fallthrough]];
      case 2:
        if (budget) {
          ++objects_made_;
          queue_.push_back({s_.leaf, false});
          // The pointer carries no index, so nothing goes into owned_ and no later reference can
          // name this leaf.
          return av::Ptr{0xFFFFFFFF, s_.leaf};
        }
        return av::Null{};
      default:
        if (!budget && pending_.empty()) return av::Null{};
        ++objects_made_;
        std::uint32_t index;
        if (!pending_.empty()) {
          // Oldest reservation first. If references reserved 3 and 4, the next two owning pointers
          // take 3 and then 4, and the one after them gets 5 from next_.
          index = pending_.front();
          pending_.pop_front();
        } else {
          index = next_++;
        }
        owned_.push_back(index);
        queue_.push_back({s_.leaf, true});
        return av::Ptr{index, s_.leaf};
    }
  }

  // Draws reference 0, a forward reference, or a reference to an index already owned. The forward
  // case becomes the last one when no object is queued.
  ArchiveValue make_ref() {
    switch (pick(4)) {
      case 0: return av::Ref{0};
      case 1:
        // Reserve the next index; the owning pointer of a leaf still to come
        // writes it.
        if (!queue_.empty()) {
          // A single queued leaf is enough for several reservations: with 3 and 4 waiting, its
          // pointer takes 3 and queues another leaf, whose pointer takes 4. With an empty queue
          // the index might never be written, and the check in make() would fail.
          pending_.push_back(next_);
          return av::Ref{next_++};
        }
        [[fallthrough]];
      default: return av::Ref{owned_[pick(static_cast<int>(owned_.size()))]};
    }
  }

  // Makes one item, ignoring the container bits that make_value has already dealt with. The order
  // of the tests matters: nested element first, then pointer kinds, then plain base codes.
  ArchiveValue make_scalar(const FieldDef& fd, std::optional<std::uint16_t> class_ref, int depth) {
    const unsigned code = fd.type_code & 0xFF;
    const unsigned kind = (fd.type_code >> 8) & 0xF;
    // The element is a field definition with its own container, so this goes back through
    // make_value and can yield lists of lists. An element without a class reference inherits the
    // outer one.
    if (code == 13)
      return make_value(*fd.element, fd.element->class_ref ? fd.element->class_ref : class_ref,
                        depth);
    if (kind == 3) return make_ref();
    if (kind != 0) {
      // Always null, so this field neither queues a leaf nor takes a waiting index.
      if (fd.name_text() == "m_blob") return av::Null{};
      return make_pointer();
    }
    // The default range is 0 to the largest 64-bit value. The 32-bit cases keep the low half of a
    // draw, so code 4 still yields negative numbers.
    std::uniform_int_distribution<std::int64_t> any;
    switch (code) {
      case 1: return av::Bool{pick(2) == 1};
      case 2: return av::Int{pick(256) - 128};
      case 3: return av::Int{pick(65536) - 32768};
      case 4: return av::Int{static_cast<std::int32_t>(any(rng_))};
      case 5: return av::Int{static_cast<std::uint32_t>(any(rng_))};
      // One draw in three is -0.0. The others are sevenths, most of which a float can only round,
      // so a lost bit would show.
      case 6: return av::F32{pick(3) == 0 ? -0.0f : static_cast<float>(pick(1000)) / 7.f};
      case 7: {
        // Values that == or a lossy conversion would get wrong: NaN, negative zero, a subnormal
        // and infinity, with 3.25 as a plain exact number.
        const double specials[] = {std::numeric_limits<double>::quiet_NaN(), -0.0, 1e-310,
                                   std::numeric_limits<double>::infinity(), 3.25};
        return av::F64{specials[pick(5)]};
      }
      case 8: return av::Str{make_text()};
      case 9: {
        Bytes g;
        for (int i = 0; i < 16; ++i) g.push_back(static_cast<std::uint8_t>(pick(256)));
        // Sixteen random bytes become 32 lowercase hex digits, the text form this base code is
        // compared in.
        return av::Str{hex_lower(g)};
      }
      case 10: return av::Int{pick(65536)};
      case 11: return av::Int{any(rng_)};
      // An embedded object is stored inside its parent's value, not queued, though its pointers
      // share the same queue and indexes. class_ref must be set here.
      default: return make_object(*class_ref, depth + 1);
    }
  }

  const CoverageSchema& s_;
  std::mt19937 rng_;
  OverrideLengths overrides_;
  // Leaves whose owning pointer is written but whose own fields are not yet made.
  std::deque<Pending> queue_;
  // Indexes that a weak reference has used and no owning pointer has taken yet.
  std::deque<std::uint32_t> pending_;
  std::vector<std::uint32_t> owned_;
  std::uint32_t next_ = 3;
  // Counts leaves only; the root is not included.
  int objects_made_ = 0;
};

// Declared ahead because same_fields and same_bits call each other for nested objects.
bool same_bits(const ArchiveValue& a, const ArchiveValue& b);

bool same_fields(const Object& a, const Object& b) {
  if (a.tag != b.tag || a.fields.size() != b.fields.size()) return false;
  for (std::size_t i = 0; i < a.fields.size(); ++i)
    if (a.fields[i].name_text() != b.fields[i].name_text() ||
        !same_bits(a.fields[i].value, b.fields[i].value))
      return false;
  return true;
}

// Equality that also holds for NaNs and tells -0.0 from 0.0.
bool same_bits(const ArchiveValue& a, const ArchiveValue& b) {
  // Once the alternatives match, each get_if on b below returns non-null and can be dereferenced.
  if (a.index() != b.index()) return false;
  if (const auto* x = a.get_if<av::F64>()) {
    return std::memcmp(&x->value, &b.get_if<av::F64>()->value, 8) == 0;
  }
  if (const auto* x = a.get_if<av::F32>()) {
    return std::memcmp(&x->value, &b.get_if<av::F32>()->value, 4) == 0;
  }
  // Compared item by item, since == on whole lists would reject equal NaNs and accept zeros of
  // different sign.
  if (const auto* x = a.get_if<av::List>()) {
    const auto& y = b.get_if<av::List>()->items;
    if (x->items.size() != y.size()) return false;
    for (std::size_t i = 0; i < y.size(); ++i)
      if (!same_bits(x->items[i], y[i])) return false;
    return true;
  }
  if (const auto* x = a.get_if<av::Obj>()) return same_fields(*x, *b.get_if<av::Obj>());
  return a == b;
}

TEST(GeneratedRecords, DecodeToTheirObjectsAndReencodeByteForByte) {
  const CoverageSchema s = coverage_schema();
  const OverrideLengths none;
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    RecordGenerator gen(s, seed);
    const auto g = gen.make();
    const DecodedRecord rec = decode_record(s.table, none, g.body, 2, s.element, 2);
    ASSERT_FALSE(rec.error) << rec.error->msg << " at " << rec.error->at;
    // Must stop the test on a mismatch, because the loop below indexes both lists by the same i.
    ASSERT_EQ(rec.objects.size(), g.objects.size());
    EXPECT_EQ(rec.end, g.body.size());
    for (std::size_t i = 0; i < g.objects.size(); ++i) {
      EXPECT_TRUE(same_fields(rec.objects[i].object, g.objects[i])) << "object " << i;
      EXPECT_EQ(rec.objects[i].index.has_value(), g.has_index[i]);
      auto bytes = encode_object_to_vec(s.table, none, rec.objects[i].object);
      ASSERT_TRUE(bytes) << bytes.error();
      // Spans are offsets into the whole body, the two tag bytes included.
      const auto [start, end] = rec.spans[i];
      EXPECT_EQ(*bytes, Bytes(g.body.begin() + start, g.body.begin() + end)) << "object " << i;
    }
    auto body = encode_record_body(s.table, none, rec);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, g.body);
    // Every owned object hangs under exactly one owner.
    std::vector<int> owners(rec.objects.size(), 0);
    for (const auto& kids : rec.children)
      for (auto k : kids) ++owners.at(k);
    EXPECT_EQ(owners[0], 0);
    for (std::size_t i = 1; i < owners.size(); ++i) EXPECT_EQ(owners[i], 1) << "object " << i;
  }
}

// A probe steps over the fields before the one it wants: stepping over a
// field must end where decoding it ends and fail where decoding it fails,
// with the same error, however short the data (every field kind is in the
// generated roots: lists, compounds, embedded objects, pointers, strings).
TEST(GeneratedRecords, SkippedFieldsEndAndFailWhereDecodedOnesDo) {
  const CoverageSchema s = coverage_schema();
  const OverrideLengths none;
  const std::optional<ClassLineage> lineage = s.table.lineage_of(s.element);
  ASSERT_TRUE(lineage);
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    RecordGenerator gen(s, seed);
    const auto g = gen.make();
    const DecodedRecord rec = decode_record(s.table, none, g.body, 2, s.element, 2);
    ASSERT_FALSE(rec.error) << rec.error->msg;
    const std::uint64_t root_end = rec.spans[0].end;
    // Starts with no field bytes at all and ends with the complete root. The leaves after the root
    // are left out, as only root fields are read here.
    for (std::uint64_t len = 2; len <= root_end; ++len) {
      const std::span<const std::uint8_t> data(g.body.data(), static_cast<std::size_t>(len));
      std::uint64_t decoded_at = 2;
      std::uint64_t skipped_at = 2;
      bool failed = false;
      for (const std::uint16_t c : lineage->ancestry) {
        for (const FieldDef& f : s.table.class_def(c)->fields) {
          const auto value = decode_field_value(s.table, none, data, decoded_at, f);
          const auto skipped = skip_field_value(s.table, none, data, skipped_at, f);
          ASSERT_EQ(skipped.has_value(), value.has_value()) << f.name_text() << " in " << len;
          // The positions must agree after a failure too, not only after a field that was read.
          ASSERT_EQ(skipped_at, decoded_at) << f.name_text() << " in " << len;
          if (!value) {
            EXPECT_EQ(skipped.error(), value.error()) << f.name_text() << " in " << len;
            failed = true;
            break;
          }
        }
        // The break above leaves only the loop over one class's fields; this one leaves the
        // ancestry.
        if (failed) break;
      }
      // Each cut must fail and the full length must not: if root_end is 50, then 49 fails and 50
      // passes.
      EXPECT_EQ(failed, len < root_end) << len;
    }
  }
}

// What every number reader gives for a value, bit for bit (NaNs and -0.0
// included), to hold a compact list against the list it stands for.
std::string number_readings(const ArchiveValue& v) {
  std::string out;
  const auto bits = [&](const auto& numbers) {
    for (const double d : numbers) {
      std::uint64_t b;
      std::memcpy(&b, &d, 8);
      out += fmt::format("{:x} ", b);
    }
    out += "| ";
  };
  const auto maybe = [&](const auto& reading) {
    if (reading) {
      bits(*reading);
    } else {
      // Keeps a reader that gives nothing apart from one that gives an empty list.
      out += "none | ";
    }
  };
  bits(v.collect_numbers());
  const auto first = v.first_number();
  // Wrapped in a one-element array so that a single number goes through the same lambda as the
  // others.
  maybe(first ? std::optional(std::array<double, 1>{*first}) : std::nullopt);
  maybe(v.xy());
  maybe(v.xyz());
  maybe(v.finite_xy());
  maybe(v.finite_xyz());
  maybe(v.numbers6());
  std::array<double, 4> four{};
  std::size_t count = 0;
  const bool fits = collect_numbers4_into(v, four, count);
  out += fmt::format("{} {} ", fits, count);
  // Only the entries counted as written are compared; the rest of the array holds its initial
  // zeros.
  bits(std::span(four).first(count));
  return out;
}

TEST(GeneratedRecords, PackedNumberListsReadAndReencodeAsTheirItems) {
  const CoverageSchema s = coverage_schema();
  const OverrideLengths none;
  // Counted so that the test cannot pass without having met a packed list.
  std::size_t packed_lists = 0, heap_lists = 0;
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    RecordGenerator gen(s, seed);
    const auto g = gen.make();
    const RecordSpan span{0, 0, g.body.size(), 0};
    const DecodedRecord items = decode_element_record(s.table, none, g.body, span);
    const DecodedRecord packed = decode_element_record(s.table, none, g.body, span,
                                                       LongByteLists::Kept, NumberLists::Packed);
    ASSERT_FALSE(packed.error) << packed.error->msg;
    ASSERT_EQ(packed.objects.size(), items.objects.size());
    EXPECT_EQ(packed.spans, items.spans);
    EXPECT_EQ(packed.pointer_targets, items.pointer_targets);
    for (std::size_t i = 0; i < items.objects.size(); ++i) {
      const Object& a = items.objects[i].object;
      const Object& b = packed.objects[i].object;
      ASSERT_EQ(a.fields.size(), b.fields.size());
      for (std::size_t f = 0; f < a.fields.size(); ++f) {
        const ArchiveValue& x = a.fields[f].value;
        const ArchiveValue& y = b.fields[f].value;
        if (const auto* n = y.get_if<av::Numbers>()) {
          ++packed_lists;
          if (n->size() > av::Numbers::kInline) ++heap_lists;
        }
        EXPECT_EQ(to_debug_text(x), to_debug_text(y)) << a.fields[f].name_text();
        EXPECT_EQ(number_readings(x), number_readings(y)) << a.fields[f].name_text();
        EXPECT_EQ(x.count_pointers(), y.count_pointers());
        // A copy and a move keep the numbers.
        ArchiveValue copy = y;
        // The source of the move is a copy, so y itself stays intact for the encoding below.
        const ArchiveValue moved = std::move(copy);
        EXPECT_EQ(to_debug_text(moved), to_debug_text(x));
      }
      auto bytes = encode_object_to_vec(s.table, none, b);
      ASSERT_TRUE(bytes) << bytes.error();
      const auto [start, end] = packed.spans[i];
      EXPECT_EQ(*bytes, Bytes(g.body.begin() + start, g.body.begin() + end)) << "object " << i;
    }
    auto body = encode_record_body(s.table, none, packed);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, g.body);
  }
  // Both forms of the compact list were met.
  EXPECT_GT(packed_lists, 300u);
  EXPECT_GT(heap_lists, 30u);
}

// A decode that keeps only some fields reads the same record as the whole
// decode: the same objects, spans, owners, pointer targets, end and error,
// however short the data. Each object holds a part of the whole one's
// fields, in order and with the same values: every field of a wanted name,
// its first field, and its fields that can own a pointer, so that lookups
// that count the pointers before a field find the same targets.
TEST(GeneratedRecords, WantedFieldsKeepTheirValuesAndTheRecordsShape) {
  const CoverageSchema s = coverage_schema();
  const OverrideLengths none;
  const auto table = std::make_shared<const ClassTable>(s.table);
  // The empty set leaves just the fields that are kept whatever the names: an object's first, and
  // those that can own a pointer.
  const std::vector<std::vector<std::string_view>> name_sets = {
      {},
      {"m_f64", "m_label"},
      {"m_frame", "m_counted", "m_text", "m_value", "m_owned"},
      {"m_flag",       "m_i8",          "m_i16",   "m_i32",    "m_u32",   "m_f32",    "m_f64",
       "m_text",       "m_guid",        "m_u16",   "m_i64",    "m_name",  "m_fixed",  "m_counted",
       "m_other_list", "m_nested_list", "m_frame", "m_frames", "m_owned", "m_owned2", "m_owned4",
       "m_ref",        "m_refs",        "m_value", "m_label",  "m_next",  "m_back"},
  };
  std::size_t left_out = 0;
  for (const auto& names : name_sets) {
    const WantedFields wanted(table, names);
    const auto wants = [&](std::string_view name) {
      return std::ranges::find(names, name) != names.end();
    };
    for (std::uint32_t seed = 1; seed <= 120; ++seed) {
      SCOPED_TRACE(seed);
      RecordGenerator gen(s, seed);
      const auto g = gen.make();
      // Whole, and cut short at a spread of lengths.
      for (std::size_t len = g.body.size(); len >= 2; len -= std::max<std::size_t>(1, len / 7)) {
        SCOPED_TRACE(len);
        const RecordSpan span{0, 0, len, 0};
        const DecodedRecord whole = decode_element_record(s.table, none, g.body, span);
        const ArenaDecodedRecord some(s.table, none, g.body, span, LongByteLists::Kept,
                                      NumberLists::Items, RecordReach::Whole, &wanted);
        const DecodedRecord& part = some.record();
        EXPECT_EQ(part.values, ObjectValues::Some);
        EXPECT_EQ(part.error, whole.error);
        EXPECT_EQ(part.end, whole.end);
        EXPECT_EQ(part.spans, whole.spans);
        EXPECT_EQ(part.slots, whole.slots);
        ASSERT_EQ(part.objects.size(), whole.objects.size());
        for (std::size_t i = 0; i < whole.objects.size(); ++i) {
          SCOPED_TRACE(i);
          EXPECT_TRUE(std::ranges::equal(part.children[i], whole.children[i]));
          EXPECT_TRUE(std::ranges::equal(part.pointer_targets[i], whole.pointer_targets[i]));
          const Object& a = whole.objects[i].object;
          const Object& b = part.objects[i].object;
          EXPECT_EQ(a.tag, b.tag);
          EXPECT_EQ(a.fields.empty(), b.fields.empty());
          // Advances only on a match. With fields 1, 2, 3 in the whole object and 1, 3 in the
          // part, it moves at 1, stays at 2 and moves at 3, ending at 2. A changed, added or
          // reordered field would leave it short of the part's size.
          std::size_t at = 0;  // in `b`, as a part of `a`
          for (std::size_t f = 0; f < a.fields.size(); ++f) {
            const ObjectField& field = a.fields[f];
            const bool kept = at < b.fields.size() && b.fields[at].name == field.name &&
                              same_bits(b.fields[at].value, field.value);
            if (kept) {
              ++at;
            } else {
              ++left_out;
              EXPECT_FALSE(wants(field.name_text())) << field.name_text();
              // A dropped field must hold no pointers, or counting the pointers before a later
              // field would give the wrong target.
              EXPECT_EQ(field.value.count_pointers(), 0u) << field.name_text();
            }
          }
          EXPECT_EQ(at, b.fields.size()) << "fields the whole object does not hold";
          for (const ObjectField& field : a.fields) {
            if (!wants(field.name_text())) continue;
            EXPECT_EQ(part.field_pointer_targets(i, field.name_text()),
                      whole.field_pointer_targets(i, field.name_text()))
                << field.name_text();
          }
        }
        if (len == 2) break;
      }
    }
  }
  // Shows that fields really were dropped; a decode that kept everything would pass the checks
  // above.
  EXPECT_GT(left_out, 1000u);
}

TEST(GeneratedRecords, OverrideBytesTravelAsRawHexFields) {
  const CoverageSchema s = coverage_schema();
  // An entry of length 0 still counts: the leaf carries a fifth field, Leaf#raw, both into the
  // encoder and out of the decoder.
  const OverrideLengths overrides = {{s.base, 3}, {s.leaf, 0}};
  Object leaf;
  leaf.tag = s.leaf;
  leaf.fields = {named("m_value", av::Int{7}), named("m_label", av::Str{"x"}),
                 named("m_next", av::Null{}), named("m_back", av::Ref{2}),
                 named("Leaf#raw", av::Str{""})};
  auto bytes = encode_object_to_vec(s.table, overrides, leaf);
  ASSERT_TRUE(bytes) << bytes.error();
  std::uint64_t pos = 0;
  auto back = decode_standalone_object(s.table, overrides, *bytes, pos, s.leaf);
  ASSERT_TRUE(back) << back.error().msg;
  EXPECT_EQ(pos, bytes->size());
  // Must hold before fields[4] is read.
  ASSERT_EQ(back->fields.size(), 5u);
  EXPECT_EQ(back->fields[4].name_text(), "Leaf#raw");
  EXPECT_EQ(back->fields[4].value, ArchiveValue(av::Str{""}));

  // The same object without its override map has a field left over.
  auto refused = encode_object_to_vec(s.table, {}, leaf);
  ASSERT_FALSE(refused);
  // The tag is printed in hex with its prefix, so a tag of 20 would read "class 0x14: extra
  // fields".
  EXPECT_EQ(refused.error(), fmt::format("class {:#x}: extra fields", s.leaf));
}

}  // namespace
}  // namespace quelmar
