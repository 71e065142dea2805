// Reading what the face triangulation takes of a face itself from its
// bytes: the graphics information's test, the render style and the
// pointers read so are those reading the same face as values gives; bytes
// that do not hold the layout are read again whole, never past their span;
// a table whose face class is shaped otherwise gets no layout, and its
// faces keep their values.

#include "quelmar/grep_mesh/face_byte_layout.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"
#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/grep_mesh/graphics_reader_fields.hpp"
#include "quelmar/grep_mesh/record_bytes.hpp"

namespace quelmar {
namespace {

using namespace quelmar::testing;

constexpr std::uint32_t kOwning = type_word(14, 1);
constexpr std::uint32_t kOwningList = type_word(14, 1, 5);

// The face class as files store it: graphics information first, its
// first loop, regions, filling, cut type, render style, then its surface.
struct FaceTable {
  TableBuilder b;
  std::uint16_t face = 0, derived = 0, wider = 0, target = 0, holder = 0;

  using Shape = std::function<void(const FaceTable& t, std::vector<FieldDef>& info,
                                   std::vector<FieldDef>& face)>;
  std::uint16_t element_id = 0;
  explicit FaceTable(const Shape& shape = nullptr) {
    const std::uint16_t identifier = b.add("Identifier", {field("m_id", type_word(4))});
    element_id = b.add("ElementId", {field("m_id", type_word(14), {}, identifier)});
    std::vector<FieldDef> info_fields;
    info_fields.push_back(field("m_tag", type_word(4)));
    info_fields.push_back(field("m_controlCommand", type_word(4)));
    info_fields.push_back(field("m_categoryId", type_word(14), {}, element_id));
    info_fields.push_back(field("m_flags", type_word(5)));
    std::vector<FieldDef> face_fields;
    face_fields.push_back(field("m_pFirstLoop", kOwning));
    face_fields.push_back(field("m_faceRegions", kOwningList));
    face_fields.push_back(field("m_pGFilling", kOwning));
    face_fields.push_back(field("m_cutType", type_word(4)));
    face_fields.push_back(field("m_renderStyleId", type_word(14), {}, element_id));
    if (shape) shape(*this, info_fields, face_fields);
    const std::uint16_t info = b.add("GInfo", std::move(info_fields));
    const std::uint16_t node = b.add("GNode", {field("m_GInfo", type_word(14), {}, info)});
    const std::uint16_t gface = b.add("GFace", std::move(face_fields), node);
    face = b.add("Face", {field("m_pSurf", kOwning)}, gface);
    derived = b.add("FaceChild", {}, face);
    wider = b.add("WiderFace", {field("m_w", type_word(4))}, face);
    target = b.add("Target", {field("m_value", type_word(4))});
    holder = b.add("Holder", {field("m_faces", kOwningList)});
  }
};

struct FaceSpec {
  std::uint32_t flags = 0x80000;
  std::int32_t command = 0;
  std::int32_t style = -1;
  bool first_loop = true;
  std::uint32_t regions = 0;
  bool filling = false;
  // The surface owned under no index, which only the pointer's own entry
  // in the record places.
  bool unindexed_surface = false;
  // The first loop owned under no index: an entry of its own before the
  // surface's, as any other pointer not null.
  bool unindexed_first_loop = false;
};

// A holder owning the faces (indices from 3), each owning its targets
// (indices after the faces'), stored as the default shape stores them.
Bytes face_record(const FaceTable& t, const std::vector<FaceSpec>& faces) {
  Bytes b;
  put(b, t.holder, 2);
  put(b, faces.size(), 4);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    put(b, 3 + i, 4);
    put(b, t.face, 2);
  }
  std::uint32_t next = static_cast<std::uint32_t>(3 + faces.size());
  std::uint32_t targets = 0;
  const auto pointer = [&](bool to_target) {
    if (!to_target) {
      put(b, 0, 4);
      return;
    }
    put(b, next++, 4);
    put(b, t.target, 2);
    ++targets;
  };
  for (const FaceSpec& f : faces) {
    put(b, 7, 4);  // the graphics information's tag
    put(b, static_cast<std::uint32_t>(f.command), 4);
    put(b, 11, 4);  // its category
    put(b, f.flags, 4);
    if (f.first_loop && f.unindexed_first_loop) {
      put(b, 0xFFFFFFFF, 4);
      put(b, t.target, 2);
      ++targets;
    } else {
      pointer(f.first_loop);
    }
    put(b, f.regions, 4);
    for (std::uint32_t r = 0; r < f.regions; ++r) pointer(r % 2 == 0);
    pointer(f.filling);
    put(b, 2, 4);  // the cut type
    put(b, static_cast<std::uint32_t>(f.style), 4);
    if (f.unindexed_surface) {
      put(b, 0xFFFFFFFF, 4);
      put(b, t.target, 2);
      ++targets;
    } else {
      pointer(true);  // the surface
    }
  }
  for (std::uint32_t i = 0; i < targets; ++i) put(b, 100 + i, 4);
  return b;
}

std::string own_values_text(const std::optional<FaceOwnValues>& own) {
  if (!own) return "unreadable";
  return "visible " + std::to_string(own->info.visible) + " flags " +
         (own->info.flags ? std::to_string(*own->info.flags) : "none") + " fields " +
         std::to_string(own->any_fields) + " style " +
         (own->style ? std::to_string(*own->style) : "none");
}

std::vector<std::uint64_t> positions_of(const DecodedRecord& record, std::uint16_t tag) {
  std::vector<std::uint64_t> out;
  for (std::size_t i = 0; i < record.objects.size(); ++i)
    if (record.objects[i].object.tag == tag) out.push_back(i);
  return out;
}

// The classes with a face layout one field longer than the bytes hold:
// their faces are read again whole.
GrepClasses with_a_longer_face_layout(const GrepClasses& grep) {
  GrepClasses mismatched = grep;
  FaceByteLayout longer = *grep.face_layout;
  longer.fields.push_back({4, false, false});
  longer.steps.reset();
  longer.places.reset();
  mismatched.face_layout = std::make_shared<const FaceByteLayout>(longer);
  return mismatched;
}

// A record decoded for a reader walks its objects as the whole decode does.
void expect_walked_as_whole(const DecodedRecord& read, const DecodedRecord& whole,
                            const char* name) {
  ASSERT_TRUE(whole.complete()) << name;
  ASSERT_TRUE(read.complete()) << name;
  ASSERT_EQ(read.spans, whole.spans) << name;
  EXPECT_EQ(read.pointer_targets, whole.pointer_targets) << name;
}

TEST(FaceBytes, ReadWhatTheirValuesGive) {
  struct Case {
    const char* name;
    std::vector<FaceSpec> faces;
  };
  std::vector<FaceSpec> many;
  for (std::uint32_t i = 0; i < 150; ++i)
    many.push_back({0x80000u | (i % 3 == 0 ? 0x20u : 0u), static_cast<std::int32_t>(i % 2),
                    static_cast<std::int32_t>(i), i % 2 == 0, i % 4, i % 5 == 0});
  const std::vector<Case> cases{
      {"a drawn face", {{}}},
      {"hidden by its flags", {{0x80020}}},
      {"without the face flag", {{0x1}}},
      {"a control command its flags do not allow", {{0x80000, 3}}},
      {"a control command its flags allow", {{0x84000, -5}}},
      {"every flag, a style of the largest number", {{0xFFFFFFFF, 0, 0x7FFFFFFF}}},
      {"null pointers and regions of both kinds",
       {{0x80000, 0, 12, false, 3, true}, {0x80000, 0, -7, true, 0, false}}},
      {"a first loop owned under no index", {{0x80000, 0, 2, true, 1, false, false, true}}},
      {"a first loop and a surface owned under no index beside other faces",
       {{0x80000, 0, 8, true, 2, true, true, true},
        {0x80000, 0, 9, true, 0, false, false, true},
        {0x80000, 0, 10, false, 3, true, true, false}}},
      {"enough faces for their class to be read through its plan", many},
  };
  const FaceTable t;
  const auto table = std::make_shared<const ClassTable>(t.b.build());
  const GrepClasses grep = GrepClasses::from_class_table(table);
  ASSERT_NE(grep.face_layout, nullptr);
  const GrepClasses mismatched = with_a_longer_face_layout(grep);
  const auto fields = graphics_reader_fields(table);
  const OverrideLengths none;
  for (const Case& c : cases) {
    const Bytes body = face_record(t, c.faces);
    const RecordSpan span{0, 0, body.size(), 0};
    const RecordBytes bytes{table.get(), body};
    const ArenaDecodedRecord whole(*table, none, body, span);
    const ArenaDecodedRecord some(*table, none, body, span, LongByteLists::Kept,
                                  NumberLists::Packed, RecordReach::Whole, fields.get());
    ASSERT_NO_FATAL_FAILURE(expect_walked_as_whole(some.record(), whole.record(), c.name));
    const std::vector<std::uint64_t> faces = positions_of(some.record(), t.face);
    ASSERT_EQ(faces.size(), c.faces.size()) << c.name;
    for (const std::uint64_t at : faces) {
      const Object& kept = some.record().objects[at].object;
      const Object& all = whole.record().objects[at].object;
      // The pass keeps a face's pointers alone, and finds its surface and
      // first loop through them as through the whole face.
      EXPECT_EQ(kept.fields.size(), 4u) << c.name;
      const FirstTargets from_kept =
          first_pointer_targets_of(some.record(), at, kept, "m_pSurf"_field, "m_pFirstLoop"_field);
      const FirstTargets from_all =
          first_pointer_targets_of(whole.record(), at, all, "m_pSurf"_field, "m_pFirstLoop"_field);
      EXPECT_EQ(from_kept.a, from_all.a) << c.name;
      EXPECT_EQ(from_kept.b, from_all.b) << c.name;
      const std::string from_values =
          own_values_text(face_own_values(grep, whole.record(), at, all, nullptr));
      EXPECT_EQ(own_values_text(face_own_values(grep, some.record(), at, kept, &bytes)),
                from_values)
          << c.name;
      EXPECT_EQ(own_values_text(face_own_values(mismatched, some.record(), at, kept, &bytes)),
                from_values)
          << c.name;
      // A face with its values reads them, whatever bytes are given.
      EXPECT_EQ(own_values_text(face_own_values(grep, whole.record(), at, all, &bytes)),
                from_values)
          << c.name;
    }
  }
}

std::string links_text(const std::optional<FirstTargets>& links) {
  if (!links) return "none";
  const auto at = [](const std::optional<std::uint64_t>& p) {
    return p ? std::to_string(*p) : std::string("none");
  };
  return "surface " + at(links->a) + " first loop " + at(links->b);
}

// Decoded without any value (`GrepClasses::is_bare`), a face gives from its
// bytes what its values give, and the surface and first loop its values'
// pointers lead to: read through the record's slots, they are those its
// pointer targets hold, and a surface owned under no index, which no slot
// holds, is the one its own pointer entry holds, after one entry for each
// pointer not null before it. Such bytes are never read again: with no
// class table to decode them by, they give the same. Bytes that do not
// hold the layout, or end short of the face, are read again or refused as
// reading again refuses.
TEST(FaceBytes, BareFacesGiveWhatTheirValuesAndPointersGive) {
  struct Case {
    const char* name;
    std::vector<FaceSpec> faces;
  };
  std::vector<FaceSpec> many;
  for (std::uint32_t i = 0; i < 150; ++i)
    many.push_back({0x80000u | (i % 3 == 0 ? 0x20u : 0u), static_cast<std::int32_t>(i % 2),
                    static_cast<std::int32_t>(i), i % 2 == 0, i % 4, i % 5 == 0, i % 7 == 3});
  const std::vector<Case> cases{
      {"a drawn face", {{}}},
      {"hidden by its flags", {{0x80020}}},
      {"no first loop", {{0x80000, 0, 3, false}}},
      {"null pointers and regions of both kinds before the surface",
       {{0x80000, 0, 12, false, 3, true}, {0x80000, 0, -7, true, 0, false}}},
      {"a surface owned under no index", {{0x80000, 0, 1, true, 1, true, true}}},
      {"a surface owned under no index after null and counted pointers",
       {{0x80000, 0, 5, false, 3, false, true},
        {0x80000, 0, 6, true, 4, true, true},
        {0x80020, 0, 7, false, 0, false, true}}},
      {"a first loop owned under no index", {{0x80000, 0, 2, true, 1, false, false, true}}},
      {"a first loop and a surface owned under no index beside other faces",
       {{0x80000, 0, 8, true, 2, true, true, true},
        {0x80000, 0, 9, true, 0, false, false, true},
        {0x80000, 0, 10, false, 3, true, true, false}}},
      {"enough faces for their class to be read through its plan", many},
  };
  const FaceTable t;
  const auto table = std::make_shared<const ClassTable>(t.b.build());
  const GrepClasses grep = GrepClasses::from_class_table(table);
  ASSERT_NE(grep.face_layout, nullptr);
  ASSERT_TRUE(grep.face_layout->links);
  ASSERT_TRUE(grep.is_bare(t.face) && grep.is_bare(t.derived));
  EXPECT_FALSE(grep.is_bare(t.wider) || grep.is_bare(t.holder));
  const GrepClasses mismatched = with_a_longer_face_layout(grep);
  const auto fields = graphics_reader_fields(table);
  const ValuedButBare valued(grep);
  const OverrideLengths none;
  for (const Case& c : cases) {
    const Bytes body = face_record(t, c.faces);
    const RecordSpan span{0, 0, body.size(), 0};
    const RecordBytes bytes{table.get(), body};
    const ClassTable no_classes;
    const RecordBytes unreadable_again{&no_classes, body};
    const ArenaDecodedRecord whole(*table, none, body, span);
    const ArenaDecodedRecord bare(*table, none, body, span, LongByteLists::Kept,
                                  NumberLists::Packed, RecordReach::Whole, fields.get(), &valued);
    ASSERT_NO_FATAL_FAILURE(expect_walked_as_whole(bare.record(), whole.record(), c.name));
    const std::vector<std::uint64_t> faces = positions_of(bare.record(), t.face);
    ASSERT_EQ(faces.size(), c.faces.size()) << c.name;
    for (const std::uint64_t at : faces) {
      const Object& kept = bare.record().objects[at].object;
      const Object& all = whole.record().objects[at].object;
      EXPECT_TRUE(kept.fields.empty()) << c.name;
      const std::string from_values =
          own_values_text(face_own_values(grep, whole.record(), at, all, nullptr));
      const std::string links_from_values = links_text(
          first_pointer_targets_of(whole.record(), at, all, "m_pSurf"_field, "m_pFirstLoop"_field));
      for (const GrepClasses* g : {&grep, static_cast<const GrepClasses*>(&mismatched)}) {
        const auto own = face_own_values(*g, bare.record(), at, kept, &bytes);
        EXPECT_EQ(own_values_text(own), from_values) << c.name;
        EXPECT_EQ(links_text(own ? own->links : std::nullopt), links_from_values) << c.name;
      }
      const auto own = face_own_values(grep, bare.record(), at, kept, &unreadable_again);
      EXPECT_EQ(own_values_text(own), from_values) << c.name;
      EXPECT_EQ(links_text(own ? own->links : std::nullopt), links_from_values) << c.name;
      // A face with its values has them read, and its links looked up by
      // the caller.
      const auto valued_own = face_own_values(grep, whole.record(), at, all, &bytes);
      ASSERT_TRUE(valued_own) << c.name;
      EXPECT_FALSE(valued_own->links) << c.name;
      // Bytes ending within the face are refused, not read past.
      const ByteRange& face_span = bare.record().spans[at];
      const RecordBytes short_bytes{table.get(),
                                    std::span<const std::uint8_t>(body).first(face_span.end - 1)};
      EXPECT_FALSE(face_own_values(grep, bare.record(), at, kept, &short_bytes)) << c.name;
    }
  }
}

// Bytes that do not hold the layout (a short span, a count past it, a byte
// more) are not read past their end; a record's bytes that end short of a
// face's span leave it unreadable. Stepped through with its runs of fixed
// sizes joined or field by field, every span reads alike.
TEST(FaceBytes, ReadNothingPastTheFacesSpan) {
  const FaceTable t;
  const auto table = std::make_shared<const ClassTable>(t.b.build());
  const auto layout = face_byte_layout(*table);
  ASSERT_NE(layout, nullptr);
  // The cut type and the render style are one step, the style 4 bytes in.
  ASSERT_TRUE(layout->steps);
  EXPECT_EQ(layout->fields.size(), 7u);
  EXPECT_EQ(layout->steps->strides.size(), 6u);
  EXPECT_EQ(layout->steps->style_at, 4u);
  FaceByteLayout one_by_one = *layout;
  one_by_one.steps.reset();
  one_by_one.places.reset();
  const FaceSpec spec{0x84000, -3, 42, true, 2, false};
  const Bytes record = face_record(t, {spec});
  // The face follows the holder's 2 + 4 + 6 bytes: graphics information,
  // a first loop, two regions (one null), a null filling, the cut type,
  // the style and the surface.
  const std::size_t face_bytes = 16 + 6 + (4 + 6 + 4) + 4 + 4 + 4 + 6;
  const Bytes face(record.begin() + 12, record.begin() + 12 + face_bytes);
  const auto read = read_face_bytes(*layout, face);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->flags, 0x84000);
  EXPECT_EQ(read->command, -3);
  EXPECT_EQ(read->style, 42);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes count_past = face;
  count_past[22] = 3;
  Bytes huge_count = face;
  std::memset(huge_count.data() + 22, 0xFF, 4);
  Bytes longer = face;
  longer.push_back(0);
  const std::vector<Case> cases{
      {"cut within the graphics information", Bytes(face.begin(), face.begin() + 10)},
      {"cut within a pointer's class tag", Bytes(face.begin(), face.begin() + 21)},
      {"cut before the regions' count", Bytes(face.begin(), face.begin() + 24)},
      {"cut within the surface pointer", Bytes(face.begin(), face.end() - 1)},
      {"a count past the span", count_past},
      {"the largest count", huge_count},
      {"a byte beyond the last field", longer},
      {"no bytes", Bytes{}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(read_face_bytes(*layout, c.bytes)) << c.name;
    EXPECT_FALSE(read_face_bytes_stepped(*layout, c.bytes)) << c.name;
    EXPECT_FALSE(read_face_bytes(one_by_one, c.bytes)) << c.name;
  }
  const auto text = [](const std::optional<FaceBytesRead>& r) {
    return r ? std::to_string(r->flags) + " " + std::to_string(r->command) + " " +
                   std::to_string(r->style)
             : std::string("refused");
  };
  // Every cut of the face and every byte more, joined and one by one.
  for (std::size_t size = 0; size <= face.size() + 8; ++size) {
    Bytes some(face.begin(),
               face.begin() + static_cast<std::ptrdiff_t>(std::min(size, face.size())));
    some.resize(size, 0);
    EXPECT_EQ(text(read_face_bytes(*layout, some)), text(read_face_bytes(one_by_one, some)))
        << size;
    EXPECT_EQ(text(read_face_bytes_stepped(*layout, some)), text(read_face_bytes(one_by_one, some)))
        << size;
  }

  const GrepClasses grep = GrepClasses::from_class_table(table);
  const RecordSpan span{0, 0, record.size(), 0};
  const auto fields = graphics_reader_fields(table);
  const ArenaDecodedRecord some(*table, OverrideLengths{}, record, span, LongByteLists::Kept,
                                NumberLists::Packed, RecordReach::Whole, fields.get());
  ASSERT_TRUE(some.record().complete());
  const std::vector<std::uint64_t> faces = positions_of(some.record(), t.face);
  ASSERT_EQ(faces.size(), 1u);
  const RecordBytes short_bytes{table.get(),
                                std::span<const std::uint8_t>(record).first(12 + face_bytes - 1)};
  EXPECT_FALSE(face_own_values(grep, some.record(), faces[0],
                               some.record().objects[faces[0]].object, &short_bytes));
}

// The index the single pointer of field `i` holds in `face_bytes_of`: the
// link, told apart field by field where it is not null, so that a link read
// from another pointer than its own reads another value.
std::uint32_t link_of_field(std::uint32_t link, std::size_t i) {
  return link == 0 ? 0 : link ^ static_cast<std::uint32_t>(i << 8);
}

// One face's bytes as `layout` steps through them: a pattern in the fixed
// fields, two items in each counted list (the pointers among them one null,
// one not), and in each single pointer `link_of_field`, the surface and the
// first loop among them.
Bytes face_bytes_of(const FaceByteLayout& layout, std::uint32_t link) {
  Bytes b;
  std::uint8_t pattern = 3;
  const auto fixed = [&](std::uint64_t bytes) {
    for (std::uint64_t i = 0; i < bytes; ++i) b.push_back(pattern += 5);
  };
  const auto pointer = [&](std::uint32_t index) {
    put(b, index, 4);
    if (index != 0) fixed(2);
  };
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    const FieldStride& field = layout.fields[i];
    if (!field.counted && !field.owning) {
      fixed(field.bytes);
    } else if (!field.counted) {
      pointer(link_of_field(link, i));
    } else {
      put(b, 2, 4);
      for (const std::uint32_t item : {0u, 7u}) field.owning ? pointer(item) : fixed(field.bytes);
    }
  }
  return b;
}

