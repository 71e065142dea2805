/*
 * Checks the compiled-in translation tables against the rules their lookups rely on, then checks
 * the source tree against the tables. The table tests walk the rows for order, filled cells,
 * matching placeholders and leftover Russian. The source test goes the other way: a small scanner
 * reads the source files as plain text, picks out string literals passed directly to a lookup,
 * decodes them as C++ would, and asks for a row for each. The scanner has its own test on a
 * temporary directory, because a scan that silently missed uses would let the source test pass.
 */
#include "src/i18n/translation_tables.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/i18n/tr.hpp"
#include "tests/support/test_paths.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// Returns a set, so a translation may reorder or repeat placeholders but not drop or add an index.
// "{{{0}}}" gives {"0"}: the first two braces are skipped as an escape, then "{0}" is read.
// "{{0}}" gives nothing.
std::set<std::string> placeholder_indices(std::string_view text) {
  // The indices the formatter fills: "{N}" (or "{+N}"), not inside "{{"/"}}".
  std::set<std::string> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i, 2) == "{{" || text.substr(i, 2) == "}}") {
      ++i;
      continue;
    }
    if (text[i] != '{') continue;
    std::size_t close = text.find('}', i + 1);
    if (close == std::string_view::npos) continue;
    std::string_view inner = text.substr(i + 1, close - i - 1);
    if (!inner.empty() && inner[0] == '+') inner.remove_prefix(1);
    // The position stays where it is, so the scan goes on inside the rejected braces: "{x {0}}"
    // still yields 0.
    if (inner.empty() || inner.find_first_not_of("0123456789") != std::string_view::npos) continue;
    // Leading zeros are dropped so that "{01}" and "{1}" count as the same index; an index of
    // zeros alone has no other digit and becomes "0".
    std::size_t first = inner.find_first_not_of('0');
    out.insert(first == std::string_view::npos ? "0" : std::string(inner.substr(first)));
    i = close;
  }
  return out;
}

void expect_well_formed(std::span<const TranslationRow> table, const char* name) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    const TranslationRow& row = table[i];
    // Strict order also rules out repeated keys, which would leave it open which row a halving
    // search returns.
    if (i > 0) {
      // string_view compares unsigned bytes, shorter first: the lookup order.
      EXPECT_LT(table[i - 1].key(), row.key())
          << name << " row " << i << " out of order or repeated";
    }
    // The key's own placeholders are the reference for every column. A translation lacking one
    // would lose a value, and one with an extra index would show it unfilled.
    auto places = placeholder_indices(row.key());
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      EXPECT_FALSE(row.cells[c].empty()) << name << ": " << row.key() << " column " << c;
      // Reads one byte past the view, which is valid only because each cell views a NUL-terminated
      // literal. tr_text depends on this when it hands out a plain C string.
      EXPECT_EQ(row.cells[c].data()[row.cells[c].size()], '\0') << "cells are C strings";
      EXPECT_EQ(placeholder_indices(row.cells[c]), places)
          << name << ": placeholders of " << row.key() << " column " << c;
    }
  }
}

TEST(TranslationTablesTest, RowsAreSortedUniqueCompleteWithMatchingPlaceholders) {
  expect_well_formed(main_translation_table(), "main");
  expect_well_formed(category_translation_table(), "category");
  EXPECT_EQ(category_translation_table().size(), 84u);
}

// tr_text looks in the category table first, so a key whose two rows differed could read
// differently depending on the lookup used. All twelve cells are compared.
TEST(TranslationTablesTest, CategoryNamesInBothTablesReadTheSame) {
  std::map<std::string_view, const TranslationRow*> main;
  for (const auto& row : main_translation_table()) main[row.key()] = &row;
  for (const auto& row : category_translation_table()) {
    if (auto it = main.find(row.key()); it != main.end()) {
      EXPECT_EQ(it->second->cells, row.cells) << row.key();
    }
  }
}

// Keys whose text reads the same in every language (a product name, a
// number with a Latin unit). Any other cell equal to its Russian key is a
// translation that was never made.
const std::set<std::string_view> kLanguageNeutralKeys = {};

bool has_cyrillic_letter(std::string_view text) {
  // U+0400..U+04FF is D0 80 .. D3 BF in UTF-8.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    // Plain char may be signed, which would make D0 negative and the range test below fail for
    // every letter.
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte alone decides: continuation bytes lie in 80..BF and cannot fall in this range.
    if (b >= 0xD0 && b <= 0xD3) return true;
  }
  return false;
}

TEST(TranslationTablesTest, EveryColumnHoldsARealTranslation) {
  for (auto table : {main_translation_table(), category_translation_table()}) {
    for (const TranslationRow& row : table) {
      if (kLanguageNeutralKeys.contains(row.key())) continue;
      // Starts at 1 because column 0 is the Russian key itself.
      for (std::size_t c = 1; c < kTranslationColumns; ++c) {
        EXPECT_NE(row.cells[c], row.key()) << "column " << c << " copies its key " << row.key();
        EXPECT_FALSE(has_cyrillic_letter(row.cells[c]))
            << "column " << c << " of " << row.key() << " is still Russian: " << row.cells[c];
      }
    }
  }
}

