/*
 * Builds the record of an opened model, keeps the caller's list ordered and short, and carries it
 * to and from JSON. A record goes to the front of the vector, and the whole list is then saved as
 * one text under the data folder. One field table describes the record for both writing and
 * reading. Nothing is kept here between calls; the list belongs to the caller.
 */
#include "src/files/recent_files.hpp"

#include <algorithm>

#include "src/files/store_file.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/json/document.hpp"

namespace dorvek {

// Fields are written in this order, so moving one changes the stored text.
constexpr auto json_record(json::Tag<RecentFile>) {
  using json::field;
  return json::record("RecentFile",                                    //
                      field("path", &RecentFile::path),                //
                      field("name", &RecentFile::name),                //
                      field("kind", &RecentFile::kind),                //
                      field("rvt_version", &RecentFile::rvt_version),  //
                      field("elements", &RecentFile::elements).with_codec<json::UsizeCodec>(),
                      field("levels", &RecentFile::levels).with_codec<json::UsizeCodec>(),
                      field("opened_unix", &RecentFile::opened_unix));
}

RecentFileKind recent_file_kind_for(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // Folds A to Z without the locale: in .RFA, 'R' - 'A' + 'a' is 'r', giving .rfa; other bytes
  // stay as they are.
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return (ext == ".rfa" || ext == ".rft") ? RecentFileKind::Family : RecentFileKind::Model;
}

RecentFile make_recent_file(const std::filesystem::path& path, std::string_view document_name,
                            std::optional<std::uint32_t> rvt_version, std::uint64_t elements,
                            std::uint64_t levels, std::chrono::system_clock::time_point opened) {
  RecentFile record;
  record.path = path;
  std::string file_name = path.filename().string();
  // Shown on screen: a file name that is not UTF-8 shows with replacement characters.
  record.name = file_name.empty() ? std::string(document_name) : to_valid_utf8_lossy(file_name);
  record.kind = recent_file_kind_for(path);
  record.rvt_version = rvt_version;
  record.elements = elements;
  record.levels = levels;
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(opened.time_since_epoch()).count();
  // A negative count would wrap to a huge number in the unsigned field, so -5 is stored as 0.
  record.opened_unix = seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
  return record;
}

void remember_recent_file(std::vector<RecentFile>& list, RecentFile record) {
  // Erased before the insert, or the new record would match its own path and go too.
  std::erase_if(list, [&](const RecentFile& r) { return r.path == record.path; });
  list.insert(list.begin(), std::move(record));
  // A new path on a full list makes 25 records; the last one, the oldest, is cut.
  if (list.size() > kMaxRecentFiles) list.resize(kMaxRecentFiles);
}

json::JsonResult<std::string> write_recent_files_json(std::span<const RecentFile> list) {
  return json::to_json(std::vector<RecentFile>(list.begin(), list.end()),
                       json::JsonLayout::Indented);
}

json::JsonResult<std::vector<RecentFile>> parse_recent_files(std::string_view text) {
  return json::parse<std::vector<RecentFile>>(text);
}

StoreLoad<std::vector<RecentFile>> load_recent_files(const std::filesystem::path& data_dir) {
  return load_store_file<std::vector<RecentFile>>(data_dir / kRecentFilesName);
}

std::expected<std::size_t, std::string> save_recent_files(std::span<const RecentFile> list,
                                                          const std::filesystem::path& data_dir) {
  std::vector<RecentFile> storable;
  storable.reserve(list.size());
  for (const RecentFile& r : list) {
    // One such path would make to_json fail for the whole list, so the raw bytes are checked
    // first.
    if (is_valid_utf8(r.path.native())) storable.push_back(r);
  }
  auto text = json::to_json(storable, json::JsonLayout::Indented);
  if (!text) return std::unexpected(text.error().display());
  auto written = save_store_file<std::vector<RecentFile>>(data_dir / kRecentFilesName, *text);
  if (!written) return std::unexpected(written.error());
  return storable.size();
}

}  // namespace dorvek
