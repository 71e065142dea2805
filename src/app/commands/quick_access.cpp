#include "src/app/commands/quick_access.hpp"

#include <vector>

namespace dorvek::commands {

std::span<const QuickAccessCommand> quick_access_commands() {
  // The measuring tool has no typed code: DI is the parallel dimension's,
  // so its button says "Измерить" and nothing more.
  static const std::vector<QuickAccessCommand> row = {
      {Icon::Measure, "Измерить", Command::of_tool(ToolKind::Measure)},
      {Icon::View3D, "3D-вид", Command::of(CommandId::Open3dView)},
      {Icon::ThinLines, "Тонкие линии (TL)", Command::of(CommandId::ThinLines)},
      {Icon::Delete, "Закрыть неактивные виды", Command::of(CommandId::CloseInactiveViews)},
  };
  return row;
}

}  // namespace dorvek::commands
