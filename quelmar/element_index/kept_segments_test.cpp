// Kept segments are handed out only for the very frames they were found in,
// cut where a scan would cut them, and within the scan's limit and needs;
// the oldest go once the kept bytes pass the budget.

#include "quelmar/element_index/kept_segments.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quelmar {
namespace {

// A payload of `count` frames of 16 header bytes and `member` stored bytes
// each, filled from `seed`; the scanned segments never inflate them.
struct Frames {
  std::vector<std::uint8_t> payload;
  std::vector<PartitionFrame> frames;
};

Frames make_frames(std::size_t count, std::uint32_t member, std::uint8_t seed) {
  Frames out;
  for (std::size_t k = 0; k < count; ++k) {
    PartitionFrame f;
    f.header_offset = out.payload.size();
    f.member_offset = f.header_offset + 16;
    f.stored_len = member;
    f.frame_kind = 0x50;
    out.frames.push_back(f);
    for (std::uint32_t i = 0; i < 16 + member; ++i)
      out.payload.push_back(static_cast<std::uint8_t>(seed + 31 * k + i));
  }
  return out;
}

std::shared_ptr<const SegmentFindings> findings(std::uint64_t id, bool forms) {
  auto f = std::make_shared<SegmentFindings>();
  f->listed = {id};
  f->tail = id;
  if (forms) {
    f->forms = std::vector<std::uint32_t>{7, 9};
    f->forms_below = 100;
  }
  return f;
}

TEST(KeptSegments, GivesFindingsOnlyForTheSameFramesCutTheSameWay) {
  // Kept: frames 1-2 of a run of 0-4 (cut by their records), and frame 4,
  // cut at the run's end.
  const Frames kept_from = make_frames(5, 40, 3);
  KeptSegments kept(1 << 20);
  const std::vector<std::size_t> middle{1, 2}, end{4};
  kept.remember(kept_from.payload, kept_from.frames, middle, 4, 500, true, findings(11, true));
  kept.remember(kept_from.payload, kept_from.frames, end, 4, 200, false, findings(12, false));
  ASSERT_EQ(kept.size(), 2u);

  // The same frames later in another stream: two frames written before them.
  Frames moved = make_frames(2, 60, 90);
  for (std::size_t k = 0; k < 5; ++k) {
    PartitionFrame f = kept_from.frames[k];
    const std::uint64_t shift = moved.payload.size() - f.header_offset;
    moved.payload.insert(
        moved.payload.end(),
        kept_from.payload.begin() + static_cast<std::ptrdiff_t>(f.header_offset),
        kept_from.payload.begin() + static_cast<std::ptrdiff_t>(f.member_offset + f.stored_len));
    f.header_offset += shift;
    f.member_offset += shift;
    moved.frames.push_back(f);
  }
  // And a new frame behind them.
  const Frames behind = make_frames(1, 30, 200);
  PartitionFrame last = behind.frames[0];
  last.header_offset += moved.payload.size();
  last.member_offset += moved.payload.size();
  moved.payload.insert(moved.payload.end(), behind.payload.begin(), behind.payload.end());
  moved.frames.push_back(last);
  Frames changed = moved;
  changed.payload[changed.frames[4].member_offset + 5] ^= 1;  // inside the kept frame 2

  struct Case {
    std::string what;
    const Frames* frames;
    std::size_t first, last;
    unsigned width;
    std::uint64_t limit;
    std::uint64_t forms_below;  // the forms asked for: all below this (0: none)
    std::size_t taken;          // 0: not found
    std::uint64_t id;
  };
  const Case cases[] = {
      {"the kept frames moved", &moved, 3, 7, 4, 1000, 100, 2, 11},
      {"forms asked beyond the bound they were kept to", &moved, 3, 7, 4, 1000, 101, 0, 0},
      {"a run ending right behind them", &moved, 3, 5, 4, 1000, 0, 2, 11},
      {"a run too short for them", &moved, 3, 4, 4, 1000, 0, 0, 0},
      {"a byte changed in their second frame", &changed, 3, 7, 4, 1000, 0, 0, 0},
      {"another id width", &moved, 3, 7, 8, 1000, 0, 0, 0},
      {"a limit below what they inflate to", &moved, 3, 7, 4, 499, 0, 0, 0},
      {"from a frame that starts no kept segment", &moved, 4, 7, 4, 1000, 0, 0, 0},
      {"the run's last frame where the run ends", &moved, 6, 7, 4, 1000, 0, 1, 12},
      {"the run's last frame where the run goes on", &moved, 6, 8, 4, 1000, 0, 0, 0},
      {"forms asked of findings without them", &moved, 6, 7, 4, 1000, 1, 0, 0},
  };
  for (const Case& c : cases) {
    const auto found = kept.find(c.frames->payload, c.frames->frames, c.first, c.last, c.width,
                                 c.limit, c.forms_below);
    ASSERT_EQ(found.has_value(), c.taken != 0) << c.what;
    if (!found) continue;
    EXPECT_EQ(found->frames, c.taken) << c.what;
    EXPECT_EQ(found->findings->listed, std::vector<std::uint64_t>{c.id}) << c.what;
  }
}

TEST(KeptSegments, TheOldestGoPastTheBudgetAndTheSameFramesAreKeptOnce) {
  const Frames f = make_frames(4, 100, 7);
  // A budget of about two segments of one frame (an entry of about a
  // hundred bytes and the findings' few).
  KeptSegments kept(300);
  const auto remember = [&](std::size_t frame, bool forms) {
    const std::vector<std::size_t> one{frame};
    kept.remember(f.payload, f.frames, one, 4, 100, true, findings(frame, forms));
  };
  const auto has = [&](std::size_t frame, bool need_forms) {
    return kept.find(f.payload, f.frames, frame, 4, 4, 1000, need_forms ? 100 : 0).has_value();
  };
  remember(0, false);
  remember(0, false);
  EXPECT_EQ(kept.size(), 1u);
  // Found again with the forms: kept beside the first.
  remember(0, true);
  EXPECT_EQ(kept.size(), 2u);
  EXPECT_TRUE(has(0, true));
  remember(1, false);
  EXPECT_EQ(kept.size(), 2u);
  EXPECT_TRUE(has(0, true));
  EXPECT_TRUE(has(1, false));
  remember(2, false);
  EXPECT_FALSE(has(0, false));
  EXPECT_TRUE(has(1, false));
  EXPECT_TRUE(has(2, false));
  // A segment whose findings outgrow the whole budget is not kept.
  const std::vector<std::size_t> three{1, 2, 3};
  auto many = std::make_shared<SegmentFindings>();
  for (std::uint64_t id = 1; id <= 40; ++id) many->listed.push_back(id);
  kept.remember(f.payload, f.frames, three, 4, 300, true, many);
  const auto one_frame = kept.find(f.payload, f.frames, 1, 4, 4, 1000);
  ASSERT_TRUE(one_frame.has_value());
  EXPECT_EQ(one_frame->frames, 1u);
}

}  // namespace
}  // namespace quelmar
