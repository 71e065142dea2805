// The stream a text note record keeps: found through the root's one owning
// pointer, read byte for byte whether Revit stored the bytes signed or
// unsigned, and refused whole when an item is no byte.

#include "quelmar/native_notes/saved_rtf.hpp"

#include <gtest/gtest.h>

#include "quelmar/archive/decoded_record.hpp"

namespace quelmar {
namespace {

ObjectField named(std::string name, ArchiveValue value) {
  return {std::make_shared<const std::string>(std::move(name)), std::move(value)};
}

// A root owning `owned` objects through "m_oSavedRtfData" (all but the first
// left undecoded when `decoded_targets` is 1), each holding `stream`.
DecodedRecord note_record(ArchiveValue stream, std::size_t owned = 1,
                          std::size_t decoded_targets = 1) {
  DecodedRecord r;
  Object root;
  av::List pointers;
  for (std::size_t k = 0; k < owned; ++k)
    pointers.items.push_back(av::Ptr{static_cast<std::uint32_t>(3 + k), 13});
  root.fields.push_back(named("m_orig", av::Int{0}));
  root.fields.push_back(
      named("m_oSavedRtfData", owned == 1 ? pointers.items.front() : ArchiveValue(pointers)));
  r.objects.push_back({2, root});
  r.pointer_targets.push_back({});
  for (std::size_t k = 0; k < owned; ++k) {
    Object holder;
    holder.fields.push_back(named("m_arrRtfStream", stream));
    r.objects.push_back({static_cast<std::uint32_t>(3 + k), holder});
    r.pointer_targets.front().push_back(k < decoded_targets ? 1 + k : kNoPosition);
    r.pointer_targets.push_back({});
  }
  return r;
}

av::List ints(std::initializer_list<std::int64_t> values) {
  av::List out;
  for (const std::int64_t v : values) out.items.push_back(av::Int{v});
  return out;
}

TEST(SavedRtf, ReadsTheOwnedStreamOrNothing) {
  struct Case {
    const char* what;
    DecodedRecord record;
    std::optional<std::vector<std::uint8_t>> bytes;
  };
  av::List with_text = ints({'{', 'a'});
  with_text.items.push_back(av::Str{"b"});
  const Case cases[] = {
      {"unsigned bytes", note_record(ints({'{', 0x80, 0xff, 0})),
       std::vector<std::uint8_t>{'{', 0x80, 0xff, 0}},
      {"signed bytes", note_record(ints({'{', -128, -1})),
       std::vector<std::uint8_t>{'{', 0x80, 0xff}},
      {"an empty stream", note_record(av::List{}), std::vector<std::uint8_t>{}},
      {"an item past a byte", note_record(ints({'{', 256})), std::nullopt},
      {"an item below a signed byte", note_record(ints({'{', -129})), std::nullopt},
      {"an item that is no integer", note_record(with_text), std::nullopt},
      {"a stream that is no list", note_record(av::Int{7}), std::nullopt},
      {"two owned holders", note_record(ints({'a'}), 2, 2), std::nullopt},
      {"the holder left undecoded", note_record(ints({'a'}), 1, 0), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto saved = read_saved_rtf(c.record);
    ASSERT_EQ(saved.has_value(), c.bytes.has_value());
    if (!saved) continue;
    EXPECT_EQ(saved->object, 1u);
    EXPECT_EQ(saved->bytes, *c.bytes);
  }
  EXPECT_FALSE(read_saved_rtf(DecodedRecord{}));
}

}  // namespace
}  // namespace quelmar
