#pragma once

// A scripted stand-in for the Revit bridge's nine methods, for tests of the
// native wall cut: each method answers as Revit would for one wall, and the
// script's fields change one answer at a time.

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "src/app/mcp_live/k7v/k7v_fake_bridge_test_support.hpp"
#include "src/json/document.hpp"

namespace dorvek::testing {

namespace fs = std::filesystem;
using json::JsonValue;

// What the scripted bridge answers. The wall runs from `start` to `end`
// (metres; by default 5 m along x at elevation 0), between `min` and `max`;
// the key a "query" reports is the one the working copy's name gives (the
// marker) unless `stale_key` says otherwise.
struct Script {
  std::int64_t wall = 0;
  std::string shell = "K7V 2.0 / Revit 2023";
  bool workshared = false;
  int warnings_before = 3;
  int warnings_after = 3;
  std::optional<std::string> stale_key;
  bool twin_row = false;
  std::string opening_id = "900001";  // as written in the reply
  std::string problems = "[]";
  bool detach_elsewhere = false;
  std::string save_reply = R"({"saved":true,"path":"%"})";
  std::string source_comment = "null";
  int reviews = 0;  // the first review of a cut gives the baseline
  std::array<double, 3> start{0, 0, 0};
  std::array<double, 3> end{5.0, 0, 0};
  std::array<double, 3> min{0, -0.1, 0};
  std::array<double, 3> max{5, 0.1, 3.0};
  // Runs on the detached copy once it is written, as Revit's own changes
  // to it would be.
  std::function<void(const std::filesystem::path&)> after_detach;
};

inline std::string json_point(const std::array<double, 3>& p) {
  return fmt::format("[{},{},{}]", p[0], p[1], p[2]);
}

inline std::string stem_of(const std::string& path) { return fs::path(path).stem().string(); }

inline std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

inline FakeK7vReply answer(Script& s, const FakeK7vRequest& request) {
  auto parsed = json::parse<JsonValue>(request.body);
  const JsonValue body = parsed ? *parsed : JsonValue();
  auto text = [&](std::string_view key) {
    const JsonValue* v = body.find(key);
    return v && v->as_string() ? *v->as_string() : std::string();
  };
  std::string out;
  const std::string& m = request.method;
  if (m == "status") {
    out = R"({"shell":")" + s.shell + "\"}";
  } else if (m == "doc/open") {
    out = R"({"active":false,"path":")" + text("path") + "\"}";
  } else if (m == "inspect") {
    const std::string doc = stem_of(text("doc"));
    out = doc.ends_with("-source")
              ? R"([{"id":%,"parameters":{"Comments":)" + s.source_comment + R"(,"Mark":"A1"}}])"
              : R"([{"id":%,"parameters":{"Comments":"k7v:)" + doc + R"(","Mark":"A1"}}])";
    out = replace_all(out, "%", std::to_string(s.wall));
  } else if (m == "doc/review") {
    out = R"({"warnings":)" +
          std::to_string(s.reviews++ % 2 == 0 ? s.warnings_before : s.warnings_after) +
          R"(,"workshared":)" + (s.workshared ? "true" : "false") + "}";
  } else if (m == "query") {
    const std::string key = s.stale_key.value_or(stem_of(text("doc")));
    std::string row = R"({"id":%,"key":")" + key + R"(","loc":[)" + json_point(s.start) + "," +
                      json_point(s.end) + R"(],"max":)" + json_point(s.max) + R"(,"min":)" +
                      json_point(s.min) + "}";
    row = replace_all(row, "%", std::to_string(s.wall));
    out = R"({"rows":[{"id":1,"key":"other"},)" + row + (s.twin_row ? "," + row : "") + "]}";
  } else if (m == "walls/survey-voids") {
    const JsonValue* items = body.find("items");
    const JsonValue* key = items && items->as_array() && !items->as_array()->empty()
                               ? items->as_array()->front().find("key")
                               : nullptr;
    out = R"({"ids":{")" + (key && key->as_string() ? *key->as_string() : "") +
          "\":" + s.opening_id + R"(},"problems":)" + s.problems + "}";
  } else if (m == "doc/save") {
    out = replace_all(s.save_reply, "%", text("doc"));
  } else if (m == "doc/close") {
    out = R"({"closed":true})";
  } else if (m == "doc/detach-copy") {
    std::error_code ignored;
    fs::copy_file(text("source"), text("path"), fs::copy_options::overwrite_existing, ignored);
    if (s.after_detach) s.after_detach(text("path"));
    out = R"({"path":")" + (s.detach_elsewhere ? text("path") + ".other" : text("path")) +
          R"(","workshared":false})";
  }
  return FakeK7vReply{k7v_reply("HTTP/1.1 200 OK", out)};
}

}  // namespace dorvek::testing
