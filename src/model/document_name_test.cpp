/*
 * Checks the order in which a display name's sources are tried, and what counts as a placeholder.
 * The first test runs a table of cases through document_kind_of and document_display_name
 * together, so it covers the effect of the extension as well.
 */
#include "src/model/document_name.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "src/model/model.hpp"

namespace dorvek {
namespace {

// An absent info_name or project_name stands for a document that lacks that source, which differs
// from a blank one.
struct NameCase {
  const char* what;
  std::optional<std::string> info_name;
  std::optional<std::string> project_name;  // the building model's
  std::string given;
  std::string expected;
};

TEST(DocumentName, TakesTheUsersNameThenTheTitleThenTheStem) {
  const NameCase cases[] = {
      {"a name the user gave", "Office Tower", "2024_office", "2024_office.rvt", "Office Tower"},
      {"the template's placeholder", "Project Name", "2024_office", "2024_office.rvt",
       "2024_office"},
      {"the placeholder in other cases and spaces", "  project name ", std::nullopt, "a.rvt", "a"},
      {"the German template's placeholder", "Projektname", "Haus", "Haus.rvt", "Haus"},
      {"a blank name", " \t", "Tower", "t.rvt", "Tower"},
      {"a title that is a path", std::nullopt, "C:\\Users\\me\\p.rvt", "p.rvt", "p"},
      {"a title that is a file name", std::nullopt, "p.RVT", "p.rvt", "p"},
      {"a family's title names a type", std::nullopt, "Standard", "TAG_Door.rfa", "TAG_Door"},
      {"a family template", std::nullopt, "Generic Model", "Generic-Model.rft", "Generic-Model"},
      {"a template takes its title", std::nullopt, "Architectural", "arch.rte", "Architectural"},
      {"no kind keeps the given name", std::nullopt, std::nullopt, "model.bin", "model.bin"},
      {"a folder is left off", std::nullopt, std::nullopt, "/data/x/house.rvt", "house"},
  };
  // The kind is worked out from the given name, so a row needs no kind of its own. A failed row
  // prints its description and the loop goes on to the next.
  for (const NameCase& c : cases)
    EXPECT_EQ(
        document_display_name(c.info_name, c.project_name, document_kind_of(c.given), c.given),
        c.expected)
        << c.what;
}

TEST(DocumentName, PlaceholdersAreWholeNamesOnly) {
  EXPECT_TRUE(is_placeholder_project_name("PROJECT NAME"));
  // Extra words before or after the placeholder make it a name of its own; only case and
  // surrounding space are ignored.
  EXPECT_FALSE(is_placeholder_project_name("Project Name 2"));
  EXPECT_FALSE(is_placeholder_project_name("My Project Name"));
}

}  // namespace
}  // namespace dorvek
