#pragma once

// Two-letter command codes: "WA" starts a wall, "ZF" shows everything. Each
// of the 82 Latin codes is also accepted as the two Cyrillic letters the same
// keys give in the Russian (ЙЦУКЕН) layout ("ЦФ" for "WA"); "RP" is the one
// code whose twin comes from other keys ("КТ", keys R and N).

#include <optional>
#include <span>
#include <string_view>

#include "src/app/commands/command.hpp"

namespace dorvek::commands {

struct CommandCode {
  std::string_view latin;    // two upper-case ASCII letters
  std::string_view russian;  // its twin: two upper-case Cyrillic letters (UTF-8)
  Command command;
};

// The code table, ordered by command number.
std::span<const CommandCode> command_code_table();

// The command of an upper-case code (two Latin letters, or two Cyrillic
// letters in UTF-8), compared byte for byte; anything else gives nothing.
// Upper-casing is the caller's.
std::optional<Command> command_for_shortcut_code(std::string_view code);

}  // namespace dorvek::commands
