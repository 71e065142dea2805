#pragma once

// Writing the project's name, number and client into a project file: one
// edit of the ProjectInfo element's text parameter set per given text,
// committed through the write-back engine. The new bytes are read back
// before they are handed out: an edit that does not read back as written is
// a failure, never a success.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/base/refusable.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace quelmar {

// Sets text parameter `param_id` in the ProjectInfo record of `element_id`.
// With one "m_pParamValueSetAString" set or none, the parameter-set writer
// finds or creates the set and the entry; with several, the last set that
// lists the parameter is written (readers let a later set win), else the
// first. Changed: [the set's position]. Refusals: "missing element root",
// "not the project's ProjectInfo element", and those of the parameter-set
// writer.
NumbersOrRefusal project_text_parameter_edit(const ClassTable& table, std::int64_t element_id,
                                             std::int64_t param_id, const std::string& text,
                                             DecodedRecord& record);

// The edit of the element record labelled "element {id} parameter {param} = Text(\"...\")".
RecordEdit project_text_parameter_record_edit(std::int64_t element_id, std::int64_t param_id,
                                              std::string text);

// The bytes are taken over. None of the three given: the bytes come back
// unchanged with an empty report, without opening the file. No ProjectInfo:
// MalformedData "no project-owned ProjectInfo element was found". A label the
// commit rejected, or new bytes whose project information differs from what
// was asked: MalformedData, and no bytes.
RvtResult<CommitReport> set_project_information(std::vector<std::uint8_t> bytes,
                                                const std::optional<std::string>& name,
                                                const std::optional<std::string>& number,
                                                const std::optional<std::string>& client);

}  // namespace quelmar
