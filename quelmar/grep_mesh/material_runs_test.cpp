/*
 * Checks MaterialRuns by doing the same writes to it and to a std::vector and comparing the two
 * after every step. The step sequences are chosen to cross between the holder's own room for one
 * run and a heap block, in both directions, and to copy, move and assign from either. expect_same
 * is the shared comparison, and it looks at the runs through each way of reading them. Further
 * tests cover what the vector cannot show: the exact capacity after shrinking, appending a run of
 * the list to itself, equality across different rooms, and the size of the holder.
 */
#include "quelmar/grep_mesh/material_runs.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

MaterialRun run(std::uint32_t first, std::int64_t material) { return {first, material}; }

// Compares by index, by ends, by operator== and by conversion to a vector, since these are
// separate members that could disagree.
void expect_same(const MaterialRuns& runs, const std::vector<MaterialRun>& model,
                 const std::string& what) {
  // A failed ASSERT leaves this function but not the calling test. It has to come first, because
  // the loop below indexes runs up to the model's size.
  ASSERT_EQ(runs.size(), model.size()) << what;
  EXPECT_EQ(runs.empty(), model.empty()) << what;
  EXPECT_GE(runs.capacity(), runs.size()) << what;
  EXPECT_TRUE(runs == model) << what;
  EXPECT_EQ(std::vector<MaterialRun>(runs), model) << what;
  for (std::size_t i = 0; i < model.size(); ++i) EXPECT_EQ(runs[i], model[i]) << what << " " << i;
  // front() and back() need at least one run; on an empty list back() would index size_ - 1, which
  // wraps round.
  if (!model.empty()) {
    EXPECT_EQ(runs.front(), model.front()) << what;
    EXPECT_EQ(runs.back(), model.back()) << what;
  }
}

// The runs are written as a vector would be, step by step, through every
// move between the holder's own room and the heap; after each step they
// must read as the vector does.
TEST(MaterialRuns, ReadsAsAVectorWrittenTheSameWay) {
  enum class Step { Push, Shrink, Clear, Reserve8, CopyOut, MoveOut, AssignFromCopy };
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  // Capacities decide which room a row reaches. Two pushes give a heap block of 2, clear() keeps
  // it, and shrinking with one run then returns to the holder. After Reserve8 the ninth push finds
  // 8 of 8 used and doubles to 16, and the shrink leaves a block of 9.
  const std::vector<Case> cases = {
      {"one run stays in the holder", {Step::Push, Step::Shrink}},
      {"a second run moves both to the heap", {Step::Push, Step::Push, Step::Push}},
      {"shrunk back to one run", {Step::Push, Step::Push, Step::Clear, Step::Push, Step::Shrink}},
      {"shrunk to none", {Step::Push, Step::Push, Step::Clear, Step::Shrink, Step::Push}},
      {"reserved room then filled past it",
       {Step::Reserve8, Step::Push, Step::Push, Step::Push, Step::Push, Step::Push, Step::Push,
        Step::Push, Step::Push, Step::Push, Step::Shrink}},
      {"copied from the holder's room", {Step::Push, Step::CopyOut, Step::Push}},
      {"copied from the heap", {Step::Push, Step::Push, Step::Push, Step::CopyOut, Step::Push}},
      {"moved from the holder's room", {Step::Push, Step::MoveOut, Step::Push}},
      {"moved from the heap", {Step::Push, Step::Push, Step::MoveOut, Step::Push, Step::Push}},
      {"assigned over heap room", {Step::Push, Step::Push, Step::Push, Step::AssignFromCopy}},
      {"assigned over none", {Step::AssignFromCopy, Step::Push, Step::AssignFromCopy}},
  };
  for (const Case& c : cases) {
    MaterialRuns runs;
    std::vector<MaterialRun> model;
    std::uint32_t next = 0;
    for (std::size_t s = 0; s < c.steps.size(); ++s) {
      const std::string what = c.name + ", step " + std::to_string(s);
      switch (c.steps[s]) {
        case Step::Push: {
          const MaterialRun added = run(next, 100 + next);
          // Each pushed run is different, (0, 100), (3, 103), (6, 106), so a lost, repeated or
          // misplaced run shows up in the comparison.
          next += 3;
          runs.push_back(added);
          model.push_back(added);
          break;
        }
        case Step::Shrink: runs.shrink_to_fit(); break;
        case Step::Clear:
          runs.clear();
          model.clear();
          break;
        case Step::Reserve8:
          runs.reserve(8);
          EXPECT_GE(runs.capacity(), 8u) << what;
          break;
        // Covers both the copy constructor and assignment to an empty holder. Both copies are
        // destroyed at the end of this block, so the check after the switch also shows that the
        // source still owns its own runs.
        case Step::CopyOut: {
          const MaterialRuns copy(runs);
          expect_same(copy, model, what + " (the copy)");
          MaterialRuns assigned;
          assigned = runs;
          expect_same(assigned, model, what + " (assigned)");
          break;
        }
        // The source must be empty after the move. The runs are then moved back, which tests move
        // assignment too and lets later steps go on with an unchanged model.
        case Step::MoveOut: {
          MaterialRuns moved(std::move(runs));
          expect_same(moved, model, what + " (moved into)");
          EXPECT_TRUE(runs.empty()) << what;  // NOLINT(bugprone-use-after-move)
          runs = std::move(moved);
          break;
        }
        case Step::AssignFromCopy: {
          const std::vector<MaterialRun> other = {run(0, 7), run(6, 8)};
          // The vector becomes a temporary MaterialRuns by the implicit constructor, which is then
          // moved in, so the old room is released first.
          runs = other;
          model = other;
          break;
        }
      }
      expect_same(runs, model, what);
    }
  }
}

