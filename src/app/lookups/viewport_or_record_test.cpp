/*
 * Drives read_viewport_or_record over a small batch whose two records consist of nothing but a
 * class tag. The variant alternative that comes back shows which path a span took, and in the
 * first test a count of reader calls confirms it. The other tests cover a reader that yields
 * nothing and offsets that leave no room for a tag.
 */
#include "src/app/lookups/viewport_or_record.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "quelmar/archive/archive_test_support.hpp"

namespace dorvek {
namespace {

using quelmar::testing::Bytes;

// Carries the reader's two arguments back, so a test can see what was passed on.
struct Viewport {
  std::uint16_t tag = 0;
  std::size_t body_size = 0;
};

// The batch is six bytes long: two of filler, the viewport tag at offset 2 and the other tag at
// offset 4.
struct Fixture {
  quelmar::ClassTable classes;
  std::uint16_t viewport = 0;
  std::uint16_t other = 0;
  Bytes batch;
  ViewportClasses viewport_classes;

  Fixture() {
    quelmar::testing::TableBuilder builder;
    viewport = builder.add("Viewport", {});
    other = builder.add("ViewSheet", {});
    classes = builder.build();
    // The only tag sits in the middle slot, so the lookup has to step over an empty one to find
    // it.
    viewport_classes.tags = {std::nullopt, viewport, std::nullopt};
    batch = {0xAA, 0xBB};  // bytes before the bodies
    quelmar::testing::put(batch, viewport, 2);
    quelmar::testing::put(batch, other, 2);
  }

  // The default length covers just the tag, and 77 is the id a decoded record must bring back.
  SheetRecordSpan span(std::uint64_t offset, std::array<bool, 3> flags, std::uint64_t len = 2) {
    return {quelmar::RecordSpan{77, offset, len, 0}, flags};
  }
};

TEST(ReadViewportOrRecord, ViewportPathOnlyForItsFlagsAndClasses) {
  Fixture f;
  int reads = 0;
  auto reader = [&](std::span<const std::uint8_t> body,
                    std::uint16_t tag) -> std::optional<Viewport> {
    ++reads;
    return Viewport{tag, body.size()};
  };
  struct Case {
    const char* name;
    std::uint64_t offset;
    std::array<bool, 3> flags;
    bool viewport;
  };
  // Each later case changes exactly one condition of the first, either one flag or the class, so
  // each condition is shown to matter by itself.
  const Case cases[] = {
      {"viewport class with flags (no, yes, no)", 2, {false, true, false}, true},
      {"first flag set", 2, {true, true, false}, false},
      {"third flag set", 2, {false, true, true}, false},
      {"second flag clear", 2, {false, false, false}, false},
      {"not a viewport class", 4, {false, true, false}, false},
  };
  for (const Case& c : cases) {
    // Reset here so that the count belongs to this case alone.
    reads = 0;
    const auto out = read_viewport_or_record(f.span(c.offset, c.flags), f.batch, f.classes,
                                             f.viewport_classes, reader);
    ASSERT_TRUE(out.has_value()) << c.name;
    EXPECT_EQ(reads, c.viewport ? 1 : 0) << c.name;
    if (c.viewport) {
      const auto* viewport = std::get_if<Viewport>(&*out);
      ASSERT_NE(viewport, nullptr) << c.name;
      EXPECT_EQ(viewport->tag, f.viewport);
      // The body handed to the reader still includes the tag, hence two bytes.
      EXPECT_EQ(viewport->body_size, 2u);
      continue;
    }
    const auto* record = std::get_if<DecodedSheetRecord>(&*out);
    ASSERT_NE(record, nullptr) << c.name;
    EXPECT_EQ(record->id, 77) << c.name;
    EXPECT_EQ(record->flags, c.flags) << c.name;
    EXPECT_FALSE(record->record.error.has_value()) << c.name;
    ASSERT_NE(record->record.root(), nullptr) << c.name;
    // A viewport record whose flags are wrong still decodes under its own class.
    EXPECT_EQ(record->record.root()->tag, c.offset == 2 ? f.viewport : f.other) << c.name;
  }
}

// An empty reader result is final: the span is not decoded the general way instead.
TEST(ReadViewportOrRecord, ReaderWithoutAViewportGivesNothing) {
  Fixture f;
  auto none = [](std::span<const std::uint8_t>, std::uint16_t) -> std::optional<Viewport> {
    return std::nullopt;
  };
  EXPECT_FALSE(read_viewport_or_record(f.span(2, {false, true, false}), f.batch, f.classes,
                                       f.viewport_classes, none)
                   .has_value());
}

TEST(ReadViewportOrRecord, SpanPastTheBatchDecodesToAnError) {
  Fixture f;
  auto reader = [](std::span<const std::uint8_t>, std::uint16_t) -> std::optional<Viewport> {
    return Viewport{};
  };
  // In the six-byte batch one byte is left at offset 5 and none at 6, while the last offset lies
  // far beyond. The flags are those of the viewport path, so it is the unreadable tag that sends
  // these spans to the decoder.
  for (const std::uint64_t offset : {std::uint64_t{5}, std::uint64_t{6}, std::uint64_t{1} << 62}) {
    const auto out = read_viewport_or_record(f.span(offset, {false, true, false}), f.batch,
                                             f.classes, f.viewport_classes, reader);
    ASSERT_TRUE(out.has_value());
    const auto* record = std::get_if<DecodedSheetRecord>(&*out);
    ASSERT_NE(record, nullptr) << offset;
    EXPECT_TRUE(record->record.error.has_value()) << offset;
    EXPECT_EQ(record->record.root(), nullptr);
  }
}

}  // namespace
}  // namespace dorvek
