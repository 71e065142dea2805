// The export menus' format descriptions and the SVG text escaping.

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "src/export/formats/export_format.hpp"
#include "src/export/formats/svg_text.hpp"
#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

// Walks kExportFormats, so a format left out of that array is not checked here.
TEST(ExportFormats, EveryFormatHasItsOwnDescriptionInEveryLanguage) {
  for (const Language language : {Language::Russian, Language::English, Language::Chinese}) {
    set_current_language(language);
    // A fresh set per language: descriptions must differ within one language, but may coincide
    // between two.
    std::set<std::string> seen;
    for (const ExportFormat format : kExportFormats) {
      const std::string text(export_format_description(format));
      EXPECT_FALSE(text.empty());
      EXPECT_TRUE(seen.insert(text).second) << text;
    }
  }
  set_current_language(Language::Russian);
  EXPECT_EQ(export_format_description(ExportFormat::Pdf), "PDF — чертёжный лист А3 ГОСТ (вектор)");
  set_current_language(Language::English);
  EXPECT_EQ(export_format_description(ExportFormat::Glb).substr(0, 3), "GLB");
  // The GLB prefix is the same in both languages, so only this comparison shows that the text is
  // not the Russian source string.
  EXPECT_NE(export_format_description(ExportFormat::Glb),
            "GLB (glTF 2.0 бинарный) — 3D-сцена с материалами");
}

// Escaping is not idempotent, as the case with a ready-made entity pins down, so a text must pass
// through it exactly once.
TEST(ExportFormats, SvgTextEscapesAmpersandsAndAngleBracketsOnly) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"Стена 200 мм", "Стена 200 мм"},
      {"a < b > c & d", "a &lt; b &gt; c &amp; d"},
      {"<<&>>", "&lt;&lt;&amp;&gt;&gt;"},
      {"&amp;", "&amp;amp;"},  // an entity already there is escaped once more
      {"\"quoted\" 'and' apostrophes", "\"quoted\" 'and' apostrophes"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_svg_text(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace dorvek
