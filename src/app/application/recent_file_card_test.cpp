// The texts of a recent file's card on the start screen.

#include "src/app/application/recent_file_card.hpp"

#include <gtest/gtest.h>

namespace dorvek {
namespace {

// Calls the text helpers directly, so no ImGui context or window is needed.
TEST(RecentFileCard, BadgeNameAndFolderSayWhatTheFileIs) {
  RecentFile model;
  model.kind = RecentFileKind::Model;
  model.rvt_version = 2023;
  EXPECT_EQ(recent_card_badge(model), "RVT 2023");
  // The release is left unset here, so the badge must end after the kind, without a trailing
  // space.
  RecentFile family;
  family.kind = RecentFileKind::Family;
  EXPECT_EQ(recent_card_badge(family), "RFA");

  struct Case {
    const char* behaviour;
    std::string name, shown;
  };
  // Both sides of the limit are tried with one-byte and two-byte letters; the last cut falls at
  // byte 46 of 50, dropping two letters for the ellipsis.
  const Case cases[] = {
      {"a short name whole", "Офис", "Офис"},
      {"24 characters whole", std::string(24, 'a'), std::string(24, 'a')},
      {"25 characters cut to 23 and an ellipsis", std::string(25, 'a'), std::string(23, 'a') + "…"},
      // Characters, not bytes: 24 Cyrillic letters are 48 bytes.
      {"24 Cyrillic letters whole", "ЖилойДомНаНабережнойРеки", "ЖилойДомНаНабережнойРеки"},
      {"25 Cyrillic letters cut", "ЖилойДомНаНабережнойРекиА", "ЖилойДомНаНабережнойРек…"},
      {"an empty name", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(recent_card_name(c.name), c.shown) << c.behaviour;

  // The paths are only taken apart as text, so neither has to exist.
  EXPECT_EQ(recent_card_folder("/projects/office/plan.rvt"), "office");
  EXPECT_EQ(recent_card_folder("plan.rvt"), "");
}

}  // namespace
}  // namespace dorvek