// A face whose fields of no fixed size are few is read at fixed places as
// stepping through its runs of fields reads it: the same numbers and
// links, refused at the same sizes, whatever a pointer before them holds
// (null, without a tag after it; an index; the largest one). Read with the
// tag's two bytes always or never counted, a list's items left out, a run
// of fixed fields after a pointer not moved by it, the bounds checked at
// the end alone where a read comes first, or a link taken from another
// pointer, some size reads where stepping refuses, or other values.
TEST(FaceBytes, ReadAtFixedPlacesAsSteppingThroughTheFieldsReads) {
  using Fields = std::vector<FieldDef>;
  struct Case {
    const char* name;
    FaceTable::Shape shape;
    bool places;
  };
  const std::vector<Case> cases{
      {"the shape the fixtures store", nullptr, true},
      // As real files store it: a number more before the render style,
      // which lies 4 bytes into a run of three, and in some a pointer more
      // after the filling.
      {"the shape real files store",
       [](const FaceTable&, Fields&, Fields& f) {
         f.insert(f.begin() + 4, field("m_more", type_word(4)));
       },
       true},
      {"the shape real files store, with a pointer more",
       [](const FaceTable&, Fields&, Fields& f) {
         f.insert(f.begin() + 3, field("m_pMore", kOwning));
         f.insert(f.begin() + 5, field("m_more", type_word(4)));
       },
       true},
      {"a counted list of numbers and fixed fields after the surface",
       [](const FaceTable&, Fields&, Fields& f) {
         f.push_back(field("m_more", type_word(7, 0, 5)));
         f.push_back(field("m_w", type_word(2)));
       },
       true},
      {"the render style first, the first loop last",
       [](const FaceTable&, Fields&, Fields& f) {
         std::rotate(f.begin(), f.begin() + 4, f.end());
         std::rotate(f.begin() + 1, f.begin() + 2, f.end());
       },
       true},
      {"as many fields of no fixed size as places hold",
       [](const FaceTable&, Fields&, Fields& f) {
         for (const char* name : {"m_a", "m_b"}) f.push_back(field(name, type_word(7, 0, 5)));
       },
       true},
      {"more fields of no fixed size than places hold",
       [](const FaceTable&, Fields&, Fields& f) {
         for (const char* name : {"m_a", "m_b", "m_c"})
           f.push_back(field(name, type_word(7, 0, 5)));
       },
       false},
  };
  for (const Case& c : cases) {
    const FaceTable t(c.shape);
    const ClassTable table = t.b.build();
    const auto layout = face_byte_layout(table);
    ASSERT_NE(layout, nullptr) << c.name;
    ASSERT_TRUE(layout->links) << c.name;
    ASSERT_EQ(layout->places.has_value(), c.places) << c.name;
    std::size_t read_whole = 0;
    for (const std::uint32_t link : {0u, 9u, 0xFFFFFFFFu}) {
      const Bytes face = face_bytes_of(*layout, link);
      for (std::size_t size = 0; size <= face.size() + 8; ++size) {
        Bytes some(face.begin(),
                   face.begin() + static_cast<std::ptrdiff_t>(std::min(size, face.size())));
        some.resize(size, 0);
        const auto in_place = read_face_bytes(*layout, some);
        const auto stepped = read_face_bytes_stepped(*layout, some);
        ASSERT_EQ(in_place.has_value(), stepped.has_value())
            << c.name << ", link " << link << ", " << size << " bytes";
        if (!in_place) continue;
        ++read_whole;
        EXPECT_EQ(size, face.size()) << c.name << ", link " << link;
        EXPECT_EQ(in_place->flags, stepped->flags) << c.name << ", link " << link;
        EXPECT_EQ(in_place->command, stepped->command) << c.name << ", link " << link;
        EXPECT_EQ(in_place->style, stepped->style) << c.name << ", link " << link;
        const std::uint32_t surface = link_of_field(link, layout->links->surface);
        const std::uint32_t first_loop = link_of_field(link, layout->links->first_loop);
        EXPECT_EQ(in_place->surface, surface) << c.name << ", link " << link;
        EXPECT_EQ(in_place->first_loop, first_loop) << c.name << ", link " << link;
        EXPECT_EQ(stepped->surface, surface) << c.name << ", link " << link;
        EXPECT_EQ(stepped->first_loop, first_loop) << c.name << ", link " << link;
      }
    }
    // Each link is read from the one size it fills.
    EXPECT_EQ(read_whole, 3u) << c.name;
  }
}

