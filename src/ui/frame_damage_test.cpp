// Where a frame is painted again over the picture shown: around every
// triangle that changed, been added or gone, and nowhere a frame only moved
// along its lists; the whole frame wherever nothing certain is known of a
// change (a texture changed without its name, a callback draws, the display
// changed, most of the frame changed).

#include "src/ui/frame_damage.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

namespace dorvek {
namespace {

ImTextureID texture(std::uintptr_t name) { return reinterpret_cast<ImTextureID>(name); }

std::map<ImTextureID, std::uint64_t>& texture_changes() {
  static std::map<ImTextureID, std::uint64_t> changes;
  return changes;
}
std::uint64_t changes_of(ImTextureID t) { return texture_changes()[t]; }

void draw_nothing(const ImDrawList*, const ImDrawCmd*) {}

// A line of `letters` glyph-like quads from (x, y), 8 points a letter.
void text(ImDrawList& list, float x, float y, int letters) {
  for (int i = 0; i < letters; ++i)
    list.AddRectFilled({x + 8.0f * i, y}, {x + 8.0f * i + 6, y + 12}, IM_COL32(0, 0, 0, 255));
}

// A window's frame: a panel on the left with a title and a status text
// below it, a picture on the right; `change` alters it before the lists are
// handed over. Each list belongs to a window of its own name.
struct Frame {
  std::vector<std::unique_ptr<ImDrawList>> lists;
  std::vector<std::string> owners;
  std::vector<ImDrawList*> pointers;
  ImDrawData data;

  ImDrawList& add_list(const std::string& owner) {
    owners.push_back(owner);
    auto list = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
    list->_ResetForNewFrame();
    list->PushClipRect({0, 0}, {800, 600});
    list->PushTextureID(texture(1));
    lists.push_back(std::move(list));
    return *lists.back();
  }

  explicit Frame(const std::function<void(Frame&)>& change = {}) {
    ImDrawList& panel = add_list("panel");
    panel.AddRectFilled({0, 0}, {300, 600}, IM_COL32(240, 240, 240, 255));
    panel.AddRectFilled({10, 10}, {290, 40}, IM_COL32(200, 210, 220, 255));
    text(panel, 20, 15, 15);
    panel.AddRectFilled({10, 560}, {290, 590}, IM_COL32(220, 220, 220, 255));
    text(panel, 20, 565, 5);
    ImDrawList& view = add_list("view");
    view.AddImage(texture(7), {300, 0}, {800, 600});
    if (change) change(*this);
    for (std::size_t i = 0; i < lists.size(); ++i) {
      lists[i]->_OwnerName = owners[i].c_str();
      pointers.push_back(lists[i].get());
    }
    data.Valid = true;
    data.CmdLists = pointers.data();
    data.CmdListsCount = static_cast<int>(pointers.size());
    data.DisplayPos = {0, 0};
    data.DisplaySize = {800, 600};
    data.FramebufferScale = {1, 1};
  }
  Frame(const Frame&) = delete;
};

bool covers(const ImVec4& r, const ImVec4& what) {
  return r.x <= what.x && r.y <= what.y && r.z >= what.z && r.w >= what.w;
}
bool meets(const ImVec4& r, const ImVec4& what) {
  return r.x < what.z && what.x < r.z && r.y < what.w && what.y < r.w;
}
float area(const ImVec4& r) { return (r.z - r.x) * (r.w - r.y); }

class FrameDamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    texture_changes().clear();
  }
  void TearDown() override { ImGui::DestroyContext(); }
};

