#include "quelmar/migration/sheet_composition.hpp"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include "quelmar/container/reader.hpp"

namespace quelmar {
namespace {

using Refusal = std::unexpected<std::string>;

// The sheet a sheet command edits.
std::int64_t edited_sheet(const EditCommand& command) {
  if (const auto* move = std::get_if<edit_op::MoveSheetViewport>(&command.op)) return move->sheet;
  return command.element();
}

}  // namespace

bool same_sheet_composition(const RegisteredSheet& a, const RegisteredSheet& b) {
  if (!a.layout.resolved || !b.layout.resolved) return false;
  auto comparable = [](const RegisteredSheet& s) {
    RegisteredSheet out = s;
    std::ranges::sort(out.layout.viewports, {}, [](const SheetPlacedView& v) {
      return std::tie(v.viewport, v.view, v.name, v.detail_number);
    });
    for (SheetPlacedSchedule& schedule : out.layout.schedules)
      if (schedule.revision_title_block) schedule.placement = schedule.view = 0;
    std::ranges::sort(out.layout.schedules, {}, [](const SheetPlacedSchedule& c) {
      return std::tie(c.revision_title_block, c.placement, c.view, c.origin, c.rotation);
    });
    return out;
  };
  return comparable(a) == comparable(b);
}

// Sheet commands carry no element state of their own to compare: the
// sheets they edit must be in both copies and composed alike. Checked
// before the replay, and after it, when the rewritten copies must show the
// edit alike.
std::expected<void, std::string> check_sheet_composition(const RvtFile& source,
                                                         const RvtFile& target,
                                                         const EditJournal& journal) {
  if (std::ranges::none_of(journal.commands,
                           [](const EditCommand& c) { return c.is_sheet_command(); }))
    return {};
  auto in_source = read_native_sheets(source);
  if (!in_source) return Refusal(in_source.error().display());
  auto in_target = read_native_sheets(target);
  if (!in_target) return Refusal(in_target.error().display());
  for (const EditCommand& command : journal.commands) {
    if (!command.is_sheet_command()) continue;
    const std::int64_t sheet = edited_sheet(command);
    const auto a = in_source->find(sheet);
    if (a == in_source->end()) return Refusal(fmt::format("Исходный лист {} не найден.", sheet));
    const auto b = in_target->find(sheet);
    if (b == in_target->end() || !same_sheet_composition(a->second, b->second))
      return Refusal(fmt::format(
          "Состав видов или реквизиты листа {} в копии другого года отличаются.", sheet));
  }
  return {};
}

}  // namespace quelmar