TEST(TranslationTablesTest, ThirtyFiveCategoryNamesAreAlsoInterfaceTexts) {
  std::size_t shared = 0;
  for (const auto& row : category_translation_table()) {
    shared += find_translation_row(main_translation_table(), row.key()) != nullptr;
  }
  // An exact count, so adding or removing a shared name in either table means changing this number
  // too.
  EXPECT_EQ(shared, 35u);
}

bool has_row(std::string_view key) {
  return find_translation_row(main_translation_table(), key) ||
         find_translation_row(category_translation_table(), key);
}

// Reads the C++ string literal starting at text[pos] == '"' (escapes as C++
// writes them) and sets `end` past its closing quote; none for raw or
// otherwise unusual literals.
std::optional<std::string> read_one_literal(const std::string& text, std::size_t pos,
                                            std::size_t& end) {
  std::string out;
  // Starts after the opening quote. `end` is written only on success, so a caller must not use it
  // after an empty result.
  for (std::size_t i = pos + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      end = i + 1;
      return out;
    }
    if (c == '\n') return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    // Steps onto the escaped character, so an escaped quote is added to the text instead of
    // closing the literal.
    if (++i >= text.size()) return std::nullopt;
    switch (text[i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '\'': out += '\''; break;
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

// The literal at text[pos] joined with the literals that follow it with only
// whitespace between, as the compiler joins them: a long text split over
// lines is one key.
std::optional<std::string> read_literal(const std::string& text, std::size_t pos) {
  std::size_t end = pos;
  auto out = read_one_literal(text, pos, end);
  while (out) {
    const std::size_t next = text.find_first_not_of(" \n", end);
    // Anything but another quote, such as a comma or a closing parenthesis, ends the key.
    if (next == std::string::npos || text[next] != '"') break;
    auto more = read_one_literal(text, next, end);
    // Gives up the whole text, since the part read so far would be reported as a key without a
    // row.
    if (!more) return std::nullopt;
    *out += *more;
  }
  return out;
}

struct Use {
  std::string key;
  std::string where;
};

// Every tr("…"), tr_text("…") and tr_format("…" in the editor's sources.
std::vector<Use> translated_literals(const fs::path& root) {
  std::vector<Use> uses;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    auto ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".hpp") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    for (std::string_view fn : {"tr(", "tr_text(", "tr_format("}) {
      // Resumes one character after each match, so a lookup nested in the arguments of another is
      // found as well.
      for (std::size_t at = text.find(fn); at != std::string::npos; at = text.find(fn, at + 1)) {
        char before = at ? text[at - 1] : ' ';
        // The name must not be the tail of a longer identifier: "ptr(" contains "tr(" but is no
        // lookup. A match at the very start of the file counts as preceded by a space.
        if (std::isalnum(static_cast<unsigned char>(before)) || before == '_') continue;
        std::size_t q = text.find_first_not_of(" \n", at + fn.size());
        // A call with a variable or expression has no key that can be read from the text.
        if (q == std::string::npos || text[q] != '"') continue;
        auto key = read_literal(text, q);
        if (!key) continue;
        // The test's own table of made-up keys is not interface text.
        if (entry.path().filename().string().ends_with("_test.cpp")) continue;
        // Lines count from 1: the newlines before the match plus one.
        std::size_t line = 1 + std::count(text.begin(), text.begin() + at, '\n');
        uses.push_back({*key, entry.path().string() + ":" + std::to_string(line)});
      }
    }
  }
  return uses;
}

TEST(TranslationTablesTest, EveryTranslatedLiteralInTheSourcesHasARow) {
  const fs::path root = test_paths::source_dir() / "src";
  // Stops here on a wrong path, because the directory iterator would throw.
  ASSERT_TRUE(fs::is_directory(root)) << root;
  std::vector<Use> uses = translated_literals(root);
  EXPECT_FALSE(uses.empty()) << "the scan found no uses; is the pattern still right?";
  for (const Use& use : uses) {
    EXPECT_TRUE(has_row(use.key)) << use.where << ": no translation row for \"" << use.key << "\"";
  }
}

TEST(TranslationTablesTest, ScanFindsEveryFormOfUse) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  const fs::path root =
      fs::temp_directory_path() / ("dorvek_tr_scan_" + std::to_string(::getpid()));
  fs::create_directories(root / "area");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the scan reads it.
  std::ofstream(root / "area" / "panel.cpp")
      << "auto a = tr(\"Стены\");\n"
         "auto b = tr_text(\n    \"Нет такой строки\");\n"
         "auto c = tr_format(\"x {0} \\\"q\\\"\", 1);\n"
         "auto d = ptr(\"not a lookup\");\n"
         "auto e = tr(name);\n"
         "auto f = tr_format(\"Раз {0}. \"\n    \"Два.\", 1);\n";
  std::vector<Use> uses = translated_literals(root);
  fs::remove_all(root);
  // Six calls are written and four count: "ptr(" is another function and tr(name) has no literal.
  // The split text of the last call is one key.
  ASSERT_EQ(uses.size(), 4u);
  std::set<std::string> keys;
  for (const Use& u : uses) keys.insert(u.key);
  EXPECT_EQ(keys,
            (std::set<std::string>{"Стены", "Нет такой строки", "x {0} \"q\"", "Раз {0}. Два."}));
  EXPECT_TRUE(has_row("Стены"));
  EXPECT_FALSE(has_row("Нет такой строки"));
}

}  // namespace
}  // namespace dorvek
