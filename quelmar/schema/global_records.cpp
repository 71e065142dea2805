#include "quelmar/schema/global_records.hpp"

#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "quelmar/container/compression.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

bool is_id_type(const std::optional<SchemaType>& type) {
  return type && (std::holds_alternative<SchemaElementRef>(*type) ||
                  std::holds_alternative<SchemaClassRef>(*type));
}

std::uint64_t count_values(const WalkerValue& v) {
  std::uint64_t n = 1;
  if (const auto* list = std::get_if<WalkerList>(&v.value)) {
    for (const WalkerValue& item : list->items) n += count_values(item);
  }
  return n;
}

}  // namespace

std::optional<std::size_t> find_id_field(const SchemaClass& c) {
  for (const char* name : {"m_id", "m_id64", "m_handle", "m_elementId"}) {
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      if (c.fields[i].name == name && is_id_type(c.fields[i].type)) return i;
    }
  }
  for (std::size_t i = 0; i < c.fields.size(); ++i) {
    if (c.fields[i].type && std::holds_alternative<SchemaElementRef>(*c.fields[i].type)) return i;
  }
  return std::nullopt;
}

GlobalScan walk_global_objects(const RvtFile& file, const WalkerLimits& limits,
                               GlobalScoreRange scores) {
  GlobalScan scan;
  auto fail_with = [&](std::string_view what, const RvtError& error) {
    scan.diagnostics.push_back(fmt::format("{}: {}", what, error.display()));
    return std::move(scan);
  };

  // The formats schema comes from the inflate the class table is read
  // from; the stream as stored goes at once: the scan runs beside the walk
  // over the partitions, so what it holds adds to the open's peak. Only its
  // classes a candidate can be of are read.
  const auto shared_schema = scanned_formats_schema(file);
  if (!shared_schema) {
    const RvtErrorKind kind = shared_schema.error().kind();
    const bool inflating =
        kind == RvtErrorKind::DecompressionFailed || kind == RvtErrorKind::DecompressionLimit;
    return fail_with(
        inflating ? "Unable to inflate Formats/Latest" : "Unable to read Formats/Latest",
        shared_schema.error());
  }
  const FormatsSchema& schema = **shared_schema;

  std::vector<std::uint8_t> data;
  {
    const auto global = file.read_stream_payload("Global/Latest", file.limits().max_stream_bytes);
    if (!global) return fail_with("Unable to read Global/Latest", global.error());
    auto inflated_global =
        inflate_first_gzip_member(*global, member_room_per_byte("Global/Latest"));
    if (!inflated_global)
      return fail_with("Unable to inflate Global/Latest", inflated_global.error());
    data = std::move(inflated_global->bytes);
  }

  const auto by_name = index_schema_classes(schema.classes);
  const WalkResult walk = walk_schema_candidates(schema, data, scores.min, limits);
  if (walk.stopped_by != WalkLimit::None) {
    scan.diagnostics.push_back(
        fmt::format("{}: {}", walk_limit_code(walk.stopped_by), walk_limit_text(walk.stopped_by)));
  }

  std::unordered_set<std::uint32_t> taken_ids;
  std::unordered_set<std::uint64_t> offsets_without_id;
  std::uint64_t values = 0;
  for (const WalkCandidate& candidate : walk.candidates) {
    if (candidate.score > scores.max || by_name.empty()) continue;
    const auto found = by_name.find(candidate.class_name);
    if (found == by_name.end()) continue;
    const SchemaClass& c = *found->second;
    SchemaRecord decoded = decode_schema_record(data, candidate.offset, c, limits);
    for (const auto& [name, value] : decoded.fields) values += count_values(value);
    if (values > kMaxGlobalScanValues) {
      if (scan.diagnostics.empty())
        scan.diagnostics.push_back(
            fmt::format("walker-max-decoded-values: walker record decode stopped at {} values",
                        kMaxGlobalScanValues));
      break;
    }

    GlobalRecord record;
    record.class_name = std::move(decoded.class_name);
    record.offset = decoded.start;
    record.end_offset = decoded.end;
    record.score = candidate.score;
    if (const auto index = find_id_field(c); index && *index < decoded.fields.size()) {
      if (const auto* id = std::get_if<WalkerId>(&decoded.fields[*index].second.value)) {
        const auto word = static_cast<std::uint32_t>(id->value >> 32);
        if (word != 0) record.element_id = word;
      }
    }
    record.fields = std::move(decoded.fields);
    if (record.element_id) {
      if (!taken_ids.insert(*record.element_id).second) continue;
    } else if (!offsets_without_id.insert(record.offset).second) {
      continue;
    }
    scan.records.push_back(std::move(record));
  }
  return scan;
}

}  // namespace quelmar
