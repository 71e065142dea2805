#pragma once

// The project's identity: the one "ProjectInfo" element of a project and the
// name, number and client among its text parameters. The editor model reads
// them when a model opens, new projects write them, and the migration
// compares them between two files.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "quelmar/base/error.hpp"
#include "quelmar/partitions/scan_outcome.hpp"

namespace quelmar {

class RvtFile;
class RecordCapture;
struct ClassTable;
struct LiveCopies;

// Built-in parameters of the three texts.
inline constexpr std::int64_t kProjectNameParam = -1006317;    // PROJECT_NAME
inline constexpr std::int64_t kProjectNumberParam = -1006316;  // PROJECT_NUMBER
inline constexpr std::int64_t kClientNameParam = -1006319;     // CLIENT_NAME

struct ProjectInfo {
  std::int64_t element_id = 0;
  std::optional<std::string> name;
  std::optional<std::string> number;
  std::optional<std::string> client;

  friend bool operator==(const ProjectInfo&, const ProjectInfo&) = default;
};

// Element ids as the element table lists them (`ElementIdSet::members`).
using ElementIdMembers = std::unordered_set<std::int64_t>;

// What the visitor looks for, borrowed from the caller.
struct ProjectInfoSearch {
  unsigned id_width = 4;
  std::uint16_t project_info_tag = 0;
  const ElementIdMembers& element_ids;  // the ids of the element table; empty accepts nothing
  const ClassTable& classes;
  // Older copies of elements stored in more than one partition are skipped:
  // `stream` is the one the records come from.
  const LiveCopies* copies = nullptr;
  std::string_view stream;
};

// Visitor over a run of tagged element records: the first "ProjectInfo"
// record of a listed id whose root names that id and belongs to the project
// ("m_famId" -1) is found, with the texts of its "m_pParamValueSetAString"
// parameter sets (a later entry of a parameter replaces an earlier one).
ScanOutcome<ProjectInfo> find_project_info(std::span<const std::uint8_t> records,
                                           const ProjectInfoSearch& search);

// The lookup over the partition streams in listing order with the file's
// class table, id width and element-id set. None when the class table has no
// "ProjectInfo" class or no stream holds an acceptable record; errors of the
// class table, the element table and the scans are passed on.
RvtResult<std::optional<ProjectInfo>> lookup_project_info(const RvtFile& file,
                                                          const RecordCapture* capture = nullptr);

// The same lookup with the class table and element ids given.
RvtResult<std::optional<ProjectInfo>> lookup_project_info_with(
    const RvtFile& file, const ClassTable& classes, const ElementIdMembers& element_ids,
    const RecordCapture* capture = nullptr);

}  // namespace quelmar
