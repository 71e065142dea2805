#include "src/plugins/addin_discovery.hpp"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

namespace dorvek {
namespace {

namespace fs = std::filesystem;

std::string manifest_of(std::string_view addins) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RevitAddIns>\n" + std::string(addins) +
         "</RevitAddIns>\n";
}

std::string addin(std::string_view type, std::string_view inner) {
  return "<AddIn Type=\"" + std::string(type) + "\">" + std::string(inner) + "</AddIn>\n";
}

class AddinDiscovery : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("dorvek_addin_discovery_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path write(const fs::path& relative, std::string_view text) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  AddinFolder folder(std::string label, std::optional<std::uint32_t> year, const fs::path& rel) {
    return {std::move(label), year, root_ / rel};
  }
  fs::path root_;
};

TEST_F(AddinDiscovery, AManifestGivesItsAddinsWithTheirFallbacks) {
  write("a/bin/Tool.dll", "MZ");
  const fs::path manifest = write(
      "a/tool.addin",
      manifest_of(addin("Command", "<Assembly>bin/Tool.dll</Assembly>") +  // no class: skipped
                  addin("APPLICATION",
                        "<Assembly>bin/Tool.dll</Assembly><FullClassName>Acme.App</FullClassName>"
                        "<AddInId>{1}</AddInId><VendorId>ACME</VendorId>"
                        "<Description>Tools &amp; more</Description>") +
                  addin("Command",
                        "<Text> Run it </Text><Assembly>missing.dll</Assembly>"
                        "<FullClassName>Acme.Cmd</FullClassName><ClientId>{2}</ClientId>") +
                  "<!-- " +
                  addin("Command", "<Assembly>x.dll</Assembly><FullClassName>Off</FullClassName>") +
                  "-->"));
  auto found = parse_addin_manifest(manifest, "Mine", 2026);
  ASSERT_TRUE(found) << found.error();
  ASSERT_EQ(found->size(), 2u);  // the commented-out add-in stays out
  const RevitAddin& app = (*found)[0];
  EXPECT_TRUE(app.is_application);
  EXPECT_EQ(app.name, "tool");  // neither Name nor Text: the manifest's stem
  EXPECT_EQ(app.text, "tool");
  EXPECT_EQ(app.description, "Tools & more");
  EXPECT_EQ(app.assembly, root_ / "a" / "bin" / "Tool.dll");
  EXPECT_TRUE(app.assembly_exists);
  EXPECT_EQ(app.addin_id, "{1}");
  EXPECT_EQ(app.vendor_id, "ACME");
  EXPECT_EQ(app.source, "Mine");
  EXPECT_EQ(app.year, 2026u);
  EXPECT_EQ(app.manifest, manifest);
  const RevitAddin& command = (*found)[1];
  EXPECT_FALSE(command.is_application);
  EXPECT_EQ(command.name, "Run it");  // only Text: both are that text
  EXPECT_EQ(command.text, "Run it");
  EXPECT_EQ(command.addin_id, "{2}");
  EXPECT_FALSE(command.assembly_exists);  // still listed
}

TEST_F(AddinDiscovery, HostileManifestsFailWithTheirReason) {
  const std::string big(2u << 20, ' ');
  const std::pair<std::string, std::string> cases[] = {
      {"<RevitAddIns><AddIn>", "XML error at line 1"},
      {"not xml at all", "XML error"},
      {"<!DOCTYPE r [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><r>&b;</r>",
       "document type"},
      {big, "exceeds limit"},
  };
  for (const auto& [text, reason] : cases) {
    const fs::path path = write("bad.addin", text);
    auto found = parse_addin_manifest(path, "x", std::nullopt);
    ASSERT_FALSE(found) << reason;
    EXPECT_NE(found.error().find(reason), std::string::npos) << found.error();
  }
  fs::create_symlink("/dev/zero", root_ / "zero.addin");
  EXPECT_FALSE(parse_addin_manifest(root_ / "zero.addin", "x", std::nullopt));
  fs::create_symlink(root_ / "loop.addin", root_ / "loop.addin");
  EXPECT_FALSE(parse_addin_manifest(root_ / "loop.addin", "x", std::nullopt));
}

