#pragma once

// A headless interface for the tests of the button rows: frames with the
// pointer at a point, drawn into one full-size window whose content starts
// at (10, 10) and ends 10 points short of the right edge. Texts are in
// their Russian source form unless a test switches the language; it is
// switched back afterwards.

#include <gtest/gtest.h>
#include <imgui.h>

#include "src/i18n/language.hpp"

namespace dorvek::commands::testing {

class HeadlessFrame : public ::testing::Test {
 protected:
  static constexpr float kWidth = 800;

  void SetUp() override {
    set_current_language(Language::Russian);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(kWidth, 600);
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override {
    ImGui::DestroyContext();
    set_current_language(Language::Russian);
  }

  template <typename F>
  void frame(ImVec2 at, bool down, F&& body) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    io.MouseDown[0] = down;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 10));
    ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::PopStyleVar();
    body();
    ImGui::End();
    ImGui::Render();
  }
  // A whole click at `at`: hover, press, release.
  template <typename F>
  void click(ImVec2 at, F&& body) {
    frame(at, false, body);
    frame(at, true, body);
    frame(at, false, body);
  }
};

}  // namespace dorvek::commands::testing
