/*
 * Finds Revit add-ins by walking a list of folders for .addin manifests and .bundle folders and
 * parsing their XML with expat. Manifests and bundle descriptions go through one parsing routine,
 * each with its own reader struct that collects what the handlers see. A scan takes the folders in
 * order, keeps the first of equal add-ins and sorts what is left; a file that fails is recorded as
 * an error and the scan goes on. The folder stamp visits the same entries but hashes names, sizes
 * and times without parsing anything.
 */
#include "src/plugins/addin_discovery.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <system_error>
#include <utility>

#include <expat.h>

#include "quelmar/base/file_bytes.hpp"
#include "src/i18n/app_data_dir.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/plugins/host_programs.hpp"
#include "src/plugins/manifest_text.hpp"

namespace dorvek {

namespace fs = std::filesystem;

namespace {

// Newest first, and the order matters: folders are listed in it, so of equal add-ins under one
// root the newest year's is kept, and installed years are reported in it.
constexpr std::array<std::uint32_t, 10> kReleaseYears = {2027, 2026, 2025, 2024, 2023,
                                                         2022, 2021, 2020, 2019, 2018};
// A real manifest is a few kilobytes; anything far larger is not one and is
// refused before it is read.
constexpr std::uint64_t kMaxManifestBytes = 1u << 20;
// The year given to a bundle module whose path names none.
constexpr std::uint32_t kBundleDefaultYear = 2024;

// Changes A to Z alone and passes all other bytes through, so UTF-8 text stays intact and the
// result does not depend on the locale.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool iequals(std::string_view a, std::string_view b) { return ascii_lower(a) == ascii_lower(b); }

std::string file_name_text(const fs::path& path) {
  return to_valid_utf8_lossy(path.filename().string());
}

// Environment text, absent when unset, empty or not valid Unicode.
std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::expected<std::string, std::string> read_small_file(const fs::path& path) {
  auto bytes = quelmar::read_file_on_demand(path.string(), kMaxManifestBytes);
  if (!bytes) return std::unexpected(bytes.error().text());
  auto copy = bytes->copy();
  if (!copy) return std::unexpected(copy.error().text());
  return std::string(copy->begin(), copy->end());
}

// The AddIn elements of a manifest, read by expat: the direct child elements
// of each AddIn (names compared without ASCII case) and its Type attribute.
// Comments and CDATA are the parser's, so a commented-out add-in stays out.
struct ManifestReader {
  // One AddIn element with its child elements in document order, empty and repeated ones included.
  struct Element {
    bool is_application = false;
    std::vector<std::pair<std::string, std::string>> children;  // lowercased name, text
    // The first child of that name with some text; an empty element is as
    // good as none.
    std::optional<std::string> child(std::string_view lower_name) const {
      // Stored names are already lowercased by on_end, so the name asked for must be lowercase
      // too.
      for (const auto& [name, value] : children)
        if (name == lower_name && !value.empty()) return value;
      return std::nullopt;
    }
  };
  std::vector<Element> elements;
  // Counts open elements; on_start raises it first, so the root element is at depth 1.
  int depth = 0;
  int addin_depth = -1;  // depth of the open AddIn element, -1 outside one
  bool in_child = false;
  // Text of the open child, gathered piece by piece because expat may deliver one run of text in
  // several calls.
  std::string text;
  std::string doctype_refused;