std::string utf16(std::string_view utf8, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  std::u16string units;
  for (std::size_t i = 0; i < utf8.size();) {  // the test texts are ASCII and Cyrillic only
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      units.push_back(c);
      ++i;
    } else {
      units.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F)));
      i += 2;
    }
  }
  for (const char16_t u : units) {
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// A manifest in whatever encoding a Windows machine saved it in still lists
// its add-in, under its right name wherever the encoding is known.
TEST_F(AddinDiscovery, ManifestsInEveryEncodingListTheirAddin) {
  const auto body = [](std::string_view name) {
    return "<RevitAddIns><AddIn Type=\"Command\"><Name>" + std::string(name) +
           "</Name><Assembly>T.dll</Assembly><FullClassName>T.C</FullClassName></AddIn>"
           "</RevitAddIns>";
  };
  const auto declared = [&](std::string_view encoding, std::string_view name) {
    return "<?xml version=\"1.0\" encoding=\"" + std::string(encoding) + "\"?>\r\n" + body(name);
  };
  const struct {
    const char* what;
    std::string bytes;
    std::string name;
  } cases[] = {
      {"UTF-16 LE", utf16(declared("utf-16", "Плагин"), false), "Плагин"},
      {"UTF-16 BE", utf16(declared("utf-16", "Плагин"), true), "Плагин"},
      {"UTF-16 LE undeclared", utf16(body("Плагин"), false), "Плагин"},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + declared("utf-8", "Плагин"), "Плагин"},
      {"windows-1251",
       declared("windows-1251",
                "\xCF\xEB\xE0\xE3\xE8\xED \xB9"
                "1"),
       "Плагин №1"},
      {"Windows-1251 in capitals", declared("WINDOWS-1251", "\xCF\xEB\xE0\xE3\xE8\xED"), "Плагин"},
      {"windows-1252", declared("windows-1252", "Caf\xE9 \x80"), "Café €"},
      {"KOI8-R", declared("koi8-r", "\xF0\xCC\xC1\xC7\xC9\xCE"), "Плагин"},
      {"undeclared windows-1251", body("\xCF\xEB\xE0\xE3\xE8\xED"),
       "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"windows-1251 bytes declared UTF-8", declared("utf-8", "A\xCF"), "A\uFFFD"},
      {"an encoding nobody knows", declared("x-martian", "A\xCF"), "A\uFFFD"},
  };
  for (const auto& c : cases) {
    const fs::path path = write("enc.addin", c.bytes);
    auto found = parse_addin_manifest(path, "x", std::nullopt);
    ASSERT_TRUE(found) << c.what << ": " << found.error();
    ASSERT_EQ(found->size(), 1u) << c.what;
    EXPECT_EQ(found->front().name, c.name) << c.what;
    EXPECT_EQ(found->front().full_class_name, "T.C") << c.what;
  }
}

TEST_F(AddinDiscovery, ACutManifestFailsByLineInAnyEncoding) {
  const std::string cut =
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<RevitAddIns>\n<AddIn";
  for (const std::string& bytes : {cut, utf16(cut, false), cut.substr(cut.find('\n') + 1)}) {
    const fs::path path = write("cut.addin", bytes);
    auto found = parse_addin_manifest(path, "x", std::nullopt);
    ASSERT_FALSE(found);
    EXPECT_NE(found.error().find("XML error at line"), std::string::npos) << found.error();
  }
}

TEST_F(AddinDiscovery, AScanDeduplicatesSortsAndReportsBadFiles) {
  const auto one = [](std::string_view name, std::string_view assembly, std::string_view cls) {
    return manifest_of(addin("Command", "<Name>" + std::string(name) + "</Name><Assembly>" +
                                            std::string(assembly) + "</Assembly><FullClassName>" +
                                            std::string(cls) + "</FullClassName>"));
  };
  write("app26/b.addin", one("Beta", "/opt/T.dll", "T.B"));
  write("app26/a.addin", one("alpha", "/opt/T.dll", "T.A"));
  write("app26/broken.addin", "<RevitAddIns>");
  write("app26/readme.txt", one("Ignored", "/opt/T.dll", "T.X"));
  write("pd26/dup.addin", one("Dup", "/OPT/t.dll", "t.a"));  // same as alpha but for case
  write("app25/c.addin", one("Old", "/opt/T.dll", "T.C"));
  write("own/d.addin", one("Own", "/opt/T.dll", "T.D"));
  const std::vector<AddinFolder> folders = {
      folder("DORVEK Addins", std::nullopt, "own"), folder("AppData 2026", 2026, "app26"),
      folder("ProgramData 2026", 2026, "pd26"), folder("AppData 2025", 2025, "app25"),
      folder("Missing", 2027, "nowhere")};
  const AddinScan scan = scan_revit_addins(folders);
  std::vector<std::string> names;
  for (const RevitAddin& a : scan.addins) names.push_back(a.name + "@" + a.source);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha@AppData 2026", "Beta@AppData 2026",
                                             "Old@AppData 2025", "Own@DORVEK Addins"}));
  ASSERT_EQ(scan.errors.size(), 1u);
  EXPECT_EQ(scan.errors[0].path, root_ / "app26" / "broken.addin");
}

