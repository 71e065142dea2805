// The registry on disk shared by the windows of one user: the lock that is
// never waited for, and the records that follow a project saved under
// another name whether or not a window holds its links.

#include "src/linked_models/link_registry.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>

#include <gtest/gtest.h>
#include <unistd.h>

#include "src/json/python_reading.hpp"
#include "src/linked_models/live_links.hpp"

namespace dorvek::links {
namespace {

namespace fs = std::filesystem;

// Another window, played by a Python process holding "registry.lock" with
// fcntl.flock until it is let go.
class HeldByAnotherProcess {
 public:
  explicit HeldByAnotherProcess(const fs::path& lock) {
    const std::string script =
        "import fcntl,sys\n"
        "f=open(sys.argv[1],'a')\n"
        "fcntl.flock(f,fcntl.LOCK_EX)\n"
        "print('held',flush=True)\n"
        "sys.stdin.read()\n";
    pipe_ = ::popen(("python3 -c \"" + script + "\" '" + lock.string() + "' > '" + lock.string() +
                     ".held' 2>&1")
                        .c_str(),
                    "w");
    held_path_ = lock.string() + ".held";
    for (int i = 0; i < 500 && !held(); ++i) ::usleep(10'000);
  }
  ~HeldByAnotherProcess() {
    if (pipe_) ::pclose(pipe_);
  }
  bool held() const {
    std::ifstream in(held_path_);
    std::string word;
    return in >> word && word == "held";
  }

 private:
  FILE* pipe_ = nullptr;
  std::string held_path_;
};

class LinkRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("dorvek_link_registry_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    ::setenv("DORVEK_LINKS_DIR", (dir / "registry").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("DORVEK_LINKS_DIR");
    fs::remove_all(dir);
  }
  Record record_of(char id, const fs::path& source) const {
    Record record;
    record.id = std::string(64, id);
    record.source = source;
    record.revision = 2;
    record.baseline.source_hash = std::string(64, '0');
    record.baseline.elements[7] = Signature{"Wall", std::pair{7, 1}, std::nullopt, "ab"};
    record.identities = {{7, 4}};
    record.next_identity = 5;
    return record;
  }
  void store(const fs::path& host, const Record& record) const {
    const fs::path registry = link_registry_dir(host).value();
    fs::create_directories(registry);
    std::ofstream(registry / (record.id + ".json")) << write_live_links_record(record).value();
  }
  std::vector<Record> stored(const fs::path& host) const {
    RegistryListing listing = list_link_records(link_registry_dir(host).value());
    EXPECT_TRUE(listing.errors.empty()) << listing.errors.front();
    return listing.records;
  }
  // The record file as Python's json module reads it.
  static std::string python_view(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return json::python_json_reading(text);
  }

