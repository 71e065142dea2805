#pragma once

// The labelled items of a frame, for screen tests. Dear ImGui as the system
// ships it has no hook that describes a custom-drawn widget (no test engine,
// no accessibility tree), so the widgets that paint themselves name the
// item they just placed here: its label, whether it is enabled and, for a
// toggle, whether it is selected. Where DORVEK_ITEM_LABELS names a file,
// each rendered frame's items replace the file's contents, one line each:
//   x <TAB> y <TAB> width <TAB> height <TAB> enabled <TAB> selected <TAB> label
// in window points (x and y of the item's top-left corner; enabled 1 or 0;
// selected 1, 0, or "-" for a plain button; line feeds and tabs of a label
// written as spaces). A test finds an item by its label and clicks its
// centre. Without the variable nothing is kept and nothing is written.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvek {

struct LabelledItem {
  std::string label;
  bool enabled = true;
  std::optional<bool> selected;
  float x = 0, y = 0, width = 0, height = 0;
};

// Whether DORVEK_ITEM_LABELS asks for the record.
bool item_labels_recording();
// Names the item placed last (its rectangle is the toolkit's last item
// rectangle) in this frame's record; nothing while not recording.
void describe_item(std::string_view label, bool enabled = true,
                   std::optional<bool> selected = std::nullopt);
// Names an item by its rectangle in screen points (from `min` to `max`), for
// an item whose rectangle the toolkit no longer holds as its last one.
void describe_item_rect(std::string_view label, float min_x, float min_y, float max_x, float max_y,
                        bool enabled = true, std::optional<bool> selected = std::nullopt);
// The items described since the last take, which empties the record.
std::vector<LabelledItem> take_described_items();
// One line of the file for an item.
std::string item_label_line(const LabelledItem& item);
// Writes this frame's items to the file (beside it, then renamed, so a
// reader never sees half a frame), then the close button of each shown
// window that has one, labelled "× " and the window's title, and empties
// the record.
void record_item_labels();

}  // namespace dorvek
