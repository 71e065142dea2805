// Characters the toolkit cannot draw are left out of interface texts.

#include "src/ui/drawable_text.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

TEST(DrawableText, LeavesOutCharactersPastTheBasicPlaneWithTheirSpace) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"Поиск вида", "Поиск вида"},
      {"\xF0\x9F\x94\x8D Поиск вида, листа, семейства…", "Поиск вида, листа, семейства…"},
      {"a\xF0\x9F\x94\x8D"
       "b",
       "ab"},
      {"€ 100 — ok", "€ 100 — ok"},  // three-byte characters stay
      {"end \xF0\x9F\x94\x8D", "end "},
      {"cut \xF0\x9F\x94", "cut \xF0\x9F\x94"},  // a cut sequence is left for the toolkit
  };
  for (const auto& c : cases) EXPECT_EQ(drawable_text(c.in), c.out) << c.in;
}

TEST(DrawableText, TheInterfaceEmojiBecomeSymbolsOfTheBasicPlane) {
  // The labels keep their emoji as written; what is drawn is a symbol the
  // toolkit can hold, in the emoji's place (its space stays).
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"📌 Справа", "⇥ Справа"},
      {"🗗 Отдельное окно", "◳ Отдельное окно"},
      {"👁 Изолировать пару", "◉ Изолировать пару"},
      {"Подсветка A=🔴 / B=🟢", "Подсветка A=● / B=●"},
      {"📂 Импорт · 📥 коллеги · 💾 XML · 📊 CSV · 🔗 JSON",
       "⇓ Импорт · ⇊ коллеги · ⇑ XML · ▦ CSV · ⇄ JSON"},
      {"🔍 Поиск", "Поиск"},  // no stand-in: left out as before
  };
  for (const auto& c : cases) EXPECT_EQ(drawable_text(c.in), c.out) << c.in;
  for (const char32_t symbol : drawable_stand_ins()) EXPECT_LE(symbol, 0xFFFFu);
  EXPECT_FALSE(drawable_stand_in(U'●')) << "characters of the basic plane have none";
}

}  // namespace
}  // namespace dorvek