TEST_F(AddinDiscovery, ABundleGivesItsNewestModule) {
  const std::string item =
      addin("Command", "<Assembly>T.dll</Assembly><FullClassName>B.Cmd</FullClassName>");
  write("bundles/B.bundle/Contents/2024/a.addin", manifest_of(item));
  write("bundles/B.bundle/Contents/2026/a.addin", manifest_of(item));
  write("bundles/B.bundle/Contents/x.dll", "MZ");
  write("bundles/B.bundle/PackageContents.xml",
        "<ApplicationPackage><Components>"
        "<ComponentEntry ModuleName=\"./Contents/2024/a.addin\"/>"
        "<ComponentEntry ModuleName=\"./Contents/2026/a.addin\"/>"
        "<ComponentEntry ModuleName=\"./Contents/x.dll\"/>"
        "<ComponentEntry ModuleName=\"./Contents/2030/missing.addin\"/>"
        "</Components></ApplicationPackage>");
  write("bundles/C.bundle/Contents/2031/c.addin",
        manifest_of(
            addin("Command", "<Assembly>T.dll</Assembly><FullClassName>C.Cmd</FullClassName>")));
  write("bundles/C.bundle/PackageContents.xml",
        "<P><ComponentEntry ModuleName=\"Contents\\2031\\c.addin\"/></P>");
  write("bundles/D.bundle/PackageContents.xml", "<P><ComponentEntry");
  const AddinScan scan = scan_revit_addins(std::vector{folder("Bundles", std::nullopt, "bundles")});
  ASSERT_EQ(scan.addins.size(), 2u);
  EXPECT_EQ(scan.addins[0].full_class_name, "B.Cmd");
  EXPECT_EQ(scan.addins[0].year, 2026u);
  EXPECT_EQ(scan.addins[0].manifest, root_ / "bundles/B.bundle/Contents/2026/a.addin");
  EXPECT_EQ(scan.addins[1].full_class_name, "C.Cmd");
  EXPECT_EQ(scan.addins[1].year, 2024u);  // 2031 is no Revit release
  ASSERT_EQ(scan.errors.size(), 1u);
  EXPECT_EQ(scan.errors[0].path, root_ / "bundles/D.bundle/PackageContents.xml");
}

TEST_F(AddinDiscovery, TheStampFollowsAddinEntriesOnly) {
  const std::vector<AddinFolder> folders = {folder("F", 2026, "f"), folder("G", 2025, "g")};
  EXPECT_EQ(addin_folders_stamp(folders), 14695981039346656037ull);
  fs::create_directories(root_ / "f");
  const fs::path manifest = write("f/a.addin", "12345");
  std::vector<std::uint64_t> stamps = {addin_folders_stamp(folders)};
  write("f/notes.txt", "changed");
  EXPECT_EQ(addin_folders_stamp(folders), stamps.back());  // other extensions do not count
  write("f/a.addin", "123456");
  stamps.push_back(addin_folders_stamp(folders));
  fs::last_write_time(manifest, fs::last_write_time(manifest) + std::chrono::seconds(5));
  stamps.push_back(addin_folders_stamp(folders));
  write("g/B.bundle/PackageContents.xml", "<P/>");
  stamps.push_back(addin_folders_stamp(folders));
  write("g/B.bundle/PackageContents.xml", "<P></P>");
  stamps.push_back(addin_folders_stamp(folders));
  fs::rename(manifest, root_ / "f/b.addin");
  stamps.push_back(addin_folders_stamp(folders));
  fs::remove(root_ / "f/b.addin");
  stamps.push_back(addin_folders_stamp(folders));
  for (std::size_t i = 1; i < stamps.size(); ++i) EXPECT_NE(stamps[i], stamps[i - 1]) << i;
}

TEST(AddinIdentity, TheManifestAndTheClassMakeTheAddin) {
  const auto entry = [](const char* manifest, const char* cls, const char* name) {
    RevitAddin a;
    a.manifest = manifest;
    a.full_class_name = cls;
    a.name = name;
    return a;
  };
  const struct {
    RevitAddin other;
    bool same;
  } cases[] = {
      {entry("/a/t.addin", "T.C", "Tool"), true},
      {entry("/a//t.addin", "T.C", "Tool"), true},  // the same components
      {entry("/a/t.addin", "T.C", "Renamed"), true},
      {entry("/a/T.addin", "T.C", "Tool"), false},
      {entry("/a/t.addin", "t.c", "Tool"), false},
      {entry("/b/t.addin", "T.C", "Tool"), false},
      {entry("a/t.addin", "T.C", "Tool"), false},
  };
  const RevitAddin base = entry("/a/t.addin", "T.C", "Tool");
  for (const auto& c : cases) {
    EXPECT_EQ(path_and_name_eq(base, c.other), c.same)
        << c.other.manifest << " " << c.other.full_class_name;
    EXPECT_EQ(path_and_name_eq(c.other, base), c.same);
  }
}

TEST_F(AddinDiscovery, InstalledYearsAndTheDefaultFolders) {
  write("Revit 2025/Revit.exe", "MZ");
  write("Revit 2023/Revit.exe", "MZ");
  write("Revit 2024/Other.exe", "MZ");
  EXPECT_EQ(installed_revit_years(root_), (std::vector<std::uint32_t>{2025, 2023}));
  // Without Windows the defaults name the editor's own folder alone and
  // find no Revit.
  ::setenv("APPDATA", root_.c_str(), 1);
  const std::vector<AddinFolder> folders = list_addin_folders();
  ::unsetenv("APPDATA");
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].label, "DORVEK Addins");
  EXPECT_EQ(folders[0].path.filename(), "Addins");
  EXPECT_TRUE(installed_revit_years().empty());
}

}  // namespace
}  // namespace dorvek
