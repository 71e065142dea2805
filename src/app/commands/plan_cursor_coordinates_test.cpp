// The plan's cursor-coordinates check box: off until the user turns it on,
// and a click is in the settings file before the next frame.

#include "src/app/commands/plan_cursor_coordinates.hpp"

#include <filesystem>

#include <unistd.h>

#include "src/app/commands/headless_frame_test_support.hpp"

namespace dorvek::commands {
namespace {

namespace fs = std::filesystem;

class PlanCursorCoordinatesSetting : public testing::HeadlessFrame {};

TEST_F(PlanCursorCoordinatesSetting, AClickTurnsItOnAndIsKept) {
  const fs::path dir =
      fs::temp_directory_path() / ("dorvek_plan_cursor_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path file = dir / kEditorSettingsName;
  GuiMemory memory = GuiMemory::load(file).value;
  EXPECT_FALSE(show_plan_cursor_coordinates(memory));
  ImVec2 box{};
  const auto draw = [&] {
    plan_cursor_coordinates_setting(memory);
    box = ImGui::GetItemRectMin();
    box.x += 6, box.y += 6;
  };
  frame({0, 0}, false, draw);
  click(box, draw);
  EXPECT_TRUE(show_plan_cursor_coordinates(memory));
  EXPECT_TRUE(show_plan_cursor_coordinates(GuiMemory::load(file).value)) << "stored at once";
  click(box, draw);
  EXPECT_FALSE(show_plan_cursor_coordinates(GuiMemory::load(file).value));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dorvek::commands
