// The JSON reader on hostile bytes: no crash, no unbounded memory, and every
// value it accepts writes back to a text that reads as the same value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/json/document.hpp"

namespace {

using namespace dorvek::json;

// A record touching every value form, so the typed readers see the bytes too.
struct Everything {
  std::string name;
  std::optional<std::uint32_t> year;
  std::uint8_t small = 0;
  std::int64_t id = 0;
  double x = 0;
  std::vector<std::array<double, 2>> points;
  std::map<std::int64_t, std::string> labels;
  std::map<std::string, bool> flags;
  std::pair<std::int64_t, std::int64_t> span{};
  dorvek::ClashKind kind = dorvek::ClashKind::Hard;
  std::vector<Everything> children;
  JsonValue extra;
};

constexpr auto json_record(Tag<Everything>) {
  using E = Everything;
  return record("Everything", field("name", &E::name), field("year", &E::year),
                field("small", &E::small).or_default(), field("id", &E::id).or_default(),
                field("x", &E::x).or_default(), field("points", &E::points).or_default(),
                field("labels", &E::labels).or_default(), field("flags", &E::flags).or_default(),
                field("span", &E::span).or_default(), field("kind", &E::kind).or_default(),
                field("children", &E::children).or_default(),
                field("extra", &E::extra).or_default());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (auto value = parse_json_text(input)) {
    // Whatever was read writes back (a value tree holds no NaN) and reads
    // back as the same tree, in both layouts.
    for (const JsonLayout layout : {JsonLayout::Compact, JsonLayout::Indented}) {
      auto text = to_json(*value, layout);
      if (!text) std::abort();
      auto again = parse_json_text(*text);
      if (!again || !(*again == *value)) std::abort();
    }
  } else if (value.error().line == 0) {
    std::abort();  // every reader error of an in-memory input has a position
  }

  if (auto record = parse<Everything>(input)) {
    auto text = to_json(*record, JsonLayout::Compact);
    if (text) {
      auto again = parse<Everything>(*text);
      if (!again) std::abort();
    }
  }
  return 0;
}