TEST(MaterialRuns, ShrinkingLeavesNoRoomPastTheRuns) {
  struct Case {
    std::size_t runs;
    std::size_t capacity_after;
  };
  // No runs still means a capacity of 1, because the holder's own room cannot be given up.
  for (const Case& c : std::vector<Case>{{0, 1}, {1, 1}, {2, 2}, {5, 5}}) {
    MaterialRuns runs;
    for (std::size_t i = 0; i < c.runs; ++i) runs.push_back(run(static_cast<std::uint32_t>(i), 1));
    // Puts every row on the heap with spare room. Without it the rows of 0 and 1 runs would
    // already have capacity 1, and shrinking would do nothing.
    runs.reserve(16);
    runs.shrink_to_fit();
    EXPECT_EQ(runs.capacity(), c.capacity_after) << c.runs;
    EXPECT_EQ(runs.size(), c.runs);
  }
}

// A run of the list itself given back to it, as the room moves from the
// holder to the heap and from one heap block to a larger one.
TEST(MaterialRuns, AppendsItsOwnRunAsItsRoomMoves) {
  MaterialRuns runs = {run(0, 5)};
  std::vector<MaterialRun> model = {run(0, 5)};
  for (int k = 0; k < 5; ++k) {
    // back() refers into the room that push_back may be about to free. From one run, the five
    // pushes move the room at sizes 1, 2 and 4, to capacities 2, 4 and 8.
    runs.push_back(runs.back());
    model.push_back(model.back());
    ASSERT_TRUE(runs == model) << k;
  }
}

TEST(MaterialRuns, ComparesByRunsNotByRoom) {
  MaterialRuns in_holder = {run(0, 5)};
  MaterialRuns on_heap = {run(0, 5), run(3, 6)};
  EXPECT_FALSE(in_holder == on_heap);
  // Clearing keeps the heap block of 2, so the next push leaves a single run on the heap, equal to
  // the one in the holder.
  on_heap.clear();
  on_heap.push_back(run(0, 5));
  EXPECT_GT(on_heap.capacity(), in_holder.capacity());
  EXPECT_TRUE(in_holder == on_heap);
  on_heap[0].material_id = 9;
  EXPECT_FALSE(in_holder == on_heap);
}

TEST(MaterialRuns, TakesNoMoreRoomThanAVector) {
  // Two 4-byte counts and a union of 16 bytes make 24, the size of a vector of three 8-byte
  // pointers.
  EXPECT_LE(sizeof(MaterialRuns), sizeof(std::vector<MaterialRun>));
}

}  // namespace
}  // namespace quelmar
