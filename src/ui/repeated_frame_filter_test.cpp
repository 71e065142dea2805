// Which frames the window leaves unpainted: only those whose every deciding
// byte equals the shown picture's, with the same textures, size and an
// undamaged window; any other change, however small, is painted.

#include "src/ui/repeated_frame_filter.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

namespace dorvek {
namespace {

// Nothing here is rendered, so a name is compared as a value and need not belong to a real
// texture; it is enough that 1, 7 and 8 differ.
ImTextureID texture(std::uintptr_t name) { return reinterpret_cast<ImTextureID>(name); }

// The filter looks at the callback pointer, not at what the function does: any pointer but null
// and `ImDrawCallback_ResetRenderState` counts as drawing, so an empty body will do.
void draw_nothing(const ImDrawList*, const ImDrawCmd*) {}

// A frame as the window's loop hands it over: two lists (a panel and a
// picture over it), with what a case changes applied to them.
struct Frame {
  std::vector<std::unique_ptr<ImDrawList>> lists;
  // `data.CmdLists` points into this vector's storage, so it is filled before `data` is set up and
  // must not grow afterwards.
  std::vector<ImDrawList*> pointers;
  ImDrawData data;

  // The list takes its shared data from the current ImGui context, so a `Frame` can be built only
  // between `SetUp` and `TearDown`.
  void add_list() {
    auto list = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
    // The reset leaves the list with one empty command, which the clip rectangle and texture
    // pushed next are written into.
    list->_ResetForNewFrame();
    list->PushClipRect({0, 0}, {800, 600});
    list->PushTextureID(texture(1));
    lists.push_back(std::move(list));
  }

  // Two frames built without a `change` get the same bytes from the same calls, though their lists
  // lie at different addresses. The filter must find them equal, since it reads what the lists
  // hold and not where they are.
  explicit Frame(const std::function<void(Frame&)>& change = {}) {
    add_list();
    lists[0]->AddRectFilled({10, 10}, {200, 120}, IM_COL32(200, 210, 220, 255));
    lists[0]->AddLine({10, 130}, {200, 130}, IM_COL32(0, 0, 0, 255));
    add_list();
    lists[1]->PushTextureID(texture(7));
    lists[1]->AddImage(texture(7), {300, 100}, {700, 500});
    // Going back to texture 1 after the picture opens a further command that is still empty. The
    // filter compares the fields of empty commands too.
    lists[1]->PopTextureID();
    // The change runs before the pointers are collected, so that a list it adds is counted in
    // `CmdListsCount` and in the totals.
    if (change) change(*this);
    for (auto& list : lists) pointers.push_back(list.get());
    data.Valid = true;
    data.CmdLists = pointers.data();
    data.CmdListsCount = static_cast<int>(pointers.size());
    data.DisplayPos = {0, 0};
    data.DisplaySize = {800, 600};
    data.FramebufferScale = {1, 1};
    for (auto* list : pointers) {
      data.TotalVtxCount += list->VtxBuffer.Size;
      data.TotalIdxCount += list->IdxBuffer.Size;
    }
  }
};

class RepeatedFrames : public ::testing::Test {
 protected:
  void SetUp() override { ImGui::CreateContext(); }
  void TearDown() override { ImGui::DestroyContext(); }

