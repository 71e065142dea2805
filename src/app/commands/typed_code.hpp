#pragma once

// Collecting typed letters into two-letter command codes. Letters of one
// frame or of successive frames form a code as long as no gap between two
// of them exceeds 1.5 seconds; digits, spaces and signs are dropped, letters
// are upper-cased, and a third letter that completes no code starts a new
// one. The buffer is the application object's (`App.typed_code`).

#include <optional>
#include <string>
#include <string_view>

#include "src/app/commands/command.hpp"

namespace dorvek::commands {

inline constexpr double kTypedCodeTimeoutSeconds = 1.5;

struct TypedCode {
  std::string letters;        // UTF-8, at most two characters between frames
  std::optional<double> time; // input time of the last letter added
};

// Empties the buffer when its last letter is older than the time-out at `now`.
void expire_typed_code(TypedCode& code, double now);

// Adds the letters of `typed` (the text typed in one frame) at `now`; the
// command of the completed code, if any (the buffer is then empty).
std::optional<Command> feed_typed_code(TypedCode& code, std::u32string_view typed, double now);

}  // namespace dorvek::commands
