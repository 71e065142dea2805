// The native cut in a working copy against a scripted bridge, on a real
// Revit 2023 project: the order of the calls, the checks of every reply, the
// scratch tags taken out again, and no marker folder left behind.

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/journal/stored_element_records.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/file_records.hpp"
#include "src/app/mcp_live/k7v/k7v_fake_bridge_test_support.hpp"
#include "src/app/mcp_live/k7v/k7v_scripted_bridge_test_support.hpp"
#include "src/app/mcp_live/k7v/native_wall_cut.hpp"
#include "src/app/mcp_live/k7v/scratch_comments.hpp"
#include "src/json/document.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using json::JsonValue;
using testing::FakeK7vBridge;
using testing::FakeK7vReply;
using testing::FakeK7vRequest;
using testing::k7v_reply;
using testing::K7vPortLock;
using testing::Script;

// A wall of the small project with a text-parameter set of its own, so that
// its restored record can be compared byte for byte.
constexpr const char* kProject = "2023_unwrapElement.rvt";

Bytes element_body(const Bytes& project, std::int64_t id) {
  auto file = quelmar::RvtFile::open_bytes(project);
  if (!file) return {};
  auto records = quelmar::stored_element_records(*file, id);
  if (!records || !records->contains(quelmar::kElementFrameKind)) return {};
  return records->at(quelmar::kElementFrameKind).body;
}

