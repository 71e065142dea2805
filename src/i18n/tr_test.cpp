#include "src/i18n/tr.hpp"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

// Counts allocations on this thread while armed, to prove tr allocates nothing.
thread_local bool g_counting = false;
thread_local std::size_t g_allocations = 0;

}  // namespace
}  // namespace dorvek

void* operator new(std::size_t size) {
  if (dorvek::g_counting) ++dorvek::g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The replaced operator new allocates with malloc, so free is the match;
// GCC cannot see that through the replacement.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace dorvek {
namespace {

class TrTest : public ::testing::Test {
 protected:
  void TearDown() override { set_current_language(Language::Russian); }
};

TEST_F(TrTest, RussianShowsEveryKeyItself) {
  set_current_language(Language::Russian);
  EXPECT_EQ(tr("Стены"), "Стены");
  EXPECT_EQ(tr("Ключ, которого нет"), "Ключ, которого нет");
  const char* key = "Открыть";
  EXPECT_EQ(tr_text(key), key);  // the very pointer: nothing copied
}

TEST_F(TrTest, FindsMainThenCategoryTable) {
  set_current_language(Language::English);
  EXPECT_EQ(tr("Стены"), "Walls");
  EXPECT_EQ(tr("Антураж"), "Entourage");  // only in the category table
  EXPECT_EQ(tr("Открыть"), "Open");
  EXPECT_STREQ(tr_text("Антураж"), "Entourage");
  EXPECT_STREQ(tr_text("Открыть"), "Open");
  set_current_language(Language::German);
  EXPECT_EQ(tr("Выбор языка"), "Sprache wählen");
  EXPECT_EQ(tr("Прочее"), "Sonstige");
  set_current_language(Language::Chinese);
  EXPECT_EQ(tr("Язык:"), "语言：");
  EXPECT_EQ(tr("Инструменты MCP ({0})"), "MCP 工具（{0}）");
}

TEST_F(TrTest, KeysMatchExactly) {
  set_current_language(Language::English);
  for (std::string_view key : {"Стены ", "стены", " Стены", "Стен", "", "Walls"}) {
    EXPECT_EQ(tr(key), key) << key;
  }
}

TEST_F(TrTest, StoredByteBeyondTheLanguagesReadsAsEnglish) {
  set_current_language(static_cast<Language>(200));
  EXPECT_EQ(current_language(), Language::English);
  EXPECT_EQ(tr("Сохранить"), "Save");
}

TEST_F(TrTest, LookupAllocatesNothing) {
  set_current_language(Language::Japanese);
  g_allocations = 0;
  g_counting = true;
  std::size_t total = 0;
  for (int i = 0; i < 100; ++i) {
    total += tr("Сохранить").size() + tr("Антураж").size() + tr("нет такого").size();
    total += std::string_view(tr_text("Двери")).size();
  }
  g_counting = false;
  EXPECT_EQ(g_allocations, 0u);
  EXPECT_GT(total, 0u);
}

// A text filed under a context keeps its own translation even when the same
// letters are the key of another row (the window tag "ОК" and the OK button).
TEST_F(TrTest, ContextKeepsItsOwnTranslation) {
  struct Case {
    Language language;
    std::string_view context, key, expected;
  };
  const Case cases[] = {
      {Language::English, "метка плана", "ОК", "WN"},
      {Language::Chinese, "метка плана", "ОК", "WN"},
      {Language::German, "метка плана", "В", "DU"},
      {Language::English, "метка плана", "Д", "D"},
      {Language::Russian, "метка плана", "ОК", "ОК"},
      // A context or key the tables lack shows the key, never the joined text.
      {Language::English, "метка плана", "нет такого", "нет такого"},
      {Language::English, "нет контекста", "ОК", "ОК"},
      {Language::English, "метка план", "а|ОК", "а|ОК"},
      {Language::English, "", "ОК", "ОК"},
  };
  for (const Case& c : cases) {
    set_current_language(c.language);
    EXPECT_EQ(tr_in(c.context, c.key), c.expected) << c.context << " / " << c.key;
  }
  // The plain keys keep theirs.
  set_current_language(Language::English);
  EXPECT_EQ(tr("ОК"), "OK");
  set_current_language(Language::German);
  EXPECT_EQ(tr("В"), "O");
  g_allocations = 0;
  g_counting = true;
  const std::size_t size = tr_in("метка плана", "ОК").size();
  g_counting = false;
  EXPECT_EQ(g_allocations, 0u);
  EXPECT_EQ(size, 2u);
}

TEST_F(TrTest, FormatTranslatesThenFills) {
  set_current_language(Language::English);
  EXPECT_EQ(tr_format(" {0} мм", 5), " 5 mm");
  EXPECT_EQ(tr_format("Инструменты MCP ({0})", 12), "MCP tools (12)");
  set_current_language(Language::Russian);
  EXPECT_EQ(tr_format("Инструменты MCP ({0})", std::string("3")), "Инструменты MCP (3)");
}

// Each kind of value is written as fmt's "{}" writes it: a float by its own
// shortest digits (not widened to a double's), the small integer types as
// numbers, a char as its character, a bool as a word.
TEST_F(TrTest, FormatWritesEachKindOfValue) {
  set_current_language(Language::Russian);
  struct Case {
    std::string written;
    const char* expected;
  };
  const Case cases[] = {
      {tr_format("{0}", -7), "-7"},
      {tr_format("{0}", std::numeric_limits<long long>::min()), "-9223372036854775808"},
      {tr_format("{0}", std::numeric_limits<std::size_t>::max()), "18446744073709551615"},
      {tr_format("{0}", std::uint8_t{200}), "200"},
      {tr_format("{0}", std::int8_t{-5}), "-5"},
      {tr_format("{0}", short{-300}), "-300"},
      {tr_format("{0}", 0.1f), "0.1"},
      {tr_format("{0}", 0.1), "0.1"},
      {tr_format("{0}", 2.5), "2.5"},
      {tr_format("{0}", 1e20), "1e+20"},
      {tr_format("{0}", 0.5L), "0.5"},
      {tr_format("{0}", true), "true"},
      {tr_format("{0}", 'x'), "x"},
      {tr_format("{0} из {1}", 3u, 12L), "3 из 12"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.written, c.expected);
}

TEST(FillPlaceholdersTest, ReadsOnlyWellFormedIndices) {
  struct Case {
    const char* pattern;
    const char* expected;
  };
  const Case cases[] = {
      {"{0} and {1}", "a and b"},
      {"{1}{0}{1}", "bab"},
      {"{{0}}", "{0}"},
      {"{{{0}}}", "{a}"},
      {"{+1}", "b"},
      {"{01}", "b"},
      {"{-1}", "{-1}"},
      {"{ 1}", "{ 1}"},
      {"{}", "{}"},
      {"{x}", "{x}"},
      {"{+}", "{+}"},
      {"{++1}", "{++1}"},
      {"{2}", "{2}"},
      {"open {0", "open {0"},
      {"lone } brace", "lone } brace"},
      {"end }", "end }"},
      {"{99999999999999999999999}", "{99999999999999999999999}"},
      {"{0}{", "a{"},
      {"{{", "{"},
      {"мм {0} мм", "мм a мм"},
  };
  const std::string_view args[] = {"a", "b"};
  for (const Case& c : cases) {
    EXPECT_EQ(fill_placeholders(c.pattern, args, 2), c.expected) << c.pattern;
  }
}

TEST(CurrentLanguageTest, ReadsAndWritesFromManyThreads) {
  // The cell is shared by the interface, job and MCP threads; every read must
  // see one of the written values, never a torn or undecided one.
  std::vector<std::thread> threads;
  std::atomic<bool> bad{false};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &bad] {
      for (int i = 0; i < 2000; ++i) {
        if (t == 0) set_current_language(i % 2 ? Language::German : Language::Korean);
        Language l = current_language();
        if (l != Language::German && l != Language::Korean && l != Language::Russian &&
            l != Language::English) {
          bad = true;
        }
        std::string_view s = tr("Сохранить");
        if (s != "Speichern" && s != "저장" && s != "Сохранить" && s != "Save") bad = true;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(bad);
  set_current_language(Language::Russian);
}

}  // namespace
}  // namespace dorvek
