#pragma once

// The sheet set window's state: the model's native sheets in the order they
// go into the PDF, which of them are included, the prepared PDF once a job
// has made it, and the last message. Plain data owned by the application
// and touched only on the interface thread; the host starts and collects
// the job, this state only says what it was made for.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/model/model_fwd.hpp"

namespace dorvek::native_sheet {

struct SheetPackageEntry {
  std::string label;  // "number — name"
  ElementId sheet_id = 0;
  bool include = false;
};

// A prepared PDF: its bytes and the parts of its sheets it leaves out, one
// text per sheet.
struct SheetPackage {
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> omitted;
  // The copy of the model the pages were drawn from, whose file the save
  // must never write over.
  std::shared_ptr<const Model> drawn_from;
};

struct SheetPackageWindow {
  std::vector<SheetPackageEntry> sheets;  // page order
  // The document and revision the list and a prepared PDF belong to.
  std::weak_ptr<const void> document;
  std::uint64_t revision = 0;
  std::optional<SheetPackage> result;
  // While a job prepares the PDF: the position among the included sheets
  // of the sheet it is drawing, shared with the job.
  std::shared_ptr<const std::atomic<std::size_t>> progress;
  std::optional<std::string> message;
};

// A window for the model with every native sheet, those of `include` (all
// when none is given) included.
SheetPackageWindow new_sheet_package(const Model& model, std::optional<ElementId> include);

// Brings the list in line with the model's sheets: the order and choices
// made stay, a sheet no longer in the model leaves, a new one joins at the
// end unticked, every label reads the sheet's current number and name. The
// model's identity and revision are recorded.
void refresh_sheet_package(SheetPackageWindow& window, const Model& model);

// Whether the window was made for this very document (not a copy read
// again, not another one).
bool sheet_package_of(const SheetPackageWindow& window, const Model& model);

// The included sheets in page order.
std::vector<ElementId> included_sheets(const SheetPackageWindow& window);

// Swaps entry `from` with `to` when both are in the list; false otherwise.
bool move_sheet_package_entry(SheetPackageWindow& window, std::size_t from, std::size_t to);

}  // namespace dorvek::native_sheet