// Each case changes the second of two frames; the parts must cover every
// rectangle the change reaches and meet none it leaves alone.
TEST_F(FrameDamageTest, PaintsAroundWhatChangedAndNowhereElse) {
  struct Case {
    std::string what;
    std::function<void(Frame&)> change;
    std::vector<ImVec4> covered;  // each within one part
    std::vector<ImVec4> untouched;
  };
  const ImVec4 title{10, 10, 290, 40}, status{10, 560, 290, 590}, picture{300, 0, 800, 600};
  const ImVec4 between{10, 100, 290, 500};
  const std::vector<Case> cases = {
      {"the same frame again", {}, {}, {title, status, picture}},
      {"a hovered title: the colour of its fill",
       [](Frame& f) { f.lists[0]->VtxBuffer[4].col ^= 0x10; },
       {title},
       {status, picture, between}},
      {"a longer status text: the triangles after it move along the list",
       [](Frame& f) {
         f.lists.clear();
         f.owners.clear();
         ImDrawList& panel = f.add_list("panel");
         panel.AddRectFilled({0, 0}, {300, 600}, IM_COL32(240, 240, 240, 255));
         panel.AddRectFilled({10, 10}, {290, 40}, IM_COL32(200, 210, 220, 255));
         text(panel, 20, 15, 15);
         panel.AddRectFilled({10, 560}, {290, 590}, IM_COL32(220, 220, 220, 255));
         text(panel, 20, 565, 13);
         f.add_list("view").AddImage(texture(7), {300, 0}, {800, 600});
       },
       {{60, 565, 122, 577}},
       {title, picture, between}},
      {"a tooltip's list put between the two: the later list is matched by its window",
       [](Frame& f) {
         ImDrawList& tip = f.add_list("tooltip");
         tip.AddRectFilled({320, 20}, {420, 40}, IM_COL32(255, 255, 220, 255));
         std::swap(f.lists[1], f.lists[2]);
         std::swap(f.owners[1], f.owners[2]);
       },
       {{320, 20, 420, 40}},
       {title, status, between, {500, 100, 800, 600}}},
      {"a status line and a title changed: two parts, not the panel between",
       [](Frame& f) {
         f.lists[0]->VtxBuffer[4].col ^= 0x10;
         f.lists[0]->VtxBuffer[f.lists[0]->VtxBuffer.Size - 1].col ^= 0x10;
       },
       {title},
       {between, picture}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameDamage damage;
    const Frame first;
    ASSERT_TRUE(damage.parts(first.data, false, 0, changes_of).whole) << "nothing shown yet";
    const Frame second(c.change);
    const FrameParts parts = damage.parts(second.data, false, 0, changes_of);
    ASSERT_FALSE(parts.whole);
    EXPECT_EQ(parts.rects.empty(), c.covered.empty());
    for (const ImVec4& r : c.covered) {
      bool within = false;
      for (const ImVec4& p : parts.rects) within = within || covers(p, r);
      EXPECT_TRUE(within) << "uncovered: " << r.x << " " << r.y << " " << r.z << " " << r.w;
    }
    for (const ImVec4& r : c.untouched)
      for (const ImVec4& p : parts.rects)
        EXPECT_FALSE(meets(p, r)) << "painted: " << p.x << " " << p.y << " " << p.z << " " << p.w;
    for (std::size_t i = 0; i < parts.rects.size(); ++i)
      for (std::size_t j = i + 1; j < parts.rects.size(); ++j)
        EXPECT_FALSE(meets(parts.rects[i], parts.rects[j])) << "overlapping parts";
  }
}

TEST_F(FrameDamageTest, PaintsTheWholeFrameWhereAChangeIsNotKnownByPlace) {
  struct Case {
    std::string what;
    std::function<void(Frame&)> change;  // of the lists
    std::function<void(ImDrawData&)> display = {};
    bool whole_asked = false;
    std::uint64_t unnamed = 0;
  };
  const std::vector<Case> cases = {
      {"asked for", {}, {}, true},
      {"a texture changed that named none", {}, {}, false, 1},
      {"a callback that draws", [](Frame& f) { f.lists[1]->AddCallback(draw_nothing, nullptr); }},
      {"another display size", {}, [](ImDrawData& d) { d.DisplaySize.y = 599; }},
      {"another framebuffer scale",
       {},
       [](ImDrawData& d) {
         d.FramebufferScale = {2, 2};
       }},
      {"most of the frame: the picture moved",
       [](Frame& f) {
         for (ImDrawVert& v : f.lists[1]->VtxBuffer) v.pos.x -= 1;
       }},
      {"an index past the list's vertices",
       [](Frame& f) { f.lists[1]->IdxBuffer[0] = static_cast<ImDrawIdx>(60000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameDamage damage;
    const Frame first;
    damage.parts(first.data, false, 0, changes_of);
    Frame second(c.change);
    if (c.display) c.display(second.data);
    EXPECT_TRUE(damage.parts(second.data, c.whole_asked, c.unnamed, changes_of).whole);
  }
}

// New texels in a texture that named itself are painted where that texture
// shows, and the frame after is compared with the changed one.
TEST_F(FrameDamageTest, PaintsWhereAChangedTextureShows) {
  Frame frame([](Frame& f) { f.add_list("icon").AddImage(texture(9), {40, 200}, {72, 232}); });
  FrameDamage damage;
  damage.parts(frame.data, false, 0, changes_of);
  ++texture_changes()[texture(9)];
  const FrameParts parts = damage.parts(frame.data, false, 0, changes_of);
  ASSERT_FALSE(parts.whole);
  ASSERT_EQ(parts.rects.size(), 1u);
  EXPECT_TRUE(covers(parts.rects[0], {40, 200, 72, 232}));
  EXPECT_LT(area(parts.rects[0]), 40.0f * 40);
  const FrameParts again = damage.parts(frame.data, false, 0, changes_of);
  EXPECT_FALSE(again.whole);
  EXPECT_TRUE(again.rects.empty());
}

}  // namespace
}  // namespace dorvek
