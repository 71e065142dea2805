// The standalone 3D view file: the scene goes in at the data marker, escaped
// so no text can close its element; a page without the marker is refused.

#include "src/export/client_view/client_view_html.hpp"

#include <string>

#include <gtest/gtest.h>

#include "src/export/client_view/client_view_template.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek {
namespace {

// The title goes in before the meshes, yet the text expected below has "meshes" first: members are
// not written in insertion order.
json::JsonValue scene_named(std::string title) {
  json::JsonObject scene;
  scene.insert("title", json::JsonValue(std::move(title)));
  scene.insert("meshes", json::JsonArray{});
  return json::JsonValue(std::move(scene));
}

TEST(ClientViewHtml, PageWithoutItsMarkerIsRefusedWithTheTranslatedReason) {
  const auto built = build_client_view_html("<html><body></body></html>", scene_named("A"), {});
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), tr("В шаблоне отсутствует секция данных"));
}

// The page holds the marker twice to pin down that only the first is replaced and the second stays
// as plain page text. The four bytes make one whole triple, "H4sI", and one byte left over,
// "/w==", so the padding is covered too.
TEST(ClientViewHtml, SceneAndBlockReplaceTheMarkerAndNoTextClosesItsElement) {
  const std::string page = "<p>before</p><!--DORVEK_DATA--><p>after</p><!--DORVEK_DATA-->";
  const std::uint8_t bin[] = {0x1f, 0x8b, 0x08, 0xff};
  const auto built = build_client_view_html(page, scene_named("</script><b>&amp;"), bin);
  ASSERT_TRUE(built);
  EXPECT_EQ(*built,
            "<p>before</p><script type=\"application/json\" id=\"review-data\">"
            "{\"meshes\":[],\"title\":\"\\u003c/script\\u003e\\u003cb\\u003e\\u0026amp;\"}"
            "</script><script type=\"application/octet-stream\" id=\"review-bin\">H4sI/w=="
            "</script><p>after</p><!--DORVEK_DATA-->");
}

TEST(ClientViewHtml, TheSameSceneGivesTheSameBytes) {
  // 5000 bytes make four full encoder blocks of 1023 and a last one of 908, which is 302 triples
  // and two bytes, so exactly one "=" is due at the very end.
  std::vector<std::uint8_t> bin(5000);
  for (std::size_t i = 0; i < bin.size(); ++i) bin[i] = static_cast<std::uint8_t>(i * 7);
  const auto first = build_client_view_html(scene_named("Проект"), bin);
  const auto second = build_client_view_html(scene_named("Проект"), bin);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  // Base64 across the encoder's blocks has no padding or break inside.
  const std::size_t open = first->find("id=\"review-bin\">") + 16;
  const std::size_t close = first->find("</script>", open);
  EXPECT_EQ(close - open, 4 * ((bin.size() + 2) / 3));
  // The first "=" or line break must be the last of the 6668 characters; padding written at an
  // inner block's end would be found earlier.
  EXPECT_EQ(first->substr(open, close - open).find_first_of("=\n"), close - open - 1);
}

TEST(ClientViewHtml, CarriedPageHoldsOneMarkerTheScriptAndItsDigest) {
  const std::string_view page = client_view_template();
  const std::size_t marker = page.find("<!--DORVEK_DATA-->");
  ASSERT_NE(marker, std::string_view::npos);
  // The builder fills the first marker only, so a second one would stay in the finished file.
  EXPECT_EQ(page.find("<!--DORVEK_DATA-->", marker + 1), std::string_view::npos);
  // An inline script runs when the parser reaches it, so the data elements must come before it to
  // be found.
  const std::size_t script = page.find("<script id=\"review-script\">");
  EXPECT_GT(script, marker);
  // The browser runs the inline script only if its hash matches the policy; filling the marker
  // leaves the script's bytes, and so the digest, unchanged.
  EXPECT_NE(page.find("script-src '" + std::string(client_view_script_digest()) + "'"),
            std::string_view::npos);
  EXPECT_NE(page.find("The MIT License"), std::string_view::npos);
  EXPECT_NE(page.find("three.js authors"), std::string_view::npos);
}

}  // namespace
}  // namespace dorvek
