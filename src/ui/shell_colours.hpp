#pragma once

// The colours the custom-painted parts of the shell share (widgets, window
// chrome, language picker), as the toolkit's packed colour.

#include <imgui.h>

namespace dorvek::shell_colour {

constexpr ImU32 rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }

inline constexpr ImU32 kText = rgb(36, 51, 63);
inline constexpr ImU32 kActiveFill = rgb(210, 230, 245);
inline constexpr ImU32 kIcon = rgb(52, 74, 104);
inline constexpr ImU32 kAccent = rgb(28, 92, 143);

// The pills of the top bar (language, MCP server).
inline constexpr ImU32 kPillIdle = rgb(240, 245, 250);
inline constexpr ImU32 kPillActive = rgb(216, 232, 246);
inline constexpr ImU32 kPillOutline = rgb(197, 207, 214);

}  // namespace dorvek::shell_colour
