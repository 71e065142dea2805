/*
 * Classes a window by size, with separate limits once touch was seen.
 */
#include "src/app/application/app.hpp"

namespace dorvek {

DeviceClass classify_device(float width, float height, bool touch_seen) {
  if (touch_seen) {
    // With touch, 900 by 400 is a phone: low and under 1000 wide.
    if (width < 640 || (height < 500 && width < 1000)) return DeviceClass::Phone;
    if (width <= 1440) return DeviceClass::Tablet;
    return DeviceClass::Desktop;
  }
  if (width < 640) return DeviceClass::Phone;
  if (width < 1000) return DeviceClass::Tablet;
  return DeviceClass::Desktop;
}

}  // namespace dorvek
