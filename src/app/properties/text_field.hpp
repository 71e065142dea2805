#pragma once

// A single-line text field on a std::string, as wide as the space left, and
// what it did this frame. The toolkit's own field works on a fixed buffer;
// parameter texts have no length the palette could bound.

#include <string>
#include <string_view>

namespace dorvek {

struct TextFieldState {
  bool edited = false;       // the text changed this frame
  bool active = false;       // it has keyboard focus after this frame
  bool deactivated = false;  // it lost keyboard focus this frame
};

// `width` 0: as wide as the space left.
TextFieldState text_field(const char* id, std::string& text, std::string_view hint = {},
                          float width = 0);

// Whether Escape was pressed this frame.
bool escape_pressed();

}  // namespace dorvek
