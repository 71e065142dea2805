// The JSON predicates and builders of the review and MCP tools.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/app/lookups/json_predicates.hpp"
#include "src/app/lookups/review_json.hpp"
#include "src/app/lookups/tool_descriptor.hpp"
#include "src/json/writer.hpp"

namespace dorvek {
namespace {

// Wraps a value under the key "count", so that the cases can vary the number's type as well as its
// size.
json::JsonValue counted(json::JsonValue count) {
  json::JsonObject o;
  o.insert("count", std::move(count));
  return o;
}

// A failed finish is reported as a test failure, but the text written so far is still returned for
// the caller's comparison.
std::string compact(const json::JsonValue& value) {
  std::string text;
  json::JsonWriter w(text, json::JsonLayout::Compact);
  w.value(value);
  EXPECT_TRUE(w.finish().has_value());
  return text;
}

TEST(AllCountsZero, OnlyUnsignedZerosCount) {
  struct Case {
    const char* name;
    std::vector<json::JsonValue> values;
    bool expected;
  };
  // A zero has to be stored as an integer: 0 passes from a signed or an unsigned argument, while
  // 0.0 and "0" do not. One bad item makes the whole list false, and an empty list holds
  // trivially.
  const std::vector<Case> cases = {
      {"empty list", {}, true},
      {"integer zeros", {counted(0), counted(std::uint64_t{0})}, true},
      {"integer then float zero", {counted(0), counted(0.0)}, false},
      {"a non-zero count", {counted(0), counted(3)}, false},
      {"a negative count", {counted(std::int64_t{-1})}, false},
      {"count as text", {counted("0")}, false},
      {"missing count", {counted(0), json::JsonObject{}}, false},
      {"not an object", {json::JsonValue(0)}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(all_counts_zero(c.values), c.expected) << c.name;
  }
}

TEST(ViewPoseJson, PointsInMetresAnglesAsStored) {
  // Apart from 0.1f these values are exact in a float, so only the low corner's x can reveal the
  // order of widening and scaling.
  ViewPose pose;
  pose.pivot = {1.0f, 0.0f, -10.0f};
  pose.angle = 0.5f;
  pose.tilt = -0.25f;
  pose.lo = {0.1f, 2.0f, 3.0f};
  pose.hi = {4.0f, 5.0f, 6.0f};
  const json::JsonValue out = view_pose_json(pose);
  // The float is widened first, then scaled: 0.1f is not 0.1.
  const double lo_x = static_cast<double>(0.1f) * 0.3048;
  // Guards the test itself: if both products were equal, the next check could not tell the two
  // orders apart.
  ASSERT_NE(lo_x, 0.1 * 0.3048);
  EXPECT_EQ(*out.find("lo")->as_array()->at(0).as_f64(), lo_x);
  EXPECT_EQ(*out.find("pivot")->as_array()->at(0).as_f64(), 0.3048);
  // Angles are not lengths: 0.5 stays 0.5, while the pivot's x of 1.0 became 0.3048.
  EXPECT_EQ(*out.find("angle")->as_f64(), 0.5);
  EXPECT_EQ(*out.find("tilt")->as_f64(), -0.25);
  // Pins the whole text, with the keys in alphabetical order and doubles written with enough
  // digits to show rounding, as in 6 * 0.3048 = 1.8288000000000002.
  EXPECT_EQ(compact(out),
            "{\"angle\":0.5,\"hi\":[1.2192,1.524,1.8288000000000002],"
            "\"lo\":[0.030480000454187396,0.6096,0.9144000000000001],"
            "\"pivot\":[0.3048,0.0,-3.048],\"tilt\":-0.25}");
  EXPECT_EQ(out.as_object()->size(), 5u);
}

TEST(ToolDescriptorJson, ExactText) {
  json::JsonObject properties;
  json::JsonObject link_id;
  link_id.insert("type", "string");
  properties.insert("link_id", std::move(link_id));
  const std::vector<std::string_view> required{"link_id"};
  EXPECT_EQ(compact(tool_descriptor_json("link_refresh", "Refresh a link", properties, required)),
            "{\"description\":\"Refresh a link\",\"inputSchema\":{\"additionalProperties\":false,"
            "\"properties\":{\"link_id\":{\"type\":\"string\"}},\"required\":[\"link_id\"],"
            "\"type\":\"object\"},\"name\":\"link_refresh\"}");
  // With nothing to describe, the description, properties and required keys are still written, as
  // an empty string, object and array, rather than left out.
  EXPECT_EQ(compact(tool_descriptor_json("t", "", {}, {})),
            "{\"description\":\"\",\"inputSchema\":{\"additionalProperties\":false,"
            "\"properties\":{},\"required\":[],\"type\":\"object\"},\"name\":\"t\"}");
}

}  // namespace
}  // namespace dorvek
