#pragma once

// Text notes on the plan: a note at the clicked point, or, with the leader
// switched on, a leader from the clicked point to where its text goes. The
// text is the tool's note text without its outer white space; each note is
// one undo step. Both tools stay ready for the next note.

#include <array>
#include <cstdint>
#include <string>

#include "src/app/commands/plan_tool.hpp"
#include "src/app/commands/tool_options.hpp"
#include "src/model/model.hpp"

namespace dorvek {

bool is_note_tool(commands::ToolKind kind);

struct NoteClickContext {
  Model& model;
  std::uint64_t level_index = 0;
  commands::Tool& tool;
  const commands::ToolOptions& options;
  std::string& status;
};
void note_tool_click(const NoteClickContext& context, std::array<double, 2> point);

// The text without the white space at its ends (Unicode's, as the model
// text's own trim).
std::string trimmed_note_text(std::string_view text);

}  // namespace dorvek