struct TempRoot {
  fs::path path;
  TempRoot() {
    std::string pattern = (fs::temp_directory_path() / "dorvek-cut-root-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~TempRoot() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  bool empty_now() const { return fs::is_empty(path); }
};

std::vector<std::string> methods(const FakeK7vBridge& bridge) {
  std::vector<std::string> out;
  for (const auto& r : bridge.requests()) out.push_back(r.method);
  return out;
}

struct Fixture {
  Bytes source;
  std::int64_t wall = 0;
  // Another wall, named as the new opening where a test wants the cut to go
  // through: the bridge's opening must have a record for its tag to be
  // taken out.
  std::int64_t other = 0;
};

// The first wall with a text set whose Comments the tag can take.
std::optional<Fixture> fixture() {
  Fixture f;
  f.source = quelmar::corpus::read_file_bytes(quelmar::corpus::corpus_file(kProject));
  if (f.source.empty()) return std::nullopt;
  auto model = Model::from_rvt_bytes(f.source, kProject);
  auto file = quelmar::RvtFile::open_bytes(f.source);
  if (!model || !file) return std::nullopt;
  auto table = quelmar::class_table(*file);
  if (!table) return std::nullopt;
  for (const auto& [id, element] : model->first.elements) {
    if (id < 0 || !element.ifc.starts_with("IFCWALL")) continue;
    const Bytes body = element_body(f.source, id);
    if (body.size() < 2) continue;
    quelmar::DecodedRecord record = quelmar::decode_record(
        **table, {}, body, 2, quelmar::load_u16le(body.data()), quelmar::kElementRootIndex);
    auto set = text_parameter_set(record);
    if (set && *set && f.wall == 0) {
      f.wall = id;
    } else if (f.other == 0) {
      f.other = id;
    }
  }
  if (f.wall == 0 || f.other == 0) return std::nullopt;
  return f;
}

const std::vector<std::string> kFullSequence = {
    "status",     "doc/open", "inspect",   "doc/review",      "query",    "walls/survey-voids",
    "doc/review", "doc/save", "doc/close", "doc/detach-copy", "doc/open", "inspect",
    "doc/close"};

NativeCutRequest centred(std::int64_t wall) {
  NativeCutRequest r;
  r.wall_id = wall;
  r.centre_x = 2.5;
  r.centre_y = 0;
  r.width = 0.9;
  r.height = 2.1;
  r.bottom = 0;
  return r;
}

// A bridge that accepts everything but writes no opening (the detached copy
// is the working copy as it was): there is no record of the opening whose tag
// should come out, so the cut is refused after the whole exchange, and
// nothing is left behind.
TEST(NativeWallCutCorpus, ACutThatWritesNoOpeningIsRefused) {
  const auto f = fixture();
  if (!f) GTEST_SKIP() << "no corpus";
  K7vPortLock lock;
  Script script;
  script.wall = f->wall;
  FakeK7vBridge bridge([&](const FakeK7vRequest& r) { return testing::answer(script, r); });
  TempRoot root;
  auto result = cut_native_opening_via_k7v(f->source, centred(f->wall), {}, root.path);
  ASSERT_FALSE(result);
  EXPECT_EQ(
      result.error(),
      R"(Не удалось подготовить параметр стены: [("Restore native comments", "record not found")])");
  EXPECT_EQ(methods(bridge), kFullSequence);
  EXPECT_TRUE(root.empty_now());
}

// The whole exchange gone through, with an existing element standing in for
// the opening: the wall's own record comes back exactly as the source had it.
TEST(NativeWallCutCorpus, ACutGivesBackTheWallAsTheSourceHadIt) {
  const auto f = fixture();
  if (!f) GTEST_SKIP() << "no corpus";
  K7vPortLock lock;
  Script script;
  script.wall = f->wall;
  script.opening_id = std::to_string(f->other);
  FakeK7vBridge bridge([&](const FakeK7vRequest& r) { return testing::answer(script, r); });
  TempRoot root;
  auto result = cut_native_opening_via_k7v(f->source, centred(f->wall), {}, root.path);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->opening_id, f->other);
  EXPECT_EQ(element_body(result->bytes, f->wall), element_body(f->source, f->wall));
  EXPECT_EQ(methods(bridge), kFullSequence);
  EXPECT_TRUE(root.empty_now());
  // The opening goes out as two corners on the axis, bottom and top.
  for (const auto& r : bridge.requests()) {
    if (r.method == "walls/survey-voids") {
      EXPECT_NE(r.body.find(R"("max":[2.95,0.0,2.1],"min":[2.05,0.0,0.0])"), std::string::npos)
          << r.body;
    }
  }
}

struct RefusalCase {
  const char* name;
  std::function<void(Script&, NativeCutRequest&)> change;
  std::string expected;  // "" for a cut that goes through
  bool closes = true;    // a "doc/close" follows the "doc/open"
};

TEST(NativeWallCutCorpus, EachRefusalLeavesNothingBehind) {
  const auto f = fixture();
  if (!f) GTEST_SKIP() << "no corpus";
  const std::string outside =
      "Проём выходит за границы прямой стены или его центр находится вне оси.";
  const std::string no_id = "Не получен ID нативного проёма.";
  const std::vector<RefusalCase> cases = {
      {"opening id is the wall's",
       [&](Script& s, NativeCutRequest&) { s.opening_id = std::to_string(f->wall); }, no_id},
      {"opening id zero", [](Script& s, NativeCutRequest&) { s.opening_id = "0"; }, no_id},
      {"opening id negative", [](Script& s, NativeCutRequest&) { s.opening_id = "-4"; }, no_id},
      {"opening id as a decimal", [](Script& s, NativeCutRequest&) { s.opening_id = "900001.0"; },
       no_id},
      {"two walls with the key", [](Script& s, NativeCutRequest&) { s.twin_row = true; },
       "Неоднозначная привязка к стене."},
      {"one more warning", [](Script& s, NativeCutRequest&) { s.warnings_after = 4; },
       "Вырез добавляет предупреждения Revit."},
      {"fewer warnings", [](Script& s, NativeCutRequest&) { s.warnings_after = 1; }, ""},
      {"workshared", [](Script& s, NativeCutRequest&) { s.workshared = true; },
       "Операция доступна для автономного RVT без совместного доступа."},
      {"detached copy elsewhere", [](Script& s, NativeCutRequest&) { s.detach_elsewhere = true; },
       "Revit не подтвердил автономную копию проекта."},
      {"another bridge version",
       [](Script& s, NativeCutRequest&) { s.shell = "K7V 2.1 / Revit 2023"; },
       "Требуется локальный мост K7V для Revit 2023.", false},
      {"save fails",
       [](Script& s, NativeCutRequest&) { s.save_reply = R"({"error":"диск полон"})"; },
       "K7V doc/save: диск полон"},
      {"save at another path",
       [](Script& s, NativeCutRequest&) {
         s.save_reply = R"({"saved":true,"path":"/elsewhere.rvt"})";
       },
       "Revit не подтвердил сохранение копии."},
      {"problems", [](Script& s, NativeCutRequest&) { s.problems = R"([ "узкий" ])"; },
       R"(Revit отклонил проём: ["узкий"])"},
      {"source comment of another type",
       [](Script& s, NativeCutRequest&) { s.source_comment = "7"; },
       "Не удалось подтвердить исходный комментарий стены."},
      {"width zero", [](Script&, NativeCutRequest& r) { r.width = 0; },
       "Недопустимые размеры или положение проёма.", false},
      {"negative width", [](Script&, NativeCutRequest& r) { r.width = -1; },
       "Недопустимые размеры или положение проёма.", false},
      {"wall id zero", [](Script&, NativeCutRequest& r) { r.wall_id = 0; },
       "Недопустимые размеры или положение проёма.", false},
      {"centre not finite", [](Script&, NativeCutRequest& r) { r.centre_x = std::nan(""); },
       "Недопустимые размеры или положение проёма.", false},
      {"edge on the start", [](Script&, NativeCutRequest& r) { r.centre_x = 0.45; }, outside},
      {"edge 1 mm inside the start", [](Script&, NativeCutRequest& r) { r.centre_x = 0.451; }, ""},
      {"edge on the end", [](Script&, NativeCutRequest& r) { r.centre_x = 4.55; }, outside},
      {"centre 1.9 mm off the axis", [](Script&, NativeCutRequest& r) { r.centre_y = 0.0019; }, ""},
      {"centre 2.1 mm off the axis", [](Script&, NativeCutRequest& r) { r.centre_y = 0.0021; },
       outside},
      {"bottom 0.05 mm below", [](Script&, NativeCutRequest& r) { r.bottom = -0.00005; }, ""},
      {"bottom 0.2 mm below", [](Script&, NativeCutRequest& r) { r.bottom = -0.0002; }, outside},
      {"top at the wall's top", [](Script&, NativeCutRequest& r) { r.height = 3.0; }, outside},
  };
  K7vPortLock lock;
  Script script;
  FakeK7vBridge bridge([&](const FakeK7vRequest& r) { return testing::answer(script, r); });
  std::size_t seen = 0;
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    script = Script{};
    script.wall = f->wall;
    script.opening_id = std::to_string(f->other);
    NativeCutRequest request = centred(f->wall);
    c.change(script, request);
    TempRoot root;
    auto result = cut_native_opening_via_k7v(f->source, request, {}, root.path);
    if (c.expected.empty()) {
      EXPECT_TRUE(result) << result.error();
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.expected);
    }
    EXPECT_TRUE(root.empty_now());
    const auto all = methods(bridge);
    const std::vector<std::string> mine(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
    seen = all.size();
    std::size_t opens = 0, closes = 0;
    for (const auto& m : mine) {
      opens += m == "doc/open";
      closes += m == "doc/close";
    }
    EXPECT_EQ(opens, closes);
    if (c.closes) {
      EXPECT_GE(closes, 1u);
    }
  }
}

