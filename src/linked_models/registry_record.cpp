/*
 * Reads, writes and accepts the stored JSON of one linked model. Parsing follows the field lists
 * in the header and checks only the shape, so an id of "x" parses. Both accept functions, for text
 * in hand and for a file on disk, end in one check that ties the id to the file's name.
 */
#include "src/linked_models/registry_record.hpp"

#include <algorithm>

namespace dorvek::links {

json::JsonResult<Record> parse_live_links_registry(std::string_view text) {
  return json::parse<Record>(text);
}

json::JsonResult<Record> parse_live_links_registry(json::DocumentFile file) {
  return json::parse_file<Record>(std::move(file), json::FileReading::Buffered);
}

json::JsonResult<std::string> write_live_links_record(const Record& record) {
  return json::to_json(record, json::JsonLayout::Compact);
}

bool is_link_id(std::string_view id) {
  // The length test is needed even for an empty id, which all_of alone would accept.
  return id.size() == 64 && std::ranges::all_of(id, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

namespace {

std::expected<Record, std::string> accept_read_record(const std::filesystem::path& path,
                                                      json::JsonResult<Record> record) {
  if (!record) return std::unexpected(path.string() + ": " + record.error().display());
  // The comparison is exact, so an upper-case id in a file named in lower case is refused; the
  // extension is not looked at.
  if (!is_link_id(record->id) || record->id != path.stem().string()) {
    return std::unexpected("Invalid RVT link record: " + path.string());
  }
  return std::move(*record);
}

}  // namespace

std::expected<Record, std::string> accept_live_links_record(const std::filesystem::path& path,
                                                            std::string_view text) {
  return accept_read_record(path, parse_live_links_registry(text));
}

std::expected<Record, std::string> accept_live_links_record(const std::filesystem::path& path) {
  auto file = json::DocumentFile::open(path);
  if (!file) return std::unexpected(path.string() + ": " + file.error().display());
  return accept_read_record(path, parse_live_links_registry(std::move(*file)));
}

}  // namespace dorvek::links
