#include "src/plugins/plugin_sdk.hpp"

#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/json/document.hpp"
#include "src/json/python_reading.hpp"
#include "src/plugins/manifest_reader.hpp"
#include "src/plugins/plugin_sdk_texts.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

TEST(PluginSdk, DescriptorIsOneCompactObjectInKeyOrder) {
  const json::JsonValue descriptor = plugin_sdk_descriptor();
  const std::string text = json::to_json(descriptor, json::JsonLayout::Compact).value();
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_TRUE(text.starts_with(R"({"api_version":1,"cli":{)")) << text.substr(0, 40);
  EXPECT_TRUE(text.ends_with(R"("template_language":"Rust"})"));
  // Python reads the same document; nested keys are in byte order too.
  EXPECT_EQ(json::python_json_reading(text), text);
  const json::JsonValue* schema = descriptor.find("manifest_schema");
  ASSERT_TRUE(schema && schema->as_object());
  EXPECT_EQ(schema->as_object()->begin()->key, "$defs");
  EXPECT_TRUE(descriptor.find("example_manifest")->as_object());
  // Cyrillic travels unescaped; the guide comes back unchanged.
  EXPECT_NE(text.find("Плагины DORVEK для Windows"), std::string::npos);
  EXPECT_EQ(*descriptor.find("guide")->as_string(), plugin_sdk_guide_text());
  // No PluginSDK folder beside a test program.
  EXPECT_TRUE(descriptor.find("installed_sdk_directory")->is_null());
}

// The example is a package the reader accepts once its executable exists,
// so an author starting from it starts from something that installs.
TEST(PluginSdk, ExampleManifestIsAValidPackage) {
  const fs::path folder =
      fs::temp_directory_path() / ("dorvek_sdk_example_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string_view example = plugin_example_manifest_text();
  std::ofstream(folder / "dorvek.plugin.json", std::ios::binary)
      .write(example.data(), static_cast<std::streamsize>(example.size()));
  std::ofstream(folder / "dorvek-selection.exe") << "MZ";
  auto manifest = read_plugin_manifest(folder);
  fs::remove_all(folder);
  ASSERT_TRUE(manifest.has_value()) << manifest.error();
  EXPECT_EQ(manifest->id, "org.example.selection-summary");
  EXPECT_EQ(manifest->commands.at(0).id, "summarize");
}

}  // namespace
}  // namespace dorvek
