#pragma once

// Records of "Global/Latest": located by the schema walker with the
// tolerant formats schema and decoded field by field. By default the
// low-confidence ones (scores up to 79), which a report lists beside what
// is converted properly; the building-model conversion asks for the
// confident ones (80 and more), which become its global-stream elements.
// Nothing here fails: a problem becomes a diagnostic and no records.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/schema/formats_schema.hpp"
#include "quelmar/schema/schema_walker.hpp"

namespace quelmar {

class RvtFile;

struct GlobalRecord {
  std::string class_name;
  std::vector<std::pair<std::string, WalkerValue>> fields;  // in schema order
  std::optional<std::uint32_t> element_id;
  std::uint64_t offset = 0;      // where the class's fields begin
  std::uint64_t end_offset = 0;  // where decoding stopped
  std::int64_t score = 0;
};

struct GlobalScan {
  std::vector<GlobalRecord> records;
  std::vector<std::string> diagnostics;  // at most one
};

// Decoded values kept over one scan. Candidates overlap, so without a cap a
// hostile stream could make every one of them decode a megabyte-long list.
inline constexpr std::uint64_t kMaxGlobalScanValues = 4'000'000;

// The walker scores a scan keeps, both ends included: the walker itself
// drops candidates below `min`, and those above `max` are not decoded.
struct GlobalScoreRange {
  std::int64_t min = 0;
  std::int64_t max = 79;
};

GlobalScan walk_global_objects(const RvtFile& file, const WalkerLimits& limits,
                               GlobalScoreRange scores = {});

// The most room the member of "Global/Latest" is inflated whole in, for a
// file of `file_bytes`: a member whose room (its kind's room per byte times
// its bytes behind the header) is over it is walked as it inflates.
std::uint64_t whole_global_budget(std::uint64_t file_bytes);

// The field that carries a record's element id: "m_id", "m_id64",
// "m_handle", "m_elementId" (with an id-like type), else the first ElementRef.
std::optional<std::size_t> find_id_field(const SchemaClass& schema_class);

}  // namespace quelmar
