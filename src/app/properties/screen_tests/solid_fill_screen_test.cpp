// The toolkit's plain shapes drawn from a white texel of their own against
// the frames as the toolkit leaves them: byte for byte, with text, images
// and clip rectangles between and over the shapes, and in lists long enough
// to need a second run of vertices.

#include <cstddef>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "src/ui/offscreen_frame.hpp"
#include "src/ui/screen_test_support.hpp"
#include "src/ui/solid_fills.hpp"

namespace dorvek {
namespace {

constexpr int kWidth = 200, kHeight = 160;
constexpr ImU32 kInk = IM_COL32(20, 30, 60, 255);

struct Drawn {
  RgbaImage picture;
  int commands = 0;
  // Drawing from another texture than the font atlas.
  int off_atlas = 0;
};

Drawn draw(OffscreenFrame& frame, const std::function<void()>& scene, bool split) {
  set_solid_fill_split_enabled(split);
  Drawn out{frame.render(kWidth, kHeight, scene, {{}, {}}, false)};
  set_solid_fill_split_enabled(true);
  // The last frame's lists stay until the next frame starts.
  const ImDrawData& data = *ImGui::GetDrawData();
  for (int i = 0; i < data.CmdListsCount; ++i)
    for (const ImDrawCmd& cmd : data.CmdLists[i]->CmdBuffer) {
      ++out.commands;
      if (cmd.TextureId != ImGui::GetIO().Fonts->TexID) ++out.off_atlas;
    }
  return out;
}

int differing_pixels(const RgbaImage& a, const RgbaImage& b) {
  int differing = 0;
  for (std::size_t i = 0; i + 3 < a.pixels.size(); i += 4)
    for (std::size_t ch = 0; ch < 4; ++ch)
      if (a.pixels[i + ch] != b.pixels[i + ch]) {
        ++differing;
        break;
      }
  return differing;
}

ImDrawList& list() { return *ImGui::GetForegroundDrawList(); }

void a_window() {
  ImGui::SetNextWindowPos({6, 6});
  ImGui::SetNextWindowSize({188, 148});
  ImGui::Begin("Свойства типа", nullptr, ImGuiWindowFlags_NoSavedSettings);
  ImGui::Text("Семейство: Стена");
  if (ImGui::CollapsingHeader("Конструкция", ImGuiTreeNodeFlags_DefaultOpen)) {
    static bool on = true;
    ImGui::Checkbox("Несущая", &on);
    static char text[32] = "250 мм";
    ImGui::InputText("Толщина", text, sizeof text);
  }
  ImGui::Separator();
  ImGui::Button("Применить");
  ImGui::End();
}

void text_between_fills() {
  list().AddRectFilled({10, 10}, {150, 90}, IM_COL32(250, 250, 250, 255));
  list().AddText({20, 40}, kInk, "Под заливкой");
  list().AddRectFilled({15, 45}, {190, 150}, IM_COL32(200, 220, 255, 160));
  list().AddText({30, 100}, kInk, "Над заливкой");
  list().AddRectFilled({0, 120}, {200, 160}, IM_COL32(255, 255, 255, 255));
}

void fills_under_narrower_clips() {
  list().PushClipRect({20, 20}, {90, 140});
  list().AddRectFilled({0, 0}, {200, 160}, IM_COL32(230, 240, 250, 255));
  list().AddText({10, 30}, kInk, "Обрезанный текст");
  list().PopClipRect();
  list().PushClipRect({60, 50}, {180, 100});
  list().AddRectFilled({0, 0}, {200, 160}, IM_COL32(90, 120, 160, 200));
  list().PopClipRect();
  list().AddText({10, 120}, kInk, "Без обрезки");
}

void rounded_and_translucent_fills() {
  list().AddRectFilled({8, 8}, {150, 80}, IM_COL32(60, 110, 200, 180), 14);
  list().AddCircleFilled({120, 110}, 42, IM_COL32(220, 80, 60, 140));
  list().AddTriangleFilled({5, 150}, {90, 70}, {190, 155}, IM_COL32(40, 160, 90, 120));
  list().AddText({12, 90}, kInk, "Мягкие края");
}

void an_image_among_fills() {
  list().AddRectFilled({0, 0}, {200, 100}, IM_COL32(245, 245, 245, 255));
  list().AddImage(ImGui::GetIO().Fonts->TexID, {10, 10}, {190, 150});
  list().AddRectFilled({40, 60}, {170, 140}, IM_COL32(255, 255, 255, 128));
}

// Past 65 536 vertices a list goes on in a command of its own, its indices
// counted from a later vertex: read from the list's first vertices, a plain
// backdrop's, the text after them would be taken for a plain shape.
void a_fill_after_many_vertices() {
  list().AddRectFilled({0, 0}, {200, 160}, IM_COL32(235, 235, 235, 255));
  for (int i = 0; i < 17000; ++i) {
    const float x = static_cast<float>(i % 200), y = static_cast<float>(i / 200);
    list().AddRectFilled({x, y}, {x + 1, y + 1}, IM_COL32(i % 256, 100, 200, 255));
  }
  list().AddText({10, 90}, kInk, "После вершин");
  list().AddRectFilled({20, 100}, {180, 150}, IM_COL32(250, 200, 60, 255));
  list().AddText({30, 120}, kInk, "Поверх");
}

TEST(SolidFillScreenTest, PlainShapesFromTheirOwnTexelGiveTheToolkitsPixels) {
  OffscreenFrame* frame = screen_test::offscreen_frame();
  if (!frame) GTEST_SKIP() << "no display to draw on (run under Xvfb)";
  struct Case {
    const char* what;
    void (*scene)();
  };
  const Case cases[] = {
      {"a window with its title bar, header, frames and text", a_window},
      {"text under one large fill and over another", text_between_fills},
      {"large fills under narrower clip rectangles", fills_under_narrower_clips},
      {"rounded and translucent fills with soft edges", rounded_and_translucent_fills},
      {"an image from the font atlas between fills", an_image_among_fills},
      {"a fill after more vertices than one run of indices reaches", a_fill_after_many_vertices},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Drawn toolkit = draw(*frame, c.scene, false);
    const Drawn split = draw(*frame, c.scene, true);
    ASSERT_EQ(split.picture.pixels.size(), toolkit.picture.pixels.size());
    // Else the case shows nothing about the split.
    EXPECT_EQ(toolkit.off_atlas, 0);
    EXPECT_GT(split.off_atlas, 0);
    EXPECT_EQ(differing_pixels(split.picture, toolkit.picture), 0);
  }
}

// Shapes too small to pay for a draw of their own stay in the atlas's: a
// dialog's many small frames and check boxes would otherwise multiply its
// draws.
TEST(SolidFillScreenTest, SmallShapesStayWithTheText) {
  OffscreenFrame* frame = screen_test::offscreen_frame();
  if (!frame) GTEST_SKIP() << "no display to draw on (run under Xvfb)";
  const auto small_shapes = [] {
    for (int i = 0; i < 12; ++i) {
      const float x = 4 + 16.0f * static_cast<float>(i);
      list().AddRectFilled({x, 20}, {x + 12, 32}, IM_COL32(90, 90, 90, 255));
      list().AddText({x, 40}, kInk, "а");
    }
  };
  const Drawn toolkit = draw(*frame, small_shapes, false);
  const Drawn split = draw(*frame, small_shapes, true);
  EXPECT_EQ(split.commands, toolkit.commands);
  EXPECT_EQ(split.off_atlas, 0);
  EXPECT_EQ(differing_pixels(split.picture, toolkit.picture), 0);
}

}  // namespace
}  // namespace dorvek
