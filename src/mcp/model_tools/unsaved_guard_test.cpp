// The guard of the tools that replace the open document: only an explicit
// JSON true lets an agent drop unsaved edits.

#include "src/mcp/model_tools/unsaved_guard.hpp"

#include <gtest/gtest.h>

#include "src/json/document.hpp"

namespace dorvek::mcp {
namespace {

// Spelled out again rather than shared with the guard, so a change of the wording there fails this
// test until both agree.
constexpr const char* kRefusal =
    "The current document has unsaved changes. Save it first or explicitly pass "
    "discard_unsaved=true.";

TEST(UnsavedGuard, OnlyAnExplicitTrueDiscardsUnsavedEdits) {
  struct Case {
    const char* what;
    bool model_open;
    bool edited;
    const char* arguments;
    bool passes;
  };
  // The last row holds a true that belongs to no key: the lookup in an array must yield nothing
  // usable, and the guard must still refuse.
  const Case cases[] = {
      {"no model open", false, false, "{}", true},
      {"a freshly opened model", true, false, "{}", true},
      {"an edited model, no key", true, true, R"({"path":"/a.rvt"})", false},
      {"an edited model, true", true, true, R"({"discard_unsaved":true})", true},
      {"an edited model, false", true, true, R"({"discard_unsaved":false})", false},
      {"an edited model, the string", true, true, R"({"discard_unsaved":"true"})", false},
      {"an edited model, the number", true, true, R"({"discard_unsaved":1})", false},
      {"an edited model, null", true, true, R"({"discard_unsaved":null})", false},
      {"arguments that are no object", true, true, "[true]", false},
  };
  for (const Case& c : cases) {
    Model model;
    // Raising the revision by hand is enough for the model to count as unsaved, with no real edit
    // or file needed.
    if (c.edited) ++model.revision;
    const auto arguments = json::parse_json_text(c.arguments);
    // ASSERT rather than EXPECT, because the next line dereferences the parsed value; a failure
    // here ends the test with the remaining rows untried.
    ASSERT_TRUE(arguments) << c.what;
    const auto result = require_saved_or_discard(c.model_open ? &model : nullptr, *arguments);
    EXPECT_EQ(result.has_value(), c.passes) << c.what;
    if (!result) {
      EXPECT_EQ(result.error(), kRefusal) << c.what;
    }
  }
}

}  // namespace
}  // namespace dorvek::mcp
