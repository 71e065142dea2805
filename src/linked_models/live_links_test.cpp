// The links of a project as an agent and the window meet them: a real
// Revit file attached and read in the background, the three link tools on
// it, its registry record restored for the same host, a re-pointed link's
// comparison and a damaged linked file.

#include "src/linked_models/live_links.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/tr.hpp"
#include "src/json/writer.hpp"
#include "src/mcp/rpc/json_text.hpp"
#include "src/review_issues/anchor.hpp"

namespace dorvek::links {
namespace {

namespace fs = std::filesystem;
using json::JsonValue;

std::string compact(const JsonValue& value) {
  std::string text;
  json::JsonWriter writer(text, json::JsonLayout::Compact, json::NonFinite::WriteNull);
  writer.value(value);
  EXPECT_TRUE(writer.finish());
  return text;
}

// The file's digest as coreutils' sha256sum gives it; empty without the tool.
std::string sha256sum(const fs::path& path) {
  std::string out;
  if (FILE* pipe = ::popen(("sha256sum '" + path.string() + "' 2>/dev/null").c_str(), "r")) {
    char buffer[65] = {};
    if (std::fread(buffer, 1, 64, pipe) == 64) out.assign(buffer, 64);
    ::pclose(pipe);
  }
  return out;
}

JsonValue args(std::string_view text) { return json::parse_json_text(text).value(); }

class LiveLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("dorvek_links_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    ::setenv("DORVEK_LINKS_DIR", (dir / "registry").c_str(), 1);
    host = dir / "host.rvt";
  }
  void TearDown() override {
    ::unsetenv("DORVEK_LINKS_DIR");
    fs::remove_all(dir);
  }
  static fs::path corpus(std::string_view name) {
    fs::path path = quelmar::corpus::corpus_file(name);
    return fs::exists(path) ? path : fs::path();
  }
  std::string error_of(LiveLinks& links, std::string_view tool, std::string_view arguments) {
    auto result = link_tool_call(links, tool, args(arguments));
    return result ? "ok: " + compact(*result) : result.error();
  }
  const JsonValue& member(const JsonValue& value, std::string_view key) {
    const JsonValue* found = value.find(key);
    EXPECT_NE(found, nullptr) << key;
    static const JsonValue null;
    return found ? *found : null;
  }