// A wall that still carries the tag of an earlier cut: the source itself is
// the working copy, Revit finds the wall by the stale key, and only the new
// opening's tag is taken out; the wall keeps what the source held.
TEST(NativeWallCutCorpus, AStaleTagIsUsedAsItStands) {
  const auto f = fixture();
  if (!f) GTEST_SKIP() << "no corpus";
  auto stale = tag_scratch_wall(f->source, f->wall, "k7v:abc");
  ASSERT_TRUE(stale) << stale.error();
  K7vPortLock lock;
  Script script;
  script.wall = f->wall;
  script.stale_key = "abc";
  script.opening_id = std::to_string(f->other);
  FakeK7vBridge bridge([&](const FakeK7vRequest& r) { return testing::answer(script, r); });
  TempRoot root;
  auto result = cut_native_opening_via_k7v(stale->bytes, centred(f->wall), {}, root.path);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(element_body(result->bytes, f->wall), element_body(stale->bytes, f->wall));
  const std::vector<std::string> expected = {"status",   "doc/open",           "doc/review",
                                             "query",    "walls/survey-voids", "doc/review",
                                             "doc/save", "doc/close",          "doc/detach-copy"};
  EXPECT_EQ(methods(bridge), expected);
  EXPECT_TRUE(root.empty_now());
}

