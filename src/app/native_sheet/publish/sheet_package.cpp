/*
 * Keeps the list of sheets for a PDF set in step with the model while preserving the user's order
 * and ticks. A new window is an empty one passed through refresh_sheet_package and then ticked, so
 * both paths build entries and labels the same way. The recorded identity lets sheet_package_of
 * tell later whether a model is still the same document.
 */
#include "src/app/native_sheet/publish/sheet_package.hpp"

#include <algorithm>

#include "src/model/element_queries.hpp"

namespace dorvek::native_sheet {
namespace {

// What the sheet shows now: its newest journalled number and name, else
// its own.
std::string label_of(const Model& model, const NativeSheet& sheet) {
  if (const auto texts = sheet_texts(model, sheet.id))
    return std::string(texts->number) + " — " + std::string(texts->name);
  return sheet.number + " — " + sheet.name;
}

}  // namespace

SheetPackageWindow new_sheet_package(const Model& model, std::optional<ElementId> include) {
  SheetPackageWindow window;
  refresh_sheet_package(window, model);
  // Refreshing adds entries unticked, so the ticks are set only afterwards.
  for (SheetPackageEntry& entry : window.sheets)
    entry.include = !include || entry.sheet_id == *include;
  return window;
}

void refresh_sheet_package(SheetPackageWindow& window, const Model& model) {
  std::vector<SheetPackageEntry> kept;
  for (SheetPackageEntry& entry : window.sheets)
    if (const auto sheet = model.native_sheets.find(entry.sheet_id);
        sheet != model.native_sheets.end()) {
      entry.label = label_of(model, sheet->second);
      kept.push_back(std::move(entry));
    }
  // Newcomers follow the kept entries in the order of the model's map.
  for (const auto& [id, sheet] : model.native_sheets)
    if (std::ranges::none_of(kept, [&](const SheetPackageEntry& e) { return e.sheet_id == id; }))
      kept.push_back({label_of(model, sheet), id, false});
  window.sheets = std::move(kept);
  window.document = model.document_identity.weak();
  window.revision = model.revision;
}

bool sheet_package_of(const SheetPackageWindow& window, const Model& model) {
  const std::weak_ptr<const void> document = model.document_identity.weak();
  // Two weak pointers share an owner when neither orders before the other. The expiry test comes
  // first, since a document that is gone matches nothing.
  return !window.document.expired() && !window.document.owner_before(document) &&
         !document.owner_before(window.document);
}

std::vector<ElementId> included_sheets(const SheetPackageWindow& window) {
  std::vector<ElementId> ids;
  for (const SheetPackageEntry& entry : window.sheets)
    if (entry.include) ids.push_back(entry.sheet_id);
  return ids;
}

bool move_sheet_package_entry(SheetPackageWindow& window, std::size_t from, std::size_t to) {
  // An index of 0 minus 1 wraps to the largest size_t and is refused here too.
  if (from >= window.sheets.size() || to >= window.sheets.size() || from == to) return false;
  std::swap(window.sheets[from], window.sheets[to]);
  return true;
}

}  // namespace dorvek::native_sheet
