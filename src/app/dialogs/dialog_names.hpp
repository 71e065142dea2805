#pragma once

// What a name typed into a dialog's add row must be before it names a new
// filter rule, view template or parameter: not blank, at most 1,024 bytes,
// without control characters, and unlike every name already there, compared
// without case. The dialogs word the refusal themselves; they share the rule.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace dorvek {

inline constexpr std::size_t kMaxDialogNameBytes = 1024;

enum class NameProblem { None, Blank, TooLong, ControlCharacters, Duplicate };

// The problem of `name` as typed (it is trimmed first) among `existing`.
NameProblem dialog_name_problem(std::string_view name, std::span<const std::string> existing);

// The refusal of a problem, "{0}" in it being what the dialog names ("Имя
// фильтра", ...), translated; empty for NameProblem::None.
std::string dialog_name_refusal(NameProblem problem, std::string_view what);

}  // namespace dorvek
