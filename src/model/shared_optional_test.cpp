#include "src/model/shared_optional.hpp"

#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/model/model_records.hpp"

namespace dorvek {
namespace {

const WallLine kLine{{1, 2, 3}, {4, 5, 3}, 9, 0.5};

// Known as an optional to the record readers: else a snapshot field of one
// would be required, and an element without a wall line would not read.
static_assert(json::IsOptional<SharedOptional<WallLine>>::value);
static_assert(json::IsOptional<std::optional<WallLine>>::value);
static_assert(!json::IsOptional<WallLine>::value);

// Every way of writing a holder leaves a copy made before untouched: a
// write in place while another holds the value would move the document's
// element (the copy as read) along with the edited one.
TEST(SharedOptional, AWriteThroughOneCopyNeverShowsInAnother) {
  struct Case {
    const char* name;
    std::function<void(SharedOptional<WallLine>&)> write;
    std::optional<WallLine> written;
  };
  WallLine moved = kLine;
  moved.start[0] = 7;
  WallLine taller = kLine;
  taller.height = 12;
  const WallLine other{{0, 0, 0}, {1, 0, 0}, 2, 0.1};
  const std::vector<Case> cases = {
      {"a member through edit()", [](auto& h) { h.edit().start[0] = 7; }, moved},
      {"another member through edit()", [](auto& h) { h.edit().height = 12; }, taller},
      {"a value assigned", [&](auto& h) { h = other; }, other},
      {"an optional assigned", [&](auto& h) { h = std::optional<WallLine>(other); }, other},
      {"emplaced", [&](auto& h) { h.emplace(other); }, other},
      {"nullopt assigned", [](auto& h) { h = std::nullopt; }, std::nullopt},
      {"reset", [](auto& h) { h.reset(); }, std::nullopt},
  };
  for (const Case& c : cases) {
    const SharedOptional<WallLine> kept(kLine);
    SharedOptional<WallLine> edited = kept;
    ASSERT_TRUE(edited.shares_with(kept)) << c.name;
    c.write(edited);
    EXPECT_EQ(kept, kLine) << c.name;
    EXPECT_EQ(edited, c.written) << c.name;
    EXPECT_FALSE(edited.shares_with(kept)) << c.name;
  }
}

// Compared by value as a std::optional is, whether or not the two share.
TEST(SharedOptional, ComparesAsAnOptionalOfItsValue) {
  struct Case {
    const char* name;
    std::optional<WallLine> a, b;
    bool equal;
  };
  WallLine apart = kLine;
  apart.thickness = 0.25;
  const std::vector<Case> cases = {
      {"both empty", std::nullopt, std::nullopt, true},
      {"empty and a value", std::nullopt, kLine, false},
      {"a value and empty", kLine, std::nullopt, false},
      {"equal values held apart", kLine, kLine, true},
      {"different values", kLine, apart, false},
  };
  for (const Case& c : cases) {
    const SharedOptional<WallLine> a(c.a), b(c.b);
    EXPECT_EQ(a == b, c.equal) << c.name;
    EXPECT_EQ(b == a, c.equal) << c.name;
    EXPECT_EQ(a == c.b, c.equal) << c.name;
    EXPECT_EQ(c.b == a, c.equal) << c.name;
    EXPECT_EQ(a == std::nullopt, !c.a) << c.name;
    EXPECT_EQ(std::optional<WallLine>(a), c.a) << c.name;
  }
}

TEST(SharedOptional, ReadsAsAnOptional) {
  const SharedOptional<std::array<double, 4>> none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.value_or(std::array<double, 4>{1, 2, 3, 4}), (std::array<double, 4>{1, 2, 3, 4}));
  const SharedOptional<std::array<double, 4>> insert = std::array<double, 4>{5, 6, 7, 0.5};
  ASSERT_TRUE(insert.has_value());
  EXPECT_EQ((*insert)[3], 0.5);
  EXPECT_EQ(insert.value_or(std::array<double, 4>{}), (std::array<double, 4>{5, 6, 7, 0.5}));
  // A const read of a shared value copies nothing.
  const SharedOptional<std::array<double, 4>> copy = insert;
  EXPECT_EQ(copy->at(0), 5);
  EXPECT_TRUE(copy.shares_with(insert));
}

// Reads through a holder that is not const (an `Element&`, as an edit takes
// it before it may refuse) must not make the value its own: that would copy
// for nothing and write the block pointer while another thread reads it.
TEST(SharedOptional, AReadThroughANonConstHolderNeverCopies) {
  struct Case {
    const char* name;
    std::function<double(SharedOptional<WallLine>&)> read;
  };
  const std::vector<Case> cases = {
      {"through ->", [](auto& h) { return h->height; }},
      {"through *", [](auto& h) { return (*h).height; }},
      {"through value()", [](auto& h) { return h.value().height; }},
      {"through value_or", [](auto& h) { return h.value_or(WallLine{}).height; }},
  };
  for (const Case& c : cases) {
    const SharedOptional<WallLine> kept(kLine);
    SharedOptional<WallLine> reader = kept;
    EXPECT_EQ(c.read(reader), kLine.height) << c.name;
    EXPECT_TRUE(reader.shares_with(kept)) << c.name;
  }
}

// The reference edit() hands out belongs to the holder at the moment of the
// edit: a copy made before it keeps the old value, and one made after shares
// the new one (and only the next edit of either parts them again).
TEST(SharedOptional, AnEditIsTheHoldersAloneAtTheTimeItIsMade) {
  SharedOptional<WallLine> edited(kLine);
  const SharedOptional<WallLine> before = edited;
  edited.edit().height = 12;
  EXPECT_EQ(before->height, kLine.height);
  EXPECT_FALSE(edited.shares_with(before));

  SharedOptional<WallLine> after = edited;
  EXPECT_TRUE(after.shares_with(edited));
  EXPECT_EQ(after->height, 12);
  after.edit().thickness = 0.75;
  EXPECT_EQ(edited->thickness, kLine.thickness);
  EXPECT_EQ(after->height, 12);
  EXPECT_FALSE(after.shares_with(edited));

  // Alone, an edit writes in place: no copy, so references into it stay.
  const WallLine* place = &*edited;
  edited.edit().start[0] = 7;
  EXPECT_EQ(&*edited, place);
  EXPECT_EQ(edited->start[0], 7);
}

// What the header promises where it differs from a std::optional: two
// holders of one block are equal without comparing values, so a NaN held by
// both equals itself; and a holder moved from is empty.
TEST(SharedOptional, DiffersFromAnOptionalAsTheHeaderSays) {
  WallLine odd = kLine;
  odd.height = std::numeric_limits<double>::quiet_NaN();
  const SharedOptional<WallLine> a(odd);
  const SharedOptional<WallLine> shared = a;
  const SharedOptional<WallLine> apart(odd);
  EXPECT_TRUE(a == shared);
  EXPECT_FALSE(a == apart);

  SharedOptional<WallLine> from(kLine);
  const SharedOptional<WallLine> to = std::move(from);
  EXPECT_FALSE(from.has_value());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(to, kLine);
}

TEST(SharedOptionalDeathTest, EditingAnEmptyHolderAborts) {
  SharedOptional<WallLine> none;
  EXPECT_DEATH(none.edit().height = 1, "empty optional");
}

// The copies of one value, made and let go on many threads at once, count
// their holders in one word: counted apart, a value would be freed while
// held (or never). The suite has no thread sanitizer, so a count that is not
// atomic fails here only sometimes, as a double free or a use after free
// that the address sanitizer happens to catch.
TEST(SharedOptional, CopiesMadeAndDroppedOnManyThreadsKeepTheValue) {
  const SharedOptional<WallLine> held(kLine);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&held] {
      for (int k = 0; k < 20000; ++k) {
        SharedOptional<WallLine> copy = held;
        SharedOptional<WallLine> moved = std::move(copy);
        if (k % 1000 == 0) moved.edit().height += 1;  // made its own, the held one untouched
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(held, kLine);
}

}  // namespace
}  // namespace dorvek
