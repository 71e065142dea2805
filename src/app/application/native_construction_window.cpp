/*
 * Opens the construction window and switches it between door and window modes, refusing a switch
 * that would disturb work in progress.
 */
#include "src/app/application/native_construction_window.hpp"

namespace dorvek {

void open_native_construction_window(NativeConstructionWindow& window,
                                     const std::set<std::int64_t>& selection) {
  // An already open window keeps its seed and its work, even if the selection has changed since.
  if (window.open) return;
  window = NativeConstructionWindow{};
  window.open = true;
  window.seed.assign(selection.begin(), selection.end());
}

std::optional<std::string_view> choose_native_construction_mode(
    NativeConstructionWindow& window, const std::set<std::int64_t>& selection,
    std::uint8_t choice) {
  open_native_construction_window(window, selection);
  // A window just opened by the call above was reset, so neither refusal below can apply to it.
  if (window.item_count > 0)
    return "Сохраните набор перекрытий и крыш или закройте окно построения.";
  const std::uint8_t mode = choice == 0 ? kNativeDoorMode : kNativeWindowMode;
  const bool same_revision = window.revision_mode == mode;
  if (window.mode != mode && window.revision_mode && !same_revision)
    return "Завершите текущую операцию с ревизиями или закройте её окно.";
  window.mode = mode;
  if (same_revision) window.continue_revision = true;
  return std::nullopt;
}

}  // namespace dorvek
