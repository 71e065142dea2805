#pragma once

// The display units and the global parameters of the project data. The unit
// members are display labels as the units dialog offers them, not codes.
// Every key of both records is required.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dorvek {

struct ProProjectUnits {
  std::string area_unit;
  std::string volume_unit;
  std::string angle_unit;
  // Kept as the untranslated source text ("Проценты (%)", ...) by the
  // defaults, so that slope_unit_label still recognises it in any language.
  std::string slope_unit;
  std::uint8_t decimals = 1;
  friend bool operator==(const ProProjectUnits&, const ProProjectUnits&) = default;

  static ProProjectUnits defaults();
};

// The label the units dialog shows for a stored slope unit: one of the four
// offered labels, translated; anything unknown is percent.
std::string_view slope_unit_label(std::string_view stored);

struct GlobalParam {
  std::string name;
  std::string value;  // as entered; never a number
  std::string unit;
  std::string note;
  friend bool operator==(const GlobalParam&, const GlobalParam&) = default;
};

std::vector<GlobalParam> default_global_params();

}  // namespace dorvek
