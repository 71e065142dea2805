#pragma once

// The linked-model registry keeps one compact JSON file per linked Revit
// model, "<id>.json" beside the registry's "registry.lock": the link's stable
// id, the linked file's path, the revision, the summary of the linked model
// as last read (content hash, history lineage, one signature per element),
// how each element changed at the last revision, each element's stable
// identity number and the next one to hand out.
//
// Nothing has a default: every required member must be there, optional ones
// are absent when missing or null (and must still be present in the array
// form). The three maps are objects keyed by element id in quoted signed
// decimal ("-5"), written in ascending order; a repeated id keeps the later
// value.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "src/json/document.hpp"

namespace dorvek::links {

struct Signature {
  std::string class_name;  // key "class"
  std::optional<std::pair<std::int64_t, std::int64_t>>
      birth;                            // m_originalElementId, m_creationDate
  std::optional<std::string> ifc_guid;  // 22 characters when present
  std::string content;                  // SHA-256, 64 lower-case hex digits

  friend bool operator==(const Signature&, const Signature&) = default;
};

struct Summary {
  std::string source_hash;             // SHA-256 of the linked file, lower-case hex
  std::optional<std::string> lineage;  // creation/detach/save-as GUIDs joined by "/"
  std::map<std::int64_t, Signature> elements;

  friend bool operator==(const Summary&, const Summary&) = default;
};

struct Record {
  std::string id;  // 64 hexadecimal digits, also the file's stem
  std::filesystem::path source;
  std::uint64_t revision = 0;
  Summary baseline;
  std::map<std::int64_t, LinkChangeKind> changes;  // only the elements that changed
  std::map<std::int64_t, std::uint64_t> identities;
  std::uint64_t next_identity = 0;

  friend bool operator==(const Record&, const Record&) = default;
};

constexpr auto json_record(json::Tag<Signature>) {
  using json::field;
  return json::record("Signature", field("class", &Signature::class_name),
                      field("birth", &Signature::birth), field("ifc_guid", &Signature::ifc_guid),
                      field("content", &Signature::content));
}

constexpr auto json_record(json::Tag<Summary>) {
  using json::field;
  return json::record("Summary", field("source_hash", &Summary::source_hash),
                      field("lineage", &Summary::lineage), field("elements", &Summary::elements));
}

constexpr auto json_record(json::Tag<Record>) {
  using json::field;
  return json::record("Record", field("id", &Record::id), field("source", &Record::source),
                      field("revision", &Record::revision), field("baseline", &Record::baseline),
                      field("changes", &Record::changes), field("identities", &Record::identities),
                      field("next_identity", &Record::next_identity));
}

// One registry file's text.
json::JsonResult<Record> parse_live_links_registry(std::string_view text);
// One registry file, open; read through an 8 KiB buffer and closed before
// this returns.
json::JsonResult<Record> parse_live_links_registry(json::DocumentFile file);

// The compact stored text; fails with "path contains invalid UTF-8
// characters" for a source path that is not UTF-8.
json::JsonResult<std::string> write_live_links_record(const Record& record);

// A registry file as the registry takes it: "<path>: <reader message>" when
// it does not read, "Invalid RVT link record: <path>" when its id is not 64
// hexadecimal digits equal to the file's stem.
std::expected<Record, std::string> accept_live_links_record(const std::filesystem::path& path,
                                                            std::string_view text);
// The same for the file at `path`, read by the registry; an I/O failure reads
// "<path>: <system message>".
std::expected<Record, std::string> accept_live_links_record(const std::filesystem::path& path);

// 64 characters 0-9, a-f, A-F.
bool is_link_id(std::string_view id);

}  // namespace dorvek::links
