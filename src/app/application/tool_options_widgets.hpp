#pragma once

// The widgets the tool options bar is made of, each placed in one row that
// wraps at the bar's width: labels, check boxes, radio choices, buttons,
// drag fields with a range, one-line text fields and the tool's prompt.
// Every text given is a Russian source text, translated here. Each widget
// with a text reports where it was drawn to the ribbon's button observer, so
// that a test can find it.

#include <cstdint>
#include <string>
#include <string_view>

#include "src/app/commands/plan_tool.hpp"
#include "src/model/param_text/param_input.hpp"

namespace dorvek::tool_options_widgets {

inline constexpr float kFieldWidth = 86;

// Places each item beside the one before, or at the start of a new line
// when it would pass the row's right end.
class WrapRow {
 public:
  explicit WrapRow(float max_width);
  void next(float width);

 private:
  float end_x_;
  bool first_ = true;
};

float text_width(const std::string& text);

void label(WrapRow& row, std::string_view source);
// A line that explains rather than asks, in the weak grey of hints.
void hint(WrapRow& row, std::string_view source);
void check_box(WrapRow& row, std::string_view source, bool& value, std::string_view hover = {});
void radio(WrapRow& row, std::string_view source, std::uint8_t& value, std::uint8_t choice);
// `text` is shown as given (already translated or not a text at all).
bool button(WrapRow& row, const std::string& text);
// "Label (unit)" and a drag field of a length shown in the project's unit.
void length_field(WrapRow& row, std::string_view source, LengthUnit unit, double& mm, double min,
                  double max);
// A label and a drag field in millimetres with the suffix " мм".
void mm_field(WrapRow& row, std::string_view source, double& mm, double min, double max);
// A drag field of `value` kept inside [min, max]; `speed` is the change per
// pixel of pointer movement and `suffix` follows the number.
void drag_value(WrapRow& row, const char* id, double& value, double min, double max, float speed,
                std::string_view suffix = {}, int decimals = 0);
void drag_count(WrapRow& row, const char* id, std::uint64_t& value, std::uint64_t min,
                std::uint64_t max, float speed);
// A one-line text field on `text`, `width` wide.
void text_input(WrapRow& row, const char* id, std::string& text, float width);
// The tool's status prompt in the prompt colour; `text` as given.
void prompt_text(WrapRow& row, const std::string& text);

}  // namespace dorvek::tool_options_widgets
