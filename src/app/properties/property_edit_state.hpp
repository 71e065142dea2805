#pragma once

// What the rows of the properties palette leave for the palette to apply.
// Rows never change the model while they are drawn: they queue edits and
// fill slots here, and the palette carries them out after the body, in one
// fixed order (palette_edits.hpp). Texts typed into fields live between
// frames in the palette's state (PaletteState), not here.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "src/model/model.hpp"
#include "src/ui/offset_param_edits.hpp"

namespace dorvek {

// The wall-length field keys its text like a parameter; these ids name no
// Revit parameter (the length one is kWallLengthPseudoParam).
inline constexpr std::int64_t kElevationPseudoParam = -999002;
inline constexpr std::int64_t kRotationPseudoParam = -999003;

// The four constraint lengths the palette applies through the model's own
// operations instead of a parameter edit.
enum class LengthKey : std::uint8_t { FloorOffset, WallBaseOffset, WallHeight, WallTopOffset };
inline constexpr std::size_t kLengthKeyCount = 4;
// The parameter each key edits.
std::int64_t length_key_param(LengthKey key);
// "floor_offset", "wall_base_offset", "wall_height", "wall_top_offset".
const char* length_key_name(LengthKey key);

struct PendingLength {
  ElementId element = 0;
  double feet = 0;
  friend bool operator==(const PendingLength&, const PendingLength&) = default;
};

// The new axis of a straight wall (feet); no height when a level drives it.
struct WallLengthChange {
  ElementId element = 0;
  edit::Point start{}, end{};
  std::optional<double> height;
  friend bool operator==(const WallLengthChange&, const WallLengthChange&) = default;
};

// A new top constraint: a level, or unconnected (no level).
struct TopLevelChoice {
  std::optional<ElementId> level;
  friend bool operator==(const TopLevelChoice&, const TopLevelChoice&) = default;
};

struct PropertyEditState {
  std::vector<EditCommand> pending_edits;
  // Texts being typed in single-element fields, kept by the palette.
  ParamEditTexts* edit_texts = nullptr;
  bool has_unapplied = false;
  bool apply_requested = false;
  // An input error for the status line; a later one replaces it.
  std::optional<std::string> message;
  std::optional<TopLevelChoice> pending_top_level;
  std::array<std::optional<PendingLength>, kLengthKeyCount> pending_lengths;
  // The texts the palette took out of `edit_texts` for the length fields
  // (the four keys, then the wall length) before the rows were drawn.
  std::array<std::optional<std::string>, kLengthKeyCount + 1> length_edit_texts;
  std::optional<WallLengthChange> pending_wall_length;
  std::optional<std::pair<ElementId, ElementId>> base_level_choice;  // wall, level
  std::optional<ElementId> pin_toggle;
};

// What the palette's rows asked of the model in one frame: carried out in
// the frame, or held while the window saves and carried out after.
struct PaletteModelEdits {
  std::vector<EditCommand> pending_edits;
  std::optional<TopLevelChoice> pending_top_level;
  std::array<std::optional<PendingLength>, kLengthKeyCount> pending_lengths;
  std::optional<WallLengthChange> pending_wall_length;
  std::optional<std::pair<ElementId, ElementId>> base_level_choice;  // wall, level
  std::optional<ElementId> pin_toggle;
  std::optional<bool> group_pin;       // pin (true) or unpin the whole selection
  std::optional<ElementId> type_pick;  // the type the selection changes to
  std::optional<ElementId> element;    // the one selected element
  std::vector<ElementId> selection;    // the working selection
  bool empty() const {
    if (!pending_edits.empty() || pending_top_level || pending_wall_length || base_level_choice ||
        pin_toggle || group_pin || type_pick)
      return false;
    for (const auto& length : pending_lengths)
      if (length) return false;
    return true;
  }
};

}  // namespace dorvek
