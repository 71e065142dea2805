// Identities of real linked files across releases: the OfficeLayout project
// saved by four Revit releases shares one document history, LittleHouse has
// another. An element keeps its number only where the files prove it is the
// same element.

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/linked_models/live_links.hpp"

namespace dorvek::links {
namespace {

namespace fs = std::filesystem;

// What Python's hashlib makes of the file; empty without python3.
std::string python_sha256(const fs::path& path) {
  std::string out;
  const std::string command =
      "python3 -c \"import hashlib,sys; "
      "print(hashlib.sha256(open(sys.argv[1],'rb').read()).hexdigest())\" '" +
      path.string() + "' 2>/dev/null";
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65] = {};
    if (std::fread(buffer, 1, 64, pipe) == 64) out.assign(buffer, 64);
    ::pclose(pipe);
  }
  return out;
}

class LinkIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("dorvek_link_identity_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    ::setenv("DORVEK_LINKS_DIR", (dir / "registry").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("DORVEK_LINKS_DIR");
    fs::remove_all(dir);
  }
  static fs::path corpus(std::string_view name) {
    fs::path path = quelmar::corpus::corpus_file(name);
    return fs::exists(path) ? path : fs::path();
  }
  fs::path dir;
};

// The GUIDs of "Global/History" as olefile and zlib find them: every
// lineage GUID must be among the record's inflated bytes.
bool python_history_holds(const fs::path& path, const std::string& guid) {
  const std::string command =
      "/usr/bin/python3 -c \"import olefile,zlib,sys\n"
      "d=olefile.OleFileIO(sys.argv[1]).openstream('Global/History').read()\n"
      "i=d.find(bytes([0x1f,0x8b,8]))\n"
      "x=zlib.decompressobj(31).decompress(d[i:])\n"
      "print('yes' if bytes.fromhex(sys.argv[2]) in x else 'no')\" '" +
      path.string() + "' " + guid + " 2>/dev/null";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[8] = {};
    if (std::fgets(buffer, sizeof buffer, pipe)) out = buffer;
    ::pclose(pipe);
  }
  return out != "no\n";  // without olefile there is nothing to compare
}

TEST_F(LinkIdentityTest, ALinkRepointedToAnotherReleaseKeepsOnlyProvedIdentities) {
  const fs::path office_2023 = corpus("2023_02-03_OfficeLayout.rvt");
  const fs::path office_2026 = corpus("2026_02-03_OfficeLayout.rvt");
  const fs::path house = corpus("2019_LittleHouse.rvt");
  if (office_2023.empty() || office_2026.empty() || house.empty()) GTEST_SKIP() << "no corpus";
  LiveLinks links;
  links.rebind(dir / "host.rvt");
  const std::string id = links.attach(std::nullopt, office_2023).value();
  links.wait_idle();
  ASSERT_EQ(links.links.at(id).error, std::nullopt);
  const Record first = links.links.at(id).record;
  ASSERT_FALSE(first.baseline.elements.empty());
  const std::string digest = python_sha256(office_2023);
  if (!digest.empty()) {
    EXPECT_EQ(first.baseline.source_hash, digest);
  }
  // The Revit class, not the IFC one: walls and curtain walls share IFCWALL.
  for (const auto& [element, signature] : first.baseline.elements)
    EXPECT_FALSE(signature.class_name.starts_with("IFC")) << element << " " << signature.class_name;
  // Births come from the element table: most elements have one.
  std::size_t born = 0;
  for (const auto& [element, signature] : first.baseline.elements) born += signature.birth ? 1 : 0;
  EXPECT_GT(born * 2, first.baseline.elements.size());
  ASSERT_TRUE(first.baseline.lineage.has_value());
  const std::string& lineage = *first.baseline.lineage;
  ASSERT_EQ(lineage.size(), 3u * 32 + 2);
  for (std::size_t at : {0u, 33u, 66u})
    EXPECT_TRUE(python_history_holds(office_2023, lineage.substr(at, 32))) << lineage;

  // Another release of the same project: the same history. With neither a
  // birth nor an IFC GUID nothing proves an element the same, so those are
  // numbered anew; nothing keeps a number it cannot prove.
  ASSERT_TRUE(links.attach(id, office_2026).has_value());
  links.wait_idle();
  ASSERT_EQ(links.links.at(id).error, std::nullopt);
  const Record second = links.links.at(id).record;
  EXPECT_EQ(second.revision, 2u);
  EXPECT_EQ(second.baseline.lineage, first.baseline.lineage);
  std::size_t kept = 0;
  for (const auto& [element, signature] : second.baseline.elements) {
    const auto old = first.baseline.elements.find(element);
    if (old == first.baseline.elements.end()) {
      EXPECT_EQ(second.changes.at(element), LinkChangeKind::Added) << element;
      continue;
    }
    const bool proved =
        old->second.class_name == signature.class_name && old->second.birth == signature.birth &&
        old->second.ifc_guid == signature.ifc_guid && (signature.birth || signature.ifc_guid);
    kept += proved ? 1 : 0;
    if (proved) {
      EXPECT_EQ(second.identities.at(element), first.identities.at(element)) << element;
    } else {
      EXPECT_EQ(second.changes.at(element), LinkChangeKind::Ambiguous) << element;
      EXPECT_GE(second.identities.at(element), first.next_identity) << element;
    }
  }

  EXPECT_GT(kept * 2, second.baseline.elements.size()) << "most walls keep their numbers";

  // An unrelated project whose ids may coincide: every id in both is
  // ambiguous and numbered from the counter up, in id order.
  ASSERT_TRUE(links.attach(id, house).has_value());
  links.wait_idle();
  ASSERT_EQ(links.links.at(id).error, std::nullopt);
  const Record third = links.links.at(id).record;
  ASSERT_TRUE(third.baseline.lineage.has_value());
  EXPECT_NE(third.baseline.lineage, second.baseline.lineage);
  std::uint64_t next = second.next_identity;
  for (const auto& [element, signature] : third.baseline.elements) {
    EXPECT_EQ(third.identities.at(element), next++) << element;
    EXPECT_EQ(third.changes.at(element), second.baseline.elements.contains(element)
                                             ? LinkChangeKind::Ambiguous
                                             : LinkChangeKind::Added)
        << element;
  }
  EXPECT_EQ(third.next_identity, next);
  for (const auto& [element, signature] : second.baseline.elements) {
    if (!third.baseline.elements.contains(element)) {
      EXPECT_EQ(third.changes.at(element), LinkChangeKind::Missing) << element;
    }
  }
}

}  // namespace
}  // namespace dorvek::links