  fs::path dir;
};

// A window must never stall behind another one: while another process
// holds the lock, a change is refused at once and the records stay.
TEST_F(LinkRegistryTest, AChangeWhileAnotherWindowHoldsTheLockIsRefusedAtOnce) {
  const fs::path host = dir / "host.rvt";
  const Record record = record_of('a', dir / "linked.rvt");
  store(host, record);
  LiveLinks links;
  links.rebind(host);
  links.wait_idle();  // the linked file is missing: the record stays
  ASSERT_EQ(links.links.size(), 1u);
  const fs::path lock = *links.registry_dir / "registry.lock";
  { std::ofstream touch(lock); }
  // Declared first so that, should the detach wait, the other window lets
  // go before the test waits for it.
  std::future<std::optional<std::string>> detached;
  HeldByAnotherProcess other(lock);
  if (!other.held()) GTEST_SKIP() << "python3 cannot hold the lock here";
  detached = std::async(std::launch::async, [&] { return links.detach(record.id); });
  ASSERT_EQ(detached.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the detach waits for the lock";
  const std::optional<std::string> refusal = detached.get();
  ASSERT_TRUE(refusal.has_value());
  EXPECT_TRUE(refusal->starts_with("RVT links are busy: ")) << *refusal;
  EXPECT_TRUE(links.links.contains(record.id));
  EXPECT_EQ(stored(host), std::vector<Record>{record});
  // Reading the list takes no lock.
  LiveLinks reader;
  reader.rebind(host);
  EXPECT_EQ(reader.links.size(), 1u);
  EXPECT_EQ(reader.registry_error, std::nullopt);
  reader.wait_idle();
  // A Save As meanwhile cannot replace the other name's records either.
  EXPECT_TRUE(replace_link_records(*links.registry_dir, {})->starts_with("RVT links are busy: "));
  EXPECT_EQ(stored(host), std::vector<Record>{record});
}

// The headless save and a window that never showed its links have no live
// links: the records are copied from the old name's registry.
TEST_F(LinkRegistryTest, ASaveUnderAnotherNameCarriesTheRecordsWithOrWithoutAWindow) {
  const fs::path host = dir / "host.rvt";
  const Record kept = record_of('a', dir / "linked.rvt");
  const Record damaged_neighbour = record_of('d', dir / "third.rvt");
  store(host, kept);
  const fs::path copy = dir / "copy.rvt";
  const Record replaced = record_of('b', dir / "other.rvt");
  store(copy, replaced);

  EXPECT_EQ(carry_links_to_saved_path(nullptr, host, copy), std::nullopt);
  EXPECT_EQ(stored(copy), std::vector<Record>{kept});
  EXPECT_EQ(stored(host), std::vector<Record>{kept});
  const std::string seen = python_view(link_registry_dir(copy).value() / (kept.id + ".json"));
  for (const std::string& part :
       {R"("id":")" + kept.id + '"', std::string(R"("identities":{"7":4},"next_identity":5)"),
        std::string(R"("revision":2,"source":)")})
    EXPECT_NE(seen.find(part), std::string::npos) << part << " in " << seen;

  // A window holding links of another project is not the one saved.
  LiveLinks elsewhere;
  elsewhere.rebind(dir / "unrelated.rvt");
  const fs::path second = dir / "second.rvt";
  EXPECT_EQ(carry_links_to_saved_path(&elsewhere, host, second), std::nullopt);
  EXPECT_EQ(stored(second), std::vector<Record>{kept});
  EXPECT_EQ(elsewhere.host_path, dir / "unrelated.rvt");

  // A damaged record is named; the good ones go all the same.
  const fs::path registry = link_registry_dir(host).value();
  std::ofstream(registry / (damaged_neighbour.id + ".json")) << "{";
  const fs::path third = dir / "third_copy.rvt";
  const auto notice = carry_links_to_saved_path(nullptr, host, third);
  ASSERT_TRUE(notice.has_value());
  EXPECT_TRUE(notice->starts_with(registry.string())) << *notice;
  EXPECT_EQ(stored(third), std::vector<Record>{kept});
}

// The same file through another spelling is a save into that file: its
// registry is not emptied by a copy onto itself.
TEST_F(LinkRegistryTest, ASaveIntoTheSameFileUnderAnotherSpellingChangesNothing) {
  const fs::path host = dir / "host.rvt";
  { std::ofstream touch(host); }
  const Record kept = record_of('a', dir / "linked.rvt");
  store(host, kept);
  fs::create_symlink(host, dir / "alias.rvt");
  fs::create_directories(dir / "sub");
  for (const fs::path& spelling : {dir / "alias.rvt", dir / "sub" / ".." / "host.rvt"}) {
    EXPECT_EQ(carry_links_to_saved_path(nullptr, host, spelling), std::nullopt) << spelling;
    EXPECT_EQ(stored(host), std::vector<Record>{kept}) << spelling;
  }
  EXPECT_EQ(carry_links_to_saved_path(nullptr, std::nullopt, dir / "new.rvt"), std::nullopt);
  EXPECT_TRUE(stored(dir / "new.rvt").empty());
}

}  // namespace
}  // namespace dorvek::links
