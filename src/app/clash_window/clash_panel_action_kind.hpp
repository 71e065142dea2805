#pragma once

// What the clash window asks the application to do, apart from the request
// it comes with (clash_panel.hpp): the application's header names it
// without reading the clash state.

#include <cstdint>

namespace dorvek {

enum class ClashPanelActionKind : std::uint8_t {
  Focus = 0,
  SelectPair = 1,
  IsolatePair = 2,
  RestoreView = 3,
  ImportNavisworksXml = 4,
  ImportReviewJson = 5,
  ExportNavisworksXml = 6,
  ExportCsv = 7,
  ExportReviewJson = 8,
  RunCheck = 9,    // "Запустить проверку": the application starts the run's job
  StopCheck = 10,  // the running check is stopped, the list keeps the last run
};

}  // namespace dorvek
