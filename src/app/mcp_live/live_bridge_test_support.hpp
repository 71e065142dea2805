/*
 * Builds a throwaway data folder and an App on top of it for each test, then sends JSON tool calls
 * straight to execute_live_tool. The fixture starts with no model adopted; a test that needs one
 * calls open_model first. Replies come back raw through call, or flattened to strings for
 * comparison.
 */
#pragma once

// The application object without a window, a small model in it and a
// private review folder: what the bridge's tests share.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/app/application/app.hpp"
#include "src/app/mcp_live/live_bridge.hpp"
#include "src/i18n/language.hpp"
#include "src/json/document.hpp"
#include "src/mcp/rpc/json_text.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model.hpp"

namespace dorvek::test {

namespace fs = std::filesystem;
using json::JsonValue;

// Malformed JSON makes value() throw, so a typo in a test's arguments fails that test.
inline JsonValue parse(std::string_view text) { return json::parse_json_text(text).value(); }

inline Element element(ElementId id, std::string ifc) {
  Element e;
  e.id = id;
  e.ifc = std::move(ifc);
  e.lo = {0, 0, 0};
  e.hi = {1, 1, 1};
  return e;
}

// A private data folder per test, the review store inside it.
inline fs::path fresh_dir() {
  static int counter = 0;
  // The pid separates test processes running side by side, the counter the tests within one: the
  // second call in process 812 gives dorvek_live_812_2.
  const fs::path dir = fs::temp_directory_path() / ("dorvek_live_" + std::to_string(::getpid()) +
                                                    "_" + std::to_string(++counter));
  fs::create_directories(dir);
  ::setenv("DORVEK_REVIEW_DIR", (dir / "reviews").c_str(), 1);
  return dir;
}

class LiveBridge : public ::testing::Test {
 protected:
  void SetUp() override { set_current_language(Language::Russian); }
  void TearDown() override {
    ::unsetenv("DORVEK_REVIEW_DIR");
    // The app member is still alive here; it is destroyed only after TearDown.
    fs::remove_all(dir);
  }
  void open_model() {
    Model model;
    model.name = "Дом";
    model.levels = {{0, "Уровень 1", 0.0}, {7, "Уровень 2", 10.0}};
    for (ElementId id : {3, 5, 8}) model.elements[id] = element(id, "IFCWALL");
    model.elements[9] = element(9, "IFCDOOR");
    app.adopt_loaded_model(LoadedModelPtr(new LoadedModel{std::move(model), {}, {}, {}}));
    app.home.visible = false;
  }
  mcp::ToolReply call(std::string_view name, std::string_view arguments = "{}") {
    return execute_live_tool(app, name, parse(arguments));
  }
  std::string ok_text(std::string_view name, std::string_view arguments = "{}") {
    mcp::ToolReply reply = call(name, arguments);
    // The prefix makes an unexpected refusal show its reason in the failed comparison.
    if (!reply) return "error: " + reply.error();
    return mcp::compact_json(*reply);
  }
  std::string error_text(std::string_view name, std::string_view arguments = "{}") {
    mcp::ToolReply reply = call(name, arguments);
    return reply ? "ok: " + mcp::compact_json(*reply) : reply.error();
  }
  // Must stay declared before app: members initialise in order, and App::create takes this path,
  // with DORVEK_REVIEW_DIR already set by fresh_dir.
  fs::path dir = fresh_dir();
  App app = App::create({}, std::nullopt, false, dir);
};

}  // namespace dorvek::test