// Comments that read exactly "k7v:" name no earlier cut: the wall is tagged
// as usual and its text comes back as the source had it.
TEST(NativeWallCutCorpus, ABarePrefixIsNoStaleTag) {
  const auto f = fixture();
  if (!f) GTEST_SKIP() << "no corpus";
  auto bare = tag_scratch_wall(f->source, f->wall, "k7v:");
  ASSERT_TRUE(bare) << bare.error();
  K7vPortLock lock;
  Script script;
  script.wall = f->wall;
  script.opening_id = std::to_string(f->other);
  script.source_comment = R"("k7v:")";
  FakeK7vBridge bridge([&](const FakeK7vRequest& r) { return testing::answer(script, r); });
  TempRoot root;
  auto result = cut_native_opening_via_k7v(bare->bytes, centred(f->wall), {}, root.path);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(methods(bridge), kFullSequence);
  EXPECT_EQ(element_body(result->bytes, f->wall), element_body(bare->bytes, f->wall));
  EXPECT_TRUE(root.empty_now());
}

// A bridge that stops answering mid-cut: a cancel ends the wait within the
// second's slice, the working copy is still closed in Revit, and the folder
// goes.
TEST(NativeWallCutCorpus, ACancelDuringTheCutStillClosesTheCopy) {
  const auto f = fixture();
  if (!f) GTEST_SKIP() << "no corpus";
  K7vPortLock lock;
  Script script;
  script.wall = f->wall;
  FakeK7vBridge bridge([&](const FakeK7vRequest& r) {
    if (r.method == "query") return FakeK7vReply{"", true};
    return testing::answer(script, r);
  });
  TempRoot root;
  std::atomic<bool> cancel{false};
  K7vCallControl control;
  control.cancel = &cancel;
  std::jthread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel = true;
  });
  const auto started = std::chrono::steady_clock::now();
  auto result = cut_native_opening_via_k7v(f->source, centred(f->wall), control, root.path);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Operation canceled");
  const std::vector<std::string> expected = {"status",     "doc/open", "inspect",
                                             "doc/review", "query",    "doc/close"};
  EXPECT_EQ(methods(bridge), expected);
  EXPECT_TRUE(root.empty_now());
}

TEST(NativeWallCutCorpus, NoBridgeOrNoFolderEndsAtOnce) {
  const auto f = fixture();
  if (!f) GTEST_SKIP() << "no corpus";
  K7vPortLock lock;
  TempRoot root;
  auto unreachable = cut_native_opening_via_k7v(f->source, centred(f->wall), {}, root.path);
  EXPECT_EQ(unreachable.error(), std::string(kK7vUnreachable));
  Script script;
  script.wall = f->wall;
  FakeK7vBridge bridge([&](const FakeK7vRequest& r) { return testing::answer(script, r); });
  auto no_folder =
      cut_native_opening_via_k7v(f->source, centred(f->wall), {}, root.path / "missing");
  EXPECT_EQ(no_folder.error(), "No such file or directory");
  EXPECT_EQ(methods(bridge), std::vector<std::string>{"status"});
  EXPECT_TRUE(root.empty_now());
}

}  // namespace
}  // namespace dorvek
