#pragma once

// One row of the clash list, rebuilt every frame from the listed result set:
// a clash of the own run or a result of an imported report.

#include <cstdint>
#include <optional>
#include <string>

#include "src/clash_review/clash_key.hpp"
#include "src/clash_review/navis_xml_import.hpp"

namespace dorvek {

struct ClashListRow {
  std::string name;   // "Конфликт #n" of an own run, the result's name of a report
  std::string group;  // the report's clash group; empty for the own run
  // How the report describes each element; absent for the own run.
  std::optional<ImportedClashElement> report_a;
  std::optional<ImportedClashElement> report_b;
  quelmar::ClashHit hit;
  std::uint64_t number = 0;  // 1-based position in its result list
};

inline ClashKey clash_key_of(const ClashListRow& row) { return clash_key_of(row.hit); }

}  // namespace dorvek