  static void on_start(void* self, const XML_Char* name, const XML_Char** attributes) {
    auto& r = *static_cast<ManifestReader*>(self);
    ++r.depth;
    // While an AddIn is open, another one inside it starts no new entry; as a direct child it is
    // recorded like any other child.
    if (r.addin_depth < 0 && iequals(name, "addin")) {
      r.addin_depth = r.depth;
      Element element;
      // Expat passes attributes as name and value pairs ended by a null name. Without a Type
      // attribute the element stays a non-application.
      for (const XML_Char** a = attributes; a[0]; a += 2)
        if (iequals(a[0], "type")) element.is_application = iequals(a[1], "application");
      r.elements.push_back(std::move(element));
    } else if (r.addin_depth >= 0 && r.depth == r.addin_depth + 1) {
      r.in_child = true;
      r.text.clear();
    }
  }
  static void on_end(void* self, const XML_Char* name) {
    auto& r = *static_cast<ManifestReader*>(self);
    // Elements nested deeper than a direct child fail the depth test, so they get no entry of
    // their own. Their text still joins the child's: <Name>a<b>c</b></Name> is stored as "ac".
    if (r.in_child && r.depth == r.addin_depth + 1) {
      r.elements.back().children.emplace_back(ascii_lower(name),
                                              std::string(trim_unicode_whitespace(r.text)));
      r.in_child = false;
    }
    // The depth still counts the closing element here, so it may be lowered only after this
    // comparison.
    if (r.depth == r.addin_depth) r.addin_depth = -1;
    --r.depth;
  }
  static void on_text(void* self, const XML_Char* s, int length) {
    auto& r = *static_cast<ManifestReader*>(self);
    if (r.in_child) r.text.append(s, static_cast<std::size_t>(length));
  }
  // A manifest has no use for a document type; refusing it keeps entity
  // expansion tricks out entirely.
  static void on_doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto& r = *static_cast<ManifestReader*>(self);
    r.doctype_refused = "a manifest may not declare a document type";
  }
};

struct ParserDeleter {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

// Manifests are written on Windows and use either separator; both become
// this system's own.
fs::path resolve_assembly(std::string_view text, const fs::path& base) {
  // With the base /m, "bin\Tool.dll" becomes /m/bin/Tool.dll on a system with forward slashes.
  std::string spelled(text);
  std::ranges::replace(spelled, '\\', '/');
  fs::path assembly(spelled);
  assembly.make_preferred();
  if (assembly.is_absolute()) return assembly;
  return base / assembly;
}

bool is_existing_file(const fs::path& path) {
  // The error_code overload does not throw on a file system error, so a path that cannot be
  // examined counts as not existing.
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// An unsigned decimal (optional "+", digits only, fitting 32 bits) from 2012
// to 2030: the Revit release a bundle module's folder names.
std::optional<std::uint32_t> release_year_of(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  // from_chars would accept the leading digits of "2024x", so the whole piece is checked first.
  if (piece.empty() || !std::ranges::all_of(piece, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (error != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
  if (value < 2012 || value > 2030) return std::nullopt;
  return value;
}

// Takes the first path piece that is a year: "Contents\2025\Tool.addin" is tried as "Contents",
// then "2025", and gives 2025.
std::uint32_t module_year(std::string_view module) {
  std::size_t start = 0;
  while (start <= module.size()) {
    // With no separator left, find_first_of returns npos, which min turns into the end of the
    // text; start then moves past the end and the loop stops.
    const std::size_t end = std::min(module.find_first_of("\\/", start), module.size());
    if (auto year = release_year_of(module.substr(start, end - start))) return *year;
    start = end + 1;
  }
  return kBundleDefaultYear;
}

// The ModuleName attributes of a PackageContents.xml, in file order.
struct PackageReader {
  std::vector<std::string> modules;
  std::string doctype_refused;
  static void on_start(void* self, const XML_Char* name, const XML_Char** attributes) {
    auto& r = *static_cast<PackageReader*>(self);
    // The depth is not looked at: a ComponentEntry counts wherever it stands in the document.
    if (!iequals(name, "componententry")) return;
    for (const XML_Char** a = attributes; a[0]; a += 2)
      if (iequals(a[0], "modulename")) r.modules.emplace_back(a[1]);
  }
  static void on_doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<PackageReader*>(self)->doctype_refused =
        "a package description may not declare a document type";
  }
};

// Expat knows only a few encodings by name; a manifest that declares a
// single-byte code page is read through that page's table so that its names
// come out right.
int XMLCALL on_unknown_encoding(void* table, const XML_Char*, XML_Encoding* info) {
  // Expat calls this while parsing and the table is copied then, so the caller's array must live
  // until XML_Parse has returned.
  const auto& map = *static_cast<const std::array<int, 256>*>(table);
  std::ranges::copy(map, info->map);
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

// The parsing shared by manifests and bundle packages. Reader must have a doctype_refused string
// and a static on_doctype; on_end and on_text may be null. Returns the refusal or expat's message
// on failure, and the reader may then hold elements from before the error.
template <typename Reader>
std::expected<void, std::string> parse_with_expat(std::string_view bytes, Reader& reader,
                                                  XML_StartElementHandler on_start,
                                                  XML_EndElementHandler on_end,
                                                  XML_CharacterDataHandler on_text) {
  // Callers can hand in bytes that did not come through read_small_file, so the size is checked
  // here as well; it also keeps the cast to int below within range.
  if (bytes.size() > kMaxManifestBytes)
    return std::unexpected("file is too large to be a manifest");
  // A byte-order mark decides before any declaration; a declared
  // single-byte page is read through its table; all else is taken as UTF-8,
  // leniently, so a manifest saved in an undeclared ANSI page still lists
  // its add-ins, with U+FFFD where its bytes are not UTF-8.
  const bool has_mark = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") ||
                        bytes.starts_with("\xEF\xBB\xBF");
  std::optional<std::array<int, 256>> code_page;
  if (!has_mark)
    if (const auto declared = declared_xml_encoding(bytes))
      code_page = single_byte_code_page(*declared);
  // Declared outside the block because `bytes` becomes a view into it and is used until the end of
  // the parse.
  std::string decoded;
  if (!code_page) {
    decoded = decode_text_bytes(bytes);
    bytes = decoded;
  }
  // Naming UTF-8 overrides the encoding the document declares, which no longer fits once the text
  // has been decoded. With a code page the bytes are passed on as they were, so expat has to read
  // the declaration itself and ask the handler for a name it does not know.
  std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(
      XML_ParserCreate(code_page ? nullptr : "UTF-8"));
  if (!parser) return std::unexpected("out of memory");
  if (code_page) XML_SetUnknownEncodingHandler(parser.get(), &on_unknown_encoding, &*code_page);
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(parser.get(), on_start, on_end);
  if (on_text) XML_SetCharacterDataHandler(parser.get(), on_text);
  XML_SetStartDoctypeDeclHandler(parser.get(), &Reader::on_doctype);
  // The whole document goes in as one final piece, so a file that ends in the middle of an element
  // is an error.
  const bool parsed = XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()),
                                XML_TRUE) == XML_STATUS_OK;
  // Looked at before the parse result, so a refused document type is the reason reported even if
  // the XML is broken too.
  if (!reader.doctype_refused.empty()) return std::unexpected(reader.doctype_refused);
  if (!parsed)
    return std::unexpected("XML error at line " +
                           std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                           XML_ErrorString(XML_GetErrorCode(parser.get())));
  return {};
}

// Calls `visit` with each entry of the folders, in folder and listing order,
// whose name ends with ".addin" or ".bundle" in any ASCII case, and that
// lowercased name. A folder that cannot be listed, and the rest of a listing
// that fails, are skipped.
template <typename Visit>
void for_each_addin_entry(std::span<const AddinFolder> folders, Visit&& visit) {
  for (const AddinFolder& folder : folders) {
    std::error_code error;
    fs::directory_iterator it(folder.path, error);
    if (error) continue;
    for (; it != fs::directory_iterator(); it.increment(error)) {
      if (error) break;
      // The name is lowercased once here and handed to the visitor, whose own suffix tests rely on
      // that.
      const std::string lower = ascii_lower(file_name_text(it->path()));
      if (lower.ends_with(".addin") || lower.ends_with(".bundle")) visit(folder, *it, lower);
    }
  }
}

// Folds one value into the stamp. The multiplication after the xor makes the order count: the same
// values mixed in another order give, in general, another stamp.
void mix(std::uint64_t& stamp, std::uint64_t value) {
  stamp ^= value;
  stamp *= 1099511628211ull;
}

}  // namespace

// The class name must match exactly, case included. The native spellings are compared first as the
// cheap test; path equality then goes element by element, so "a//b" equals "a/b".
bool path_and_name_eq(const RevitAddin& a, const RevitAddin& b) {
  if (a.full_class_name != b.full_class_name) return false;
  return a.manifest.native() == b.manifest.native() || a.manifest == b.manifest;
}

// The array has static storage, so the span stays valid for the whole run.
std::span<const std::uint32_t> revit_release_years() { return kReleaseYears; }

// The order is part of the result: the scan keeps the first of equal add-ins, so the program's own
// folder comes before the per-user folders and those before the machine-wide ones. The folders are
// not checked for existence here; the walk skips those it cannot list.
std::vector<AddinFolder> list_addin_folders() {
  std::vector<AddinFolder> folders;
  folders.push_back({"DORVEK Addins", std::nullopt, app_data_dir() / "Addins"});
  // Autodesk's folders exist only on Windows; elsewhere their Windows
  // spellings would name files of this system.
  if (!windows_interfaces_available()) return folders;
  // Adds one folder per release year and then the bundle folder under the root a variable names;
  // if the variable gives no usable text, the whole group is left out.
  const auto autodesk_rows = [&](const char* variable, std::string_view label) {
    const std::optional<std::string> root = environment_text(variable);
    if (!root) return;
    const fs::path autodesk = fs::path(*root) / "Autodesk";
    for (const std::uint32_t year : kReleaseYears)
      folders.push_back({std::string(label) + " " + std::to_string(year), year,
                         autodesk / "Revit" / "Addins" / std::to_string(year)});
    folders.push_back(
        {std::string(label) + " Bundles", std::nullopt, autodesk / "ApplicationPlugins"});
  };
  autodesk_rows("APPDATA", "AppData");
  autodesk_rows("PROGRAMDATA", "ProgramData");
  if (const auto program_files = environment_text("ProgramFiles"))
    folders.push_back({"ProgramFiles 2027", 2027,
                       fs::path(*program_files) / "Autodesk" / "Revit" / "Addins" / "2027"});
  return folders;
}

// Works on bytes already in memory. The manifest path is not opened; it gives the folder for
// relative assemblies, the fallback name and the origin stored with each add-in.
std::expected<std::vector<RevitAddin>, std::string> parse_addin_xml(
    std::string_view bytes, const fs::path& manifest, std::string_view source,
    std::optional<std::uint32_t> year) {
  ManifestReader reader;
  if (auto parsed = parse_with_expat(bytes, reader, &ManifestReader::on_start,
                                     &ManifestReader::on_end, &ManifestReader::on_text);
      !parsed)
    return std::unexpected(parsed.error());
  // A bare file name has an empty parent path, so the current folder stands in for it.
  const fs::path base = manifest.has_parent_path() ? manifest.parent_path() : fs::path(".");
  const std::string stem = to_valid_utf8_lossy(manifest.stem().string());
  std::vector<RevitAddin> addins;
  for (const ManifestReader::Element& element : reader.elements) {
    const auto assembly = element.child("assembly");
    const auto class_name = element.child("fullclassname");
    // An entry without an assembly or a class name is dropped without an error, and the manifest's
    // other entries are still returned.
    if (!assembly || !class_name) continue;
    const auto value = [&](std::string_view name) { return element.child(name); };
    RevitAddin addin;
    addin.is_application = element.is_application;
    addin.assembly = resolve_assembly(*assembly, base);
    // An add-in whose assembly is missing is still listed; the flag tells it apart.
    addin.assembly_exists = is_existing_file(addin.assembly);
    addin.full_class_name = *class_name;
    // Falls back from Name to Text, then to the manifest's file name without its extension, then
    // to the class name. An entry in Tools.addin with neither Name nor Text is called "Tools".
    addin.name = value("name").value_or(value("text").value_or(stem.empty() ? *class_name : stem));
    // Reads addin.name, so it has to follow the line that sets it.
    addin.text = value("text").value_or(addin.name);
    addin.description = value("description").value_or("");
    // AddInId is preferred; ClientId is used if that is missing or empty.
    addin.addin_id = value("addinid").value_or(value("clientid").value_or(""));
    addin.vendor_id = value("vendorid").value_or("");
    addin.source = std::string(source);
    addin.manifest = manifest;
    addin.year = year;
    addins.push_back(std::move(addin));
  }
  return addins;
}

std::expected<std::vector<RevitAddin>, std::string> parse_addin_manifest(
    const fs::path& manifest, std::string_view source, std::optional<std::uint32_t> year) {
  auto bytes = read_small_file(manifest);
  if (!bytes) return std::unexpected(bytes.error());
  return parse_addin_xml(*bytes, manifest, source, year);
}

// Returns the add-ins of a single manifest, the one with the highest year among those the package
// lists and that exist on disk. A failure goes into `errors` under the file that caused it; a
// package without such a manifest gives an empty list and no error.
std::vector<RevitAddin> parse_bundle_package(const fs::path& bundle, std::string_view source,
                                             std::vector<AddinFileError>& errors) {
  const fs::path contents = bundle / "PackageContents.xml";
  auto bytes = read_small_file(contents);
  if (!bytes) {
    errors.push_back({contents, bytes.error()});
    return {};
  }
  PackageReader reader;
  if (auto parsed = parse_with_expat(*bytes, reader, &PackageReader::on_start, nullptr, nullptr);
      !parsed) {
    errors.push_back({contents, parsed.error()});
    return {};
  }
  std::optional<std::pair<std::uint32_t, fs::path>> newest;
  for (std::string_view module : reader.modules) {
    while (module.starts_with("./")) module.remove_prefix(2);
    while (module.starts_with(".\\")) module.remove_prefix(2);
    // A package can list other modules than manifests; they are passed over.
    if (module.empty() || !ascii_lower(module).ends_with(".addin")) continue;
    const fs::path path = resolve_assembly(module, bundle);
    // Checked before the years are compared, so a newer manifest that is missing does not displace
    // an older one that is there.
    if (!is_existing_file(path)) continue;
    const std::uint32_t year = module_year(module);
    // The strict comparison keeps the first listed of equal years. A module without a year counts
    // as 2024: it wins over one from 2023 and loses to one from 2025.
    if (!newest || year > newest->first) newest.emplace(year, path);
  }
  if (!newest) return {};
  auto addins = parse_addin_manifest(newest->second, source, newest->first);
  if (!addins) {
    errors.push_back({newest->second, addins.error()});
    return {};
  }
  return std::move(*addins);
}

AddinScan scan_revit_addins(std::span<const AddinFolder> folders) {
  AddinScan scan;
  // Lowercased assembly path and class name of the add-ins already taken.
  std::set<std::pair<std::string, std::string>> seen;
  for_each_addin_entry(folders, [&](const AddinFolder& folder, const fs::directory_entry& entry,
                                    std::string_view lower) {
    const fs::path& path = entry.path();
    std::vector<RevitAddin> found;
    std::error_code kind_error;
    // Name and kind must both fit: a folder called x.addin or a plain file called x.bundle is
    // ignored.
    if (lower.ends_with(".addin") && fs::is_regular_file(path, kind_error)) {
      auto addins = parse_addin_manifest(path, folder.label, folder.year);
      if (!addins)
        scan.errors.push_back({path, addins.error()});
      else
        found = std::move(*addins);
    } else if (lower.ends_with(".bundle") && fs::is_directory(path, kind_error)) {
      found = parse_bundle_package(path, folder.label, scan.errors);
    }
    for (RevitAddin& addin : found) {
      // The first entry in folder order wins, whatever its year.
      auto key =
          std::pair(ascii_lower(addin.assembly.string()), ascii_lower(addin.full_class_name));
      // Two classes from one assembly are both kept, as the class name is part of the key. The key
      // holds its own copies of the text, so the add-in can be moved afterwards.
      if (seen.insert(std::move(key)).second) scan.addins.push_back(std::move(addin));
    }
  });
  // Add-ins with a year come first, newest year first, then those without; within a year they go
  // by name regardless of case. The sort is stable, so equal names stay in folder order.
  std::ranges::stable_sort(scan.addins, [](const RevitAddin& a, const RevitAddin& b) {
    if (a.year.has_value() != b.year.has_value()) return a.year.has_value();
    // Past the line above, either both have a year or neither has. Two empty years compare equal,
    // so the dereference is reached only when both hold a value.
    if (a.year != b.year) return *a.year > *b.year;
    return to_lower_unicode(a.name) < to_lower_unicode(b.name);
  });
  return scan;
}

AddinScan scan_revit_addins() { return scan_revit_addins(list_addin_folders()); }

// Hashes each matching entry's lowercased name, size and write time in the order the folders list
// them, so comparing two stamps costs no parsing. Folders without matching entries add nothing.
std::uint64_t addin_folders_stamp(std::span<const AddinFolder> folders) {
  std::uint64_t stamp = 14695981039346656037ull;
  for_each_addin_entry(
      folders, [&](const AddinFolder&, const fs::directory_entry& entry, std::string_view lower) {
        const bool bundle = lower.ends_with(".bundle");
        for (const char c : lower) mix(stamp, static_cast<unsigned char>(c));
        std::error_code size_error;
        const bool is_folder = entry.is_directory(size_error);
        const std::uintmax_t size = is_folder ? 0 : entry.file_size(size_error);
        // An entry whose size cannot be read counts as 0, like a folder.
        mix(stamp, size_error ? 0 : static_cast<std::uint64_t>(size));
        std::error_code time_error;
        const auto written = entry.last_write_time(time_error);
        if (!time_error) {
          // The file clock's epoch differs between platforms, so the time is converted to system
          // time and cut to whole seconds; times before 1970 are left out.
          const auto seconds = std::chrono::floor<std::chrono::seconds>(
              std::chrono::file_clock::to_sys(written).time_since_epoch());
          if (seconds.count() >= 0) mix(stamp, static_cast<std::uint64_t>(seconds.count()));
        }
        // Rewriting a file inside a folder need not change the folder's own write time, so the
        // size of the bundle's description is mixed in too.
        if (bundle) {
          std::error_code contents_error;
          const auto contents_size =
              fs::file_size(entry.path() / "PackageContents.xml", contents_error);
          if (!contents_error) mix(stamp, static_cast<std::uint64_t>(contents_size));
        }
      });
  return stamp;
}

std::uint64_t addin_folders_stamp() { return addin_folders_stamp(list_addin_folders()); }

// A release counts as installed if its "Revit <year>" folder under the given root holds Revit.exe.
// Years that are not in kReleaseYears are not looked for.
std::vector<std::uint32_t> installed_revit_years(const fs::path& autodesk_root) {
  std::vector<std::uint32_t> years;
  for (const std::uint32_t year : kReleaseYears)
    if (is_existing_file(autodesk_root / ("Revit " + std::to_string(year)) / "Revit.exe"))
      years.push_back(year);
  return years;
}

// The same check without a given root: autodesk_revit_file is asked for each year's executable.
std::vector<std::uint32_t> installed_revit_years() {
  std::vector<std::uint32_t> years;
  for (const std::uint32_t year : kReleaseYears)
    if (autodesk_revit_file(year, "Revit.exe")) years.push_back(year);
  return years;
}

}  // namespace dorvek
