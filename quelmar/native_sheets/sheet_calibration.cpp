#include "quelmar/native_sheets/sheet_calibration.hpp"

#include "quelmar/native_plan_copy/shipped_plan_calibration.hpp"

namespace quelmar {

const SheetCalibration& sheet_calibration() {
  // No verified sheet template is bundled: the sheet sets stay empty until
  // one is. The floor plans are calibrated on the built-in 2023 template.
  static const SheetCalibration table = [] {
    SheetCalibration t;
    t.plan = shipped_plan_calibration();
    return t;
  }();
  return table;
}

}  // namespace quelmar
