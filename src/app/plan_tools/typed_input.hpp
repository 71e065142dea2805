#pragma once

// Exact values typed on the plan instead of a pointer click: a length, a
// length and an angle, a width and a depth, or an angle of rotation. The
// texts live with the plan view; every frame they are turned into a point
// measured from the active tool's anchor, which then stands for the
// pointer, and a click or Enter places it. Lengths are typed in the model's
// display unit, angles in degrees counter-clockwise.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/model/project_data/editor_state.hpp"

namespace dorvek {

using TypedPoint = std::array<double, 2>;

enum class TypedInputKind : std::uint8_t {
  Distance = 0,             // a length along the pointer's direction
  LengthAngle = 1,          // a length and an angle from the X axis
  LengthRelativeAngle = 2,  // a length and an angle from the previous wall
  WidthDepth = 3,           // the two extents of a rectangle
  Angle = 4,                // an angle turning the reference vector
};

// A typed number: nothing typed, a finite value, or text that reads as none.
struct TypedNumber {
  enum class State : std::uint8_t { Absent, Value, Invalid };
  State state = State::Absent;
  double value = 0;
};
// An empty text is absent; "," reads as "."; a text that does not read
// whole, or reads as infinite or NaN, is invalid.
TypedNumber parse_typed_number(std::string_view text);

// No typed length reaches past this (10 km): a value beyond it is a slip of
// the keyboard, and the model would be asked for geometry no building has.
inline constexpr double kMaxTypedLengthMm = 10'000'000.0;

// One keyboard event of the frame, in the order the toolkit delivered them.
struct TypedKeyEvent {
  enum class Kind : std::uint8_t { Text, Tab, Backspace };
  Kind kind = Kind::Text;
  std::string text;     // of a text event
  bool repeat = false;  // a key held down
};

struct TypedInput {
  TypedInputKind kind = TypedInputKind::Distance;
  // LengthRelativeAngle: x the previous wall's direction (radians);
  // Angle: the reference vector (mm). Not read by the other kinds.
  TypedPoint reference{0, 0};
  std::string first_text;
  std::string second_text;
  bool second_active = false;

  bool pending() const { return !first_text.empty() || !second_text.empty() || second_active; }
  void reset(TypedInputKind new_kind = TypedInputKind::Distance, TypedPoint new_reference = {0, 0});
  // Keeps what was typed while the phase wants the same kind and reference;
  // otherwise starts again with nothing typed.
  void follow(TypedInputKind wanted, TypedPoint wanted_reference);
  // Appends text events made only of digits and "+,-." to the active text
  // (any other event is dropped whole), toggles the active text on Tab for
  // the two-value kinds, removes the last character on Backspace.
  void accept(const std::vector<TypedKeyEvent>& events);
  // The point the texts give from the anchor with the pointer at `pointer`,
  // or none (nothing readable, no direction, a length that is not positive
  // or past kMaxTypedLengthMm, a missing angle, a result that is not finite).
  std::optional<TypedPoint> resolve_point(TypedPoint anchor, TypedPoint pointer,
                                          LengthUnit unit) const;
};

// Millimetres per unit of the model's display unit.
double typed_unit_factor(LengthUnit unit);

// The live readout beside the pointer: the measured values, or the typed
// texts while something is typed, the active one of two in brackets.
std::string format_tool_readout(const TypedInput& input, LengthUnit unit, TypedPoint anchor,
                                TypedPoint pointer);

}  // namespace dorvek
