/*
 * Runs a table of saved paths through redact_path and compares each whole result, so a row pins
 * what must stay as well as what is replaced.
 */
#include "quelmar/schema/redact.hpp"

#include <gtest/gtest.h>

namespace quelmar {
namespace {

TEST(Redact, Paths) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"C:\\Users\\user1\\Documents\\a.rvt", "C:\\Users\\<redacted>\\Documents\\a.rvt"},
      {"/Users/user1/x", "/Users/<redacted>/x"},
      {"C:\\Users\\u\\a and /Users/v/b", "C:\\Users\\<redacted>\\a and /Users/<redacted>/b"},
      {"C:\\Users\\user1", "C:\\Users\\user1"},  // no separator after the name
      {"C:\\Users\\a\\Users\\b\\c", "C:\\Users\\<redacted>\\Users\\b\\c"},
      {"C:\\Users\\user1\\OneDrive - Autodesk\\Team\\Doc\\m.rvt",
       "C:\\Users\\<redacted>\\<redacted autodesk internal path>"},
      {"C:\\Users\\u\\OneDrive - Autodesk\\m.rvt and more",
       "C:\\Users\\<redacted>\\<redacted autodesk internal path> and more"},
      {"X:\\OneDrive - Autodesk\\m.rvt\\notes.txt tail",
       "X:\\<redacted autodesk internal path> tail"},  // ".txt" is looked for first
      {"X:\\OneDrive - Autodesk\\no extension", "X:\\<redacted autodesk internal path>"},
      {"F:\\Ship\\R2024\\x.rvt", "<redacted build-server path>"},
      {"log D:/build/out", "log <redacted build-server path>"},
      {"P:\\Revit - 12345 Hospital\\Model.rvt", "P:\\Revit - <redacted project id>\\Model.rvt"},
      {"P:\\Revit - 12 Test", "P:\\Revit - 12 Test"},
      {"P:\\Revit - 2024", "P:\\Revit - <redacted project id>"},
      {"Revit - 111 a\\Revit - 222 b/c",
       "Revit - <redacted project id>\\Revit - <redacted project id>/c"},
      {"", ""},
      {"nothing to do", "nothing to do"},
  };
  // A mismatch does not end the loop, so later rows still run, and the streamed input tells which
  // row failed.
  for (const auto& c : cases) EXPECT_EQ(redact_path(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quelmar
