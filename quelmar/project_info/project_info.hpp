#pragma once

// The project's identity: the one "ProjectInfo" element of a project and the
// name, number and client among its text parameters. The editor model reads
// them when a model opens, new projects write them, and the migration
// compares them between two files.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "quelmar/access/param_value.hpp"
#include "quelmar/base/error.hpp"
#include "quelmar/base/sorted_id_set.hpp"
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

// The value-set fields of a record root, one per kind of value.
inline constexpr std::string_view kTextValueSetField = "m_pParamValueSetAString";
inline constexpr std::string_view kIntValueSetField = "m_pParamValueSetInt";
inline constexpr std::string_view kDoubleValueSetField = "m_pParamValueSetDouble";

// How the record stores one kind of value: the root may lack the field,
// hold it empty (no set yet), point at one set, or hold something else
// (such as a list of sets), which the parameter-set writer does not write.
enum class ValueSetState : std::uint8_t { NoField, Empty, Present, Other };

struct ProjectInfo {
  std::int64_t element_id = 0;
  std::optional<std::string> name;
  std::optional<std::string> number;
  std::optional<std::string> client;
  // Every value of the root's text, integer and number sets by parameter id
  // (a later entry replaces an earlier one): what an edit of any of the
  // element's parameters reads back as.
  std::map<std::int64_t, ParamValue> parameters{};
  ValueSetState text_set = ValueSetState::NoField;
  ValueSetState int_set = ValueSetState::NoField;
  ValueSetState double_set = ValueSetState::NoField;
  // The whole record decodes to its end: only such a record can take a new
  // value set, for which it is written again whole.
  bool decodes_whole = false;
  // Decoding stopped at extensible storage after every object the root owns
  // itself: a new set, taking no archive index, goes in beside the root's
  // other objects and every stored byte after the stop stays as it was.
  bool takes_set_before_storage = false;

  // The project's identity: the three texts of the element. The other
  // fields are read from the same record and follow from it.
  friend bool operator==(const ProjectInfo& a, const ProjectInfo& b) {
    return a.element_id == b.element_id && a.name == b.name && a.number == b.number &&
           a.client == b.client;
  }
};

// Whether the parameter-set writer can write `value` into the project
// information `info`: the set of the value's kind is there, or it is
// missing and the record can take a new one. It cannot when the root has no
// field for such a set or holds it in another form than one pointer, or
// when the record holds data past what decodes (such as extensible storage),
// since a new set means writing the whole record again.
enum class ProjectParameterWrite : std::uint8_t {
  Writable,
  NoSetField,
  UnknownSetLayout,
  CannotAddSet
};
ProjectParameterWrite project_parameter_write(const ProjectInfo& info, const ParamValue& value);

// Element ids as the element table lists them (`ElementIdSet::members`).
using ElementIdMembers = SortedIdSet;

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