TEST(FaceBytes, AreReadOnlyFromAFaceClassOfTheOneShape) {
  using Fields = std::vector<FieldDef>;
  struct Case {
    const char* name;
    FaceTable::Shape shape;
    bool layout;
    bool links = layout;
    std::size_t pointer_fields = 4;
  };
  const std::vector<Case> cases{
      {"the shape files store", nullptr, true},
      {"a counted list of numbers more",
       [](const FaceTable&, Fields&, Fields& f) {
         f.push_back(field("m_more", type_word(7, 0, 5)));
       },
       true},
      {"flags of a signed number",
       [](const FaceTable&, Fields& i, Fields&) { i[3] = field("m_flags", type_word(4)); }, false},
      {"no control command", [](const FaceTable&, Fields& i, Fields&) { i.erase(i.begin() + 1); },
       false},
      {"a second field of flags",
       [](const FaceTable&, Fields& i, Fields&) { i.push_back(field("m_flags", type_word(5))); },
       false},
      {"a graphics information of a counted list",
       [](const FaceTable&, Fields& i, Fields&) {
         i.push_back(field("m_more", type_word(4, 0, 5)));
       },
       false},
      {"a render style of a plain number",
       [](const FaceTable&, Fields&, Fields& f) { f[4] = field("m_renderStyleId", type_word(4)); },
       false},
      {"no render style", [](const FaceTable&, Fields&, Fields& f) { f.pop_back(); }, false},
      {"a string among the fields",
       [](const FaceTable&, Fields&, Fields& f) { f.push_back(field("m_name", type_word(8))); },
       false},
      {"a fixed-count list of pointers",
       [](const FaceTable&, Fields&, Fields& f) {
         f.push_back(field("m_pairs", type_word(14, 1, 1), 2));
       },
       false},
      {"a blob pointer",
       [](const FaceTable&, Fields&, Fields& f) { f.push_back(field("m_blob", kOwning)); }, false},
      {"a field another reader takes",
       [](const FaceTable&, Fields&, Fields& f) {
         f.push_back(field("m_orientFlag", type_word(1)));
       },
       false},
      // Kept as the pointers they may hold, these leave the face its layout
      // but not its links.
      {"a first loop of a list of pointers",
       [](const FaceTable&, Fields&, Fields& f) { f[0] = field("m_pFirstLoop", kOwningList); },
       true, false},
      {"a second first loop",
       [](const FaceTable&, Fields&, Fields& f) { f.push_back(field("m_pFirstLoop", kOwning)); },
       true, false, 5},
      {"pointers of a name another reader takes",
       [](const FaceTable&, Fields&, Fields& f) { f.push_back(field("m_pFaces", kOwningList)); },
       true, false, 5},
      {"no first loop", [](const FaceTable&, Fields&, Fields& f) { f.erase(f.begin()); }, true,
       false, 3},
  };
  for (const Case& c : cases) {
    const FaceTable t(c.shape);
    const auto table = std::make_shared<const ClassTable>(t.b.build());
    const auto layout = face_byte_layout(*table);
    EXPECT_EQ(layout != nullptr, c.layout) << c.name;
    // Decoded without any value only where the bytes give the links too.
    const bool links = layout && layout->links;
    EXPECT_EQ(links, c.links) << c.name;
    const GrepClasses grep = GrepClasses::from_class_table(table);
    EXPECT_EQ(grep.face_layout != nullptr, c.layout) << c.name;
    EXPECT_EQ(grep.is_bare(t.face) && grep.is_bare(t.derived), c.links) << c.name;
    EXPECT_FALSE(grep.is_bare(t.wider)) << c.name;
    // Met as a node, a face is read again whole: its values may be gone.
    EXPECT_TRUE(grep.is_narrowed(t.face)) << c.name;
    if (layout) {
      EXPECT_TRUE(layout->reads(t.face) && layout->reads(t.derived)) << c.name;
      EXPECT_FALSE(layout->reads(t.wider) || layout->reads(t.target)) << c.name;
    }
    // Faces keep their pointers alone where they can be read from their
    // bytes, their values else; a class that adds a field keeps them always.
    const auto fields = graphics_reader_fields(table);
    const std::size_t pointers = c.layout ? c.pointer_fields : 0;
    for (const std::uint16_t tag : {t.face, t.derived}) {
      const FieldKeepMask* mask = fields->of_class(tag);
      ASSERT_NE(mask, nullptr) << c.name;
      EXPECT_EQ(mask->kept() == pointers, c.layout) << c.name;
    }
    const FieldKeepMask* wider = fields->of_class(t.wider);
    ASSERT_NE(wider, nullptr) << c.name;
    EXPECT_GT(wider->kept(), 4u) << c.name;
  }
}

}  // namespace
}  // namespace quelmar
