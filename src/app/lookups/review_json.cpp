/*
 * Turns a captured view pose into a JSON object, converting its three points from feet to metres
 * through one helper and passing both angles on unscaled.
 */
#include "src/app/lookups/review_json.hpp"

#include "quelmar/base/units.hpp"

namespace dorvek {
namespace {

using quelmar::kMetresPerFoot;

json::JsonValue metres(const std::array<float, 3>& feet) {
  json::JsonArray out;
  out.reserve(3);
  // Widening first keeps the product in double precision.
  for (const float v : feet) out.emplace_back(static_cast<double>(v) * kMetresPerFoot);
  return out;
}

}  // namespace

json::JsonValue view_pose_json(const ViewPose& pose) {
  json::JsonObject out;
  out.insert("pivot", metres(pose.pivot));
  out.insert("angle", static_cast<double>(pose.angle));
  out.insert("tilt", static_cast<double>(pose.tilt));
  out.insert("lo", metres(pose.lo));
  out.insert("hi", metres(pose.hi));
  return out;
}

}  // namespace dorvek
