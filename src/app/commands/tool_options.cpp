#include "src/app/commands/tool_options.hpp"

#include "src/i18n/tr.hpp"

namespace dorvek::commands {

ToolOptions ToolOptions::defaults() {
  ToolOptions options;
  // Kept as plain texts: a later change of language leaves what was set.
  options.note_text = std::string(tr("Примечание"));
  options.model_text = std::string(tr("Текст модели"));
  options.room_name = std::string(tr("Помещение"));
  options.revision_label = std::string(tr("Изм. 1"));
  return options;
}

}  // namespace dorvek::commands
