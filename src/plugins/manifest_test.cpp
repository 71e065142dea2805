/*
 * Tests the manifest's JSON shape alone, from bytes in memory and without a package folder.
 * Accepted input is compared as whole records and refused input by its complete message with line
 * and column, so a change of field order, defaults or wording shows up here. Content rules do not
 * apply at this level: version 2 and an empty command list both parse.
 */
#include "src/plugins/manifest.hpp"

#include <string>

#include <gtest/gtest.h>

#include "src/json/document.hpp"
#include "src/json/python_reading.hpp"

namespace dorvek {
namespace {

// The span only borrows the text for the call; the manifest that comes back owns its strings.
json::JsonResult<PluginManifest> parse(std::string_view text) {
  return parse_plugin_manifest({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

constexpr std::string_view kSmallest =
    R"({"api_version":1,"id":"acme.tools","name":"Acme","version":"1.0.0",)"
    R"("commands":[{"id":"run","title":"Run","executable":"bin/run.exe"}]})";

TEST(PluginManifestTest, SmallestManifestReadsWithDefaults) {
  auto manifest = parse(kSmallest);
  ASSERT_TRUE(manifest.has_value()) << manifest.error().display();
  // Aggregate initialization follows the declaration order of the fields. The empty description
  // and args are the defaults for members the text leaves out.
  EXPECT_EQ(
      *manifest,
      (PluginManifest{1, "acme.tools", "Acme", "1.0.0", "", {{"run", "Run", "bin/run.exe", {}}}}));
}

TEST(PluginManifestTest, ListingValueKeepsKeysInByteOrder) {
  auto manifest = parse(kSmallest);
  ASSERT_TRUE(manifest.has_value());
  auto text = json::to_json(manifest->to_json_value(), json::JsonLayout::Compact);
  ASSERT_TRUE(text.has_value());
  const std::string expected =
      R"({"api_version":1,"commands":[{"args":[],"executable":"bin/run.exe","id":"run",)"
      R"("title":"Run"}],"description":"","id":"acme.tools","name":"Acme","version":"1.0.0"})";
  EXPECT_EQ(*text, expected);
  EXPECT_EQ(json::python_json_reading(*text), expected);
  auto command = json::to_json(manifest->commands[0].to_json_value(), json::JsonLayout::Compact);
  EXPECT_EQ(*command, R"({"args":[],"executable":"bin/run.exe","id":"run","title":"Run"})");
  // The listing value is itself a manifest again.
  EXPECT_EQ(parse(*text), *manifest);
}

TEST(PluginManifestTest, AcceptedForms) {
  // Keys match by exact case, so "ID" and "Commands" are unknown and ignored, whatever their
  // values. A record may also be an array of its fields in json_record order, where trailing args
  // may be absent, as for c2. An unknown key may even repeat, as x does.
  const std::pair<std::string, PluginManifest> cases[] = {
      {R"({"$schema":"x","api_version":2,"id":"a","ID":"b","name":"n","version":"v",)"
       R"("description":"d","commands":[],"Commands":[1]})",
       {2, "a", "n", "v", "d", {}}},
      {R"([1,"a","n","v","d",[["c","t","e",["", "-x"]],["c2","t2","e2"]]])",
       {1, "a", "n", "v", "d", {{"c", "t", "e", {"", "-x"}}, {"c2", "t2", "e2", {}}}}},
      {R"({"api_version":1,"id":"a","name":"n","version":"v","commands":[{"id":"c",)"
       R"("title":"t","executable":"e","x":1,"x":2}]})",
       {1, "a", "n", "v", "", {{"c", "t", "e", {}}}}},
  };
  for (const auto& [text, expected] : cases) {
    auto manifest = parse(text);
    ASSERT_TRUE(manifest.has_value()) << text << ": " << manifest.error().display();
    EXPECT_EQ(*manifest, expected) << text;
  }
}

TEST(PluginManifestTest, MalformedManifestsFailWithTheirMessage) {
  const std::string head = R"({"api_version":1,"id":"a","name":"n","version":"v",)";
  // The column is where reading stopped: in {"api_version":1.0} the number ends at column 18, and
  // a missing field is reported at the closing brace. A field with a default may be absent but not
  // null. The array [1,"a","n","v"] has four elements yet reports length 5, because the absent
  // description at index 4 is defaulted and counted, and commands at index 5 is the first one
  // required.
  const std::pair<std::string, const char*> cases[] = {
      {R"({"api_version":1.0})",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 18"},
      {R"({"api_version":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 17"},
      {R"({"api_version":"1"})", "invalid type: string \"1\", expected u32 at line 1 column 18"},
      {R"({"api_version":1,"name":"n"})", "missing field `id` at line 1 column 28"},
      {head + R"("description":null,"commands":[]})",
       "invalid type: null, expected a string at line 1 column 69"},
      {head + R"("commands":[{"id":"c","title":"t","executable":"e","args":null}]})",
       "invalid type: null, expected a sequence at line 1 column 113"},
      {head + R"("commands":[{"id":"c","title":"t","title":"u","executable":"e"}]})",
       "duplicate field `title` at line 1 column 92"},
      {head + R"("commands":[{"id":"c","executable":"e"}]})",
       "missing field `title` at line 1 column 90"},
      {head + R"("commands":{}})", "invalid type: map, expected a sequence at line 1 column 63"},
      {R"([1,"a","n","v"])",
       "invalid length 5, expected struct PluginManifest with 6 elements at line 1 column 15"},
      {R"([1,"a"])",
       "invalid length 2, expected struct PluginManifest with 6 elements at line 1 column 7"},
      {head + R"("commands":[["c","t"]]})",
       "invalid length 2, expected struct PluginCommand with 4 elements at line 1 column 72"},
      {"\xEF\xBB\xBF" + std::string(kSmallest), "expected value at line 1 column 1"},
  };
  for (const auto& [text, message] : cases) {
    auto manifest = parse(text);
    ASSERT_FALSE(manifest.has_value()) << text;
    EXPECT_EQ(manifest.error().display(), message) << text;
  }
}

}  // namespace
}  // namespace dorvek