  // The surroundings that the first frame is shown in. A case alters one field of them, so that a
  // paint can be put down to that field alone.
  static FrameSurroundings window(double seconds = 100) {
    return {.framebuffer_width = 800,
            .framebuffer_height = 600,
            .texture_changes = 5,
            .damaged = false,
            .seconds = seconds};
  }
};

TEST_F(RepeatedFrames, PaintsEveryChangeOfWhatDecidesThePixels) {
  using Change = std::function<void(Frame&)>;
  using Around = std::function<void(FrameSurroundings&)>;
  // An empty `change` or `around` leaves that side as it was; `painted` is the answer expected for
  // the second frame, not the first.
  struct Case {
    std::string what;
    Change change;
    Around around;
    bool painted;
  };
  // Changes are kept as small as the data allows: `col ^= 1` flips the lowest bit of a packed
  // colour. An empty list more is noticed by the list count, 3 against 2, before any vertex is
  // compared. The interval's end belongs to the repaint: 1.98 seconds after the first frame a
  // repeat is skipped, at exactly 2 it is painted.
  const std::vector<Case> cases = {
      {"the same lists again", {}, {}, false},
      {"one vertex's colour", [](Frame& f) { f.lists[0]->VtxBuffer[0].col ^= 1; }, {}, true},
      {"one vertex a hundredth of a pixel away",
       [](Frame& f) { f.lists[1]->VtxBuffer[2].pos.x += 0.01f; },
       {},
       true},
      {"one texture coordinate", [](Frame& f) { f.lists[1]->VtxBuffer[1].uv.y = 0.5f; }, {}, true},
      {"the same vertices joined in another order",
       [](Frame& f) { std::swap(f.lists[0]->IdxBuffer[0], f.lists[0]->IdxBuffer[1]); },
       {},
       true},
      {"a command's clip rectangle",
       [](Frame& f) { f.lists[0]->CmdBuffer[0].ClipRect.z = 799; },
       {},
       true},
      {"a command's texture",
       [](Frame& f) { f.lists[1]->CmdBuffer.back().TextureId = texture(8); },
       {},
       true},
      {"a command drawing fewer indices",
       [](Frame& f) { f.lists[0]->CmdBuffer[0].ElemCount -= 3; },
       {},
       true},
      {"one list more",
       [](Frame& f) {
         f.add_list();
         f.lists.back()->AddRectFilled({1, 1}, {2, 2}, IM_COL32_WHITE);
       },
       {},
       true},
      {"an empty list more", [](Frame& f) { f.add_list(); }, {}, true},
      {"a drawing callback",
       [](Frame& f) { f.lists[1]->AddCallback(draw_nothing, nullptr); },
       {},
       true},
      {"new texels in a shown texture",
       {},
       [](FrameSurroundings& s) { ++s.texture_changes; },
       true},
      {"a wider framebuffer", {}, [](FrameSurroundings& s) { s.framebuffer_width += 1; }, true},
      {"a lower framebuffer", {}, [](FrameSurroundings& s) { s.framebuffer_height -= 1; }, true},
      {"the window uncovered", {}, [](FrameSurroundings& s) { s.damaged = true; }, true},
      {"just before the repaint interval",
       {},
       [](FrameSurroundings& s) { s.seconds = 100 + RepeatedFrameFilter::kRepaintSeconds * 0.99; },
       false},
      {"the repaint interval passed",
       {},
       [](FrameSurroundings& s) { s.seconds = 100 + RepeatedFrameFilter::kRepaintSeconds; },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new filter for each case, since `must_paint` also records the frame it lets through, and
    // the next case would be compared with that.
    RepeatedFrameFilter filter;
    const Frame shown;
    ASSERT_TRUE(filter.must_paint(shown.data, window())) << "the first frame is always painted";
    const Frame next(c.change);
    // Half a second later is well within the two seconds of the repaint interval, so the passing
    // of time cannot be what causes a paint.
    FrameSurroundings around = window(100.5);
    if (c.around) c.around(around);
    EXPECT_EQ(filter.must_paint(next.data, around), c.painted);
  }
}

TEST_F(RepeatedFrames, DisplayRectangleAndScaleDecideToo) {
  struct Case {
    std::string what;
    std::function<void(ImDrawData&)> change;
  };
  const std::vector<Case> cases = {
      {"moved", [](ImDrawData& d) { d.DisplayPos.x = 1; }},
      {"resized", [](ImDrawData& d) { d.DisplaySize.y = 599; }},
      {"rescaled",
       [](ImDrawData& d) {
         d.FramebufferScale = {2, 2};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RepeatedFrameFilter filter;
    const Frame shown;
    ASSERT_TRUE(filter.must_paint(shown.data, window()));
    // Not const, and changed after it is built: the constructor sets the display fields after it
    // runs its `change`, and would overwrite one made there.
    Frame next;
    c.change(next.data);
    // The same surroundings and the same time as for the first frame leave the display fields as
    // the one difference.
    EXPECT_TRUE(filter.must_paint(next.data, window()));
  }
}

// What a frame is compared with is the picture the window shows: the last
// painted frame, never a skipped one, and never one drawn by a callback.
TEST_F(RepeatedFrames, ComparesWithThePictureShown) {
  const Frame first;
  const Frame second([](Frame& f) { f.lists[0]->VtxBuffer[0].col ^= 1; });
  const Frame called([](Frame& f) { f.lists[1]->AddCallback(draw_nothing, nullptr); });
  // The reset is exempt from the callback rule, but its pointer is still among the compared bytes,
  // so a repeat of this frame is skipped.
  const Frame reset(
      [](Frame& f) { f.lists[1]->AddCallback(ImDrawCallback_ResetRenderState, nullptr); });
  // Steps point at the frames above, which are shared between the cases; the filter keeps its own
  // copy of their bytes and does not alter them.
  struct Step {
    const Frame* frame;
    bool painted;
  };
  struct Case {
    std::string what;
    std::vector<Step> steps;
  };
  // In the last case `called` is painted but leaves the filter knowing no picture, so `first` is
  // painted again although its bytes were shown before; the repeat after it is skipped.
  const std::vector<Case> cases = {
      {"repeats of one frame", {{&first, true}, {&first, false}, {&first, false}}},
      {"back to an earlier picture", {{&first, true}, {&second, true}, {&first, true}}},
      {"after a skipped repeat, a change", {{&first, true}, {&first, false}, {&second, true}}},
      {"a callback's frame again and again", {{&called, true}, {&called, true}, {&called, true}}},
      {"the toolkit's state reset, which draws nothing", {{&reset, true}, {&reset, false}}},
      {"after a callback's frame, the frame before it",
       {{&first, true}, {&called, true}, {&first, true}, {&first, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RepeatedFrameFilter filter;
    double seconds = 100;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      EXPECT_EQ(filter.must_paint(c.steps[i].frame->data, window(seconds)), c.steps[i].painted);
      // The longest case has four frames and ends at 100.3 seconds, so no step reaches the repaint
      // interval.
      seconds += 0.1;
    }
  }
}

// The repaint interval runs from the last painted frame, not from the last
// frame: a stream of repeats is painted once each interval, not never.
TEST_F(RepeatedFrames, RepaintsARunOfRepeatsOncePerInterval) {
  RepeatedFrameFilter filter;
  const Frame frame;
  int painted = 0;
  const double step = 0.05;
  // Three intervals of 2 seconds in steps of 0.05 make about 120 frames, the last just before 106
  // seconds.
  const int frames = static_cast<int>(RepeatedFrameFilter::kRepaintSeconds * 3 / step);
  for (int i = 0; i < frames; ++i)
    if (filter.must_paint(frame.data, window(100 + i * step))) ++painted;
  // Paints fall due at 100, 102 and 104 seconds. Were the interval counted from the last frame,
  // skipped or not, the first paint would be the only one. The upper bound leaves room for one
  // more.
  EXPECT_GE(painted, 3);
  EXPECT_LE(painted, 4);
}

// A frame is painted whole where nothing certain is known of the picture
// shown, else only as a change: what the window may paint in parts.
TEST_F(RepeatedFrames, SaysWhenOnlyAPaintOfTheChangesIsDue) {
  using Paint = RepeatedFrameFilter::Paint;
  // `paint` is the answer for the last of four frames, which is compared with the unchanged frame
  // painted just before it.
  struct Case {
    std::string what;
    std::function<void(Frame&)> change;
    std::function<void(FrameSurroundings&)> around;
    Paint paint;
  };
  const std::vector<Case> cases = {
      {"the same frame", {}, {}, Paint::None},
      {"a vertex's colour",
       [](Frame& f) { f.lists[0]->VtxBuffer[0].col ^= 1; },
       {},
       Paint::Changes},
      {"new texels", {}, [](FrameSurroundings& s) { ++s.texture_changes; }, Paint::Changes},
      {"the window uncovered", {}, [](FrameSurroundings& s) { s.damaged = true; }, Paint::Whole},
      {"another size", {}, [](FrameSurroundings& s) { s.framebuffer_width += 1; }, Paint::Whole},
      {"a callback",
       [](Frame& f) { f.lists[1]->AddCallback(draw_nothing, nullptr); },
       {},
       Paint::Whole},
      {"the repaint interval since the last whole picture",
       [](Frame& f) { f.lists[0]->VtxBuffer[0].col ^= 1; },
       [](FrameSurroundings& s) { s.seconds = 100 + RepeatedFrameFilter::kRepaintSeconds; },
       Paint::Whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RepeatedFrameFilter filter;
    const Frame shown;
    ASSERT_EQ(filter.paint(shown.data, window()), Paint::Whole);
    // A change painted in between does not restart the repaint interval.
    const Frame between([](Frame& f) { f.lists[0]->VtxBuffer[1].col ^= 1; });
    // The part painted here stores the new lists but keeps 100 as the time of the last whole
    // picture.
    ASSERT_EQ(filter.paint(between.data, window(101)), Paint::Changes);
    // Brings the unchanged picture back, so that a case without a change is a repeat and gives
    // `None`.
    ASSERT_EQ(filter.paint(shown.data, window(101.5)), Paint::Changes);
    const Frame next(c.change);
    // 1.6 seconds after the whole picture, a change is still painted as one. The interval's case
    // moves the time to 102: that is 2 seconds after the whole picture but half a second after the
    // last change, and `Whole` shows which of them is counted from.
    FrameSurroundings around = window(101.6);
    if (c.around) c.around(around);
    EXPECT_EQ(filter.paint(next.data, around), c.paint);
  }
}

}  // namespace
}  // namespace dorvek
