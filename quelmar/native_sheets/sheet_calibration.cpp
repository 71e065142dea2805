#include "quelmar/native_sheets/sheet_calibration.hpp"

namespace quelmar {

const SheetCalibration& sheet_calibration() {
  // No verified template is bundled: the table is empty until one is.
  static const SheetCalibration table;
  return table;
}

}  // namespace quelmar
