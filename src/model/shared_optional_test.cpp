#include "src/model/shared_optional.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/model/model_records.hpp"

namespace dorvek {
namespace {

const WallLine kLine{{1, 2, 3}, {4, 5, 3}, 9, 0.5};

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
      {"member through ->", [](auto& h) { h->start[0] = 7; }, moved},
      {"through *", [](auto& h) { (*h).height = 12; }, taller},
      {"through value()", [](auto& h) { h.value().height = 12; }, taller},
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

// The copies of one value, made and let go on many threads at once, count
// their holders in one word: counted apart, a value would be freed while
// held (or never), which the sanitizers report.
TEST(SharedOptional, CopiesMadeAndDroppedOnManyThreadsKeepTheValue) {
  const SharedOptional<WallLine> held(kLine);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&held] {
      for (int k = 0; k < 20000; ++k) {
        SharedOptional<WallLine> copy = held;
        SharedOptional<WallLine> moved = std::move(copy);
        if (k % 1000 == 0) moved->height += 1;  // made its own, the held one untouched
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(held, kLine);
}

}  // namespace
}  // namespace dorvek