  fs::path dir;
  fs::path host;
};

TEST_F(LiveLinksTest, AnAttachedCorpusFileIsListedPagedRestoredAndReloaded) {
  const fs::path source = corpus("2024_02-03_OfficeLayout.rvt");
  if (source.empty()) GTEST_SKIP() << "no corpus";
  LiveLinks links;
  links.rebind(host);
  EXPECT_EQ(compact(link_tool_call(links, "dorvek_list_links", args("{}")).value()),
            R"({"coordinates":"internal_project_metres","links":[],"registry_error":null})");
  const std::string id = links.attach(std::nullopt, source).value();
  EXPECT_TRUE(is_link_id(id));
  // While the file is read the listing says so and the elements wait.
  const JsonValue listed = link_tool_call(links, "dorvek_list_links", args("{}")).value();
  const JsonValue& first = member(listed, "links").as_array()->at(0);
  EXPECT_EQ(*member(first, "link_id").as_string(), id);
  if (*member(first, "loading").as_bool()) {
    EXPECT_LE(*member(first, "progress").as_u64(), 100u);
    EXPECT_EQ(error_of(links, "dorvek_link_elements", R"({"link_id":")" + id + R"("})"),
              "Link refresh is in progress; poll dorvek_list_links.");
    EXPECT_EQ(error_of(links, "dorvek_reload_link", R"({"link_id":")" + id + R"("})"),
              "Связь уже обновляется.");
  }
  links.wait_idle();
  const JsonValue loaded = link_tool_call(links, "dorvek_list_links", args("{}")).value();
  const JsonValue& entry = member(loaded, "links").as_array()->at(0);
  ASSERT_TRUE(*member(entry, "loaded").as_bool()) << compact(loaded);
  EXPECT_FALSE(*member(entry, "loading").as_bool());
  EXPECT_TRUE(member(entry, "progress").is_null());
  EXPECT_EQ(*member(entry, "revision").as_u64(), 1u);
  EXPECT_EQ(*member(entry, "source_model").as_string(), "2024_02-03_OfficeLayout.rvt");
  const std::string digest = sha256sum(source);
  if (!digest.empty()) {
    EXPECT_EQ(*member(entry, "source_sha256").as_string(), digest);
  }
  const std::uint64_t count = *member(entry, "element_count").as_u64();
  ASSERT_GT(count, 2u);
  // A new link numbers its elements' identities from 1, in id order.
  std::uint64_t next = 1;
  for (const auto& [element, identity] : links.links.at(id).identities)
    EXPECT_EQ(identity, next++) << element;
  EXPECT_EQ(links.links.at(id).record.next_identity, next);

  // Pages: the first two elements, then the one element asked for by id.
  const std::string key = R"("link_id":")" + id + R"(")";
  const JsonValue page =
      link_tool_call(links, "dorvek_link_elements", args("{" + key + R"(,"limit":2})")).value();
  EXPECT_EQ(*member(page, "total").as_u64(), count);
  EXPECT_EQ(*member(page, "next_offset").as_u64(), 2u);
  EXPECT_EQ(*member(page, "revision").as_u64(), 1u);
  const JsonValue& row = member(page, "elements").as_array()->at(0);
  EXPECT_TRUE(*member(row, "present").as_bool());
  EXPECT_TRUE(member(row, "change").is_null());  // a first reading compares with nothing
  const std::int64_t element_id =
      static_cast<std::int64_t>(*member(row, "source_element_id").as_u64());
  const std::string identity = *member(row, "identity").as_string();
  const JsonValue one = link_tool_call(links, "dorvek_link_elements",
                                       args("{" + key + R"(,"source_element_id":)" +
                                            std::to_string(element_id) + "}"))
                            .value();
  EXPECT_EQ(*member(one, "total").as_u64(), 1u);
  EXPECT_TRUE(member(one, "next_offset").is_null());
  const JsonValue last =
      link_tool_call(links, "dorvek_link_elements",
                     args("{" + key + R"(,"offset":)" + std::to_string(count - 1) + "}"))
          .value();
  EXPECT_EQ(member(last, "elements").as_array()->size(), 1u);
  EXPECT_TRUE(member(last, "next_offset").is_null());

  // The anchor's box comes back only while its identity is the link's.
  LinkedElementAnchor anchor;
  anchor.link_id = id;
  anchor.source_element_id = element_id;
  anchor.identity = identity;
  const auto box = resolve_linked_element_bounds(links, anchor);
  ASSERT_TRUE(box.has_value());
  EXPECT_LE((*box)[0], (*box)[3]);
  anchor.identity = "0" + identity;
  EXPECT_FALSE(resolve_linked_element_bounds(links, anchor).has_value());
  anchor.identity = identity;
  anchor.link_id = std::string(64, 'a');
  EXPECT_FALSE(resolve_linked_element_bounds(links, anchor).has_value());

  // The same host in another window gets the link back from the registry,
  // and an unchanged file keeps its revision.
  LiveLinks again;
  again.rebind(dir / "." / "host.rvt");
  ASSERT_EQ(again.links.size(), 1u);
  EXPECT_EQ(again.links.begin()->first, id);
  EXPECT_EQ(again.links.begin()->second.revision, 1u);
  EXPECT_EQ(error_of(again, "dorvek_reload_link", "{" + key + "}"), "Связь уже обновляется.");
  again.wait_idle();
  EXPECT_EQ(again.links.begin()->second.revision, 1u);
  EXPECT_EQ(again.links.begin()->second.identities, links.links.begin()->second.identities);
  EXPECT_EQ(error_of(again, "dorvek_reload_link", "{" + key + "}"),
            "ok: {" + key + R"(,"queued":true})");
  again.wait_idle();
  EXPECT_EQ(again.links.begin()->second.revision, 1u);
}

TEST_F(LiveLinksTest, ToolArgumentsAndAttachRefusalsSayWhatIsWrong) {
  LiveLinks links;
  EXPECT_EQ(links.attach(std::nullopt, "/x/a.rvt").error(),
            "Сначала сохраните проект RVT на диске.");
  links.rebind(host);
  // The host under other spellings of its path is still the host.
  std::ofstream(host) << "host";
  fs::create_symlink(host, dir / "alias.rvt");
  fs::create_directories(dir / "sub");
  const struct {
    std::optional<std::string> id;
    fs::path source;
    std::string error;
  } refusals[] = {
      {std::nullopt, dir / "alias.rvt", "Выбран текущий проект. Выберите другой RVT."},
      {std::nullopt, dir / "sub" / ".." / "host.rvt",
       "Выбран текущий проект. Выберите другой RVT."},
      {std::nullopt, dir / "bad\xff.rvt", "path contains invalid UTF-8 characters"},
      {std::string(64, 'b'), "/x/a.rvt", "Unknown link_id."},
      {std::nullopt, "", "Выберите файл RVT."},
      {std::nullopt, "/x/a.ifc", "Выберите файл RVT."},
      {std::nullopt, host, "Выбран текущий проект. Выберите другой RVT."},
  };
  for (const auto& refusal : refusals)
    EXPECT_EQ(links.attach(refusal.id, refusal.source).error(), refusal.error) << refusal.source;
  // A damaged linked file: the listing and the elements carry the reader's error.
  const fs::path broken = dir / "broken.RVT";
  std::ofstream(broken) << "not a revit file";
  const std::string id = links.attach(std::nullopt, broken).value();
  EXPECT_EQ(links.attach(std::nullopt, dir / "." / "broken.RVT").error(),
            "Этот RVT уже подключён.");
  links.wait_idle();
  const LiveLink& link = links.links.at(id);
  ASSERT_TRUE(link.error.has_value());
  EXPECT_FALSE(link.elements.has_value());
  const std::string key = R"("link_id":")" + id + R"(")";
  EXPECT_EQ(error_of(links, "dorvek_link_elements", "{" + key + "}"), *link.error);
  const struct {
    std::string tool;
    std::string arguments;
    std::string error;
  } calls[] = {
      {"dorvek_link_element", "{}", "Unknown link tool."},
      {"dorvek_link_elements", "{}", "Supply a link_id from dorvek_list_links."},
      {"dorvek_reload_link", R"({"link_id":7})", "Supply a link_id from dorvek_list_links."},
      {"dorvek_link_elements", R"({"link_id":"zz"})", "Unknown link_id in the open project."},
  };
  for (const auto& call : calls)
    EXPECT_EQ(error_of(links, call.tool, call.arguments), call.error) << call.arguments;

  // A file over 2 GiB (sparse: nothing is written) is refused unread, and
  // the registry gets no record of it.
  const fs::path huge = dir / "huge.rvt";
  std::ofstream(huge) << "";
  fs::resize_file(huge, 2'147'483'649);
  const std::string big = links.attach(std::nullopt, huge).value();
  links.wait_idle();
  EXPECT_EQ(links.links.at(big).error, std::string(tr("Превышен допустимый размер RVT.")));
  EXPECT_FALSE(fs::exists(*links.registry_dir / (big + ".json")));
}

TEST_F(LiveLinksTest, ARepointedLinkShowsWhatChangedAndChecksEveryArgument) {
  const fs::path first = corpus("2021_LittleHouse.rvt");
  const fs::path second = corpus("2019_walls-tutorial.rvt");
  if (first.empty() || second.empty()) GTEST_SKIP() << "no corpus";
  LiveLinks links;
  links.rebind(host);
  const std::string id = links.attach(std::nullopt, first).value();
  links.wait_idle();
  const auto before = links.links.at(id).identities;
  const std::uint64_t next_before = links.links.at(id).record.next_identity;
  ASSERT_EQ(links.attach(id, second).value(), id);
  links.wait_idle();
  const LiveLink& link = links.links.at(id);
  ASSERT_TRUE(link.elements.has_value()) << link.error.value_or("");
  EXPECT_EQ(link.revision, 2u);
  ASSERT_FALSE(link.record.changes.empty());
  // Another project: an id both files use proves nothing, so every such
  // element is ambiguous and numbered anew, above every earlier number; the
  // numbers of elements gone with the old file are not kept.
  for (const auto& [element, identity] : link.identities) {
    EXPECT_GE(identity, next_before) << element;
    if (before.contains(element)) {
      EXPECT_EQ(link.record.changes.at(element), LinkChangeKind::Ambiguous) << element;
    } else {
      EXPECT_EQ(link.record.changes.at(element), LinkChangeKind::Added) << element;
    }
  }
  for (const auto& [element, identity] : before) {
    if (!link.identities.contains(element)) {
      EXPECT_EQ(link.record.changes.at(element), LinkChangeKind::Missing) << element;
    }
  }
  const std::string key = R"("link_id":")" + id + R"(")";
  const JsonValue changed = link_tool_call(links, "dorvek_link_elements",
                                           args("{" + key + R"(,"changed_only":true,"limit":500})"))
                                .value();
  EXPECT_EQ(*member(changed, "total").as_u64(), link.record.changes.size());
  std::size_t tombstones = 0;
  for (const JsonValue& row : *member(changed, "elements").as_array()) {
    EXPECT_FALSE(member(row, "change").is_null());
    if (!*member(row, "present").as_bool()) {
      ++tombstones;
      EXPECT_EQ(*member(row, "change").as_string(), "missing");
    }
  }
  std::size_t missing = 0;
  for (const auto& [element, kind] : link.record.changes)
    missing += kind == LinkChangeKind::Missing;
  EXPECT_EQ(tombstones, std::min<std::size_t>(missing, 500));
  // A query matches ids, names and categories whatever their case.
  const JsonValue walls =
      link_tool_call(links, "dorvek_link_elements", args("{" + key + R"(,"query":"СТЕН"})"))
          .value();
  for (const JsonValue& row : *member(walls, "elements").as_array())
    EXPECT_EQ(*member(row, "category").as_string(), "Стены");
  const struct {
    std::string arguments;
    std::string error;
  } calls[] = {
      {R"(,"offset":-1)", "offset must be a nonnegative integer."},
      {R"(,"offset":1.5)", "offset must be a nonnegative integer."},
      {R"(,"limit":0)", "limit must be from 1 to 500."},
      {R"(,"limit":501)", "limit must be from 1 to 500."},
      {R"(,"source_element_id":0)", "Supply a positive source_element_id."},
      {R"(,"source_element_id":"5")", "Supply a positive source_element_id."},
      {R"(,"source_element_id":999999999)",
       "Source element is absent from this revision and its comparison."},
      {R"(,"query":3)", "query must be a string."},
      {R"(,"changed_only":1)", "changed_only must be a boolean."},
  };
  for (const auto& call : calls)
    EXPECT_EQ(error_of(links, "dorvek_link_elements", "{" + key + call.arguments + "}"), call.error)
        << call.arguments;
}

// A damaged registry file is reported and skipped; the sound records of the
// host are restored, and a link whose file has gone says why it did not load.
TEST_F(LiveLinksTest, DamagedRegistryFilesAreReportedAndTheRestRestored) {
  const fs::path registry = link_registry_dir(host).value();
  fs::create_directories(registry);
  std::ofstream(registry / "broken.json") << "{\"id\":";
  Record record;
  record.id = std::string(64, 'd');
  record.source = dir / "gone.rvt";
  record.revision = 4;
  record.baseline.source_hash = std::string(64, '0');
  record.identities = {{5, 1}};
  record.next_identity = 2;
  std::ofstream(registry / (record.id + ".json")) << write_live_links_record(record).value();
  // A record whose id is not its file's name is not taken either.
  std::ofstream(registry / (std::string(64, 'e') + ".json"))
      << write_live_links_record(record).value();

  LiveLinks links;
  links.rebind(host);
  ASSERT_EQ(links.links.size(), 1u);
  const LiveLink& link = links.links.at(record.id);
  EXPECT_EQ(link.revision, 4u);
  links.wait_idle();
  ASSERT_TRUE(link.error.has_value());
  EXPECT_FALSE(link.elements.has_value());
  EXPECT_EQ(link.revision, 4u);  // a failed reading leaves the revision as it was
  ASSERT_TRUE(links.registry_error.has_value());
  const JsonValue listed = link_tool_call(links, "dorvek_list_links", args("{}")).value();
  EXPECT_NE(member(listed, "registry_error").as_string(), nullptr) << compact(listed);
  const JsonValue& entry = member(listed, "links").as_array()->at(0);
  EXPECT_EQ(*member(entry, "error").as_string(), *link.error);
  EXPECT_EQ(*member(entry, "revision").as_u64(), 4u);
  // The agent's reload of it is queued again, and a live record is rewritten
  // only by a reading that finished.
  EXPECT_EQ(error_of(links, "dorvek_reload_link", R"({"link_id":")" + record.id + R"("})"),
            R"(ok: {"link_id":")" + record.id + R"(","queued":true})");
  links.wait_idle();
  EXPECT_EQ(accept_live_links_record(registry / (record.id + ".json")).value(), record);
}

// Save As: the project under its new name keeps its links; the file it
// replaced loses the links it had, and the old name keeps its own.
TEST_F(LiveLinksTest, AProjectSavedUnderAnotherNameKeepsItsLinks) {
  Record record;
  record.id = std::string(64, 'a');
  record.source = dir / "linked.rvt";
  record.revision = 3;
  record.baseline.source_hash = std::string(64, '0');
  record.identities = {{7, 1}};
  record.next_identity = 2;
  const fs::path old_registry = link_registry_dir(host).value();
  fs::create_directories(old_registry);
  std::ofstream(old_registry / (record.id + ".json")) << write_live_links_record(record).value();
  const fs::path renamed = dir / "renamed.rvt";
  const fs::path new_registry = link_registry_dir(renamed).value();
  Record replaced = record;
  replaced.id = std::string(64, 'b');
  replaced.source = dir / "other.rvt";
  fs::create_directories(new_registry);
  std::ofstream(new_registry / (replaced.id + ".json"))
      << write_live_links_record(replaced).value();

  LiveLinks links;
  links.rebind(host);
  links.wait_idle();  // the linked file is gone: the reading fails, the record stays
  ASSERT_EQ(links.links.size(), 1u);
  EXPECT_EQ(links.carry_to(host), std::nullopt);  // the same name changes nothing
  EXPECT_EQ(links.carry_to(renamed), std::nullopt);
  EXPECT_EQ(links.host_path, renamed);
  EXPECT_EQ(links.registry_dir, new_registry);
  EXPECT_EQ(links.links.size(), 1u);
  EXPECT_EQ(accept_live_links_record(new_registry / (record.id + ".json")).value(), record);
  EXPECT_FALSE(fs::exists(new_registry / (replaced.id + ".json")));
  EXPECT_EQ(accept_live_links_record(old_registry / (record.id + ".json")).value(), record);

  LiveLinks reopened;
  reopened.rebind(renamed);
  ASSERT_EQ(reopened.links.size(), 1u);
  EXPECT_EQ(reopened.links.begin()->second.record, record);
  reopened.wait_idle();
}

// Two windows of one project share its registry: a reading that finishes
// after the other window moved the link on is not taken, and the same file
// is not linked twice.
TEST_F(LiveLinksTest, AWindowBehindTheRegistryIsToldToReadTheListAgain) {
  const fs::path first = corpus("2019_walls-tutorial.rvt");
  const fs::path second = corpus("2020_revit-walls_v20-6bd109e9.rvt");
  if (first.empty() || second.empty()) GTEST_SKIP() << "no corpus";
  LiveLinks a;
  a.rebind(host);
  const std::string id = a.attach(std::nullopt, first).value();
  a.wait_idle();
  ASSERT_TRUE(a.links.at(id).elements.has_value()) << a.links.at(id).error.value_or("");
  LiveLinks b;
  b.rebind(host);
  b.wait_idle();
  ASSERT_EQ(b.links.at(id).revision, 1u);
  // Window A re-points the link: revision 2 in the registry.
  ASSERT_TRUE(a.attach(id, second).has_value());
  a.wait_idle();
  ASSERT_EQ(a.links.at(id).revision, 2u);
  // Window B still holds revision 1: its reading of the new file is refused.
  ASSERT_TRUE(b.attach(id, second).has_value());
  b.wait_idle();
  EXPECT_EQ(b.links.at(id).error,
            "Список связей обновлён в другом окне. Нажмите «Перечитать список».");
  EXPECT_EQ(b.links.at(id).revision, 1u);
  EXPECT_EQ(accept_live_links_record(*a.registry_dir / (id + ".json")).value().revision, 2u);
  // Window B attaching the file A links, as a new link, is refused once read.
  LiveLinks c;
  c.rebind(host);
  c.links.clear();  // as if it had read the list before A attached
  const std::string twin = c.attach(std::nullopt, second).value();
  c.wait_idle();
  EXPECT_EQ(c.links.at(twin).error, "Этот RVT уже подключён.");
  EXPECT_FALSE(fs::exists(*c.registry_dir / (twin + ".json")));

  // Detaching: window B is behind the registry, so its detach is refused
  // and the record stays; A's takes the record and the link away.
  const fs::path record = *a.registry_dir / (id + ".json");
  EXPECT_EQ(b.detach(id), "Список связей обновлён в другом окне. Нажмите «Перечитать список».");
  EXPECT_TRUE(fs::exists(record));
  EXPECT_TRUE(b.links.contains(id));
  EXPECT_EQ(a.detach(std::string(64, 'f')), "Unknown link_id.");
  ASSERT_TRUE(a.attach(id, second).has_value());
  EXPECT_EQ(a.detach(id), "Связь уже обновляется.");
  a.wait_idle();
  a.shown.emplace(id, 1);
  EXPECT_EQ(a.detach(id), std::nullopt);
  EXPECT_FALSE(a.links.contains(id));
  EXPECT_FALSE(a.shown.has_value());
  EXPECT_FALSE(fs::exists(record));
  // A link whose first reading was refused has no record: it only leaves
  // the window.
  EXPECT_EQ(c.detach(twin), std::nullopt);
  EXPECT_FALSE(c.links.contains(twin));
  LiveLinks unsaved;
  unsaved.links[id];
  EXPECT_EQ(unsaved.detach(id), "Хранилище связей недоступно.");
}

}  // namespace
}  // namespace dorvek::links