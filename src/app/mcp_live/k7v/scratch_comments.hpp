#pragma once

// Scratch tags in a wall's Comments, written straight into the project's
// element records. The native wall cut marks its host wall with a tag that
// the bridge can find the wall by, and afterwards puts back what every
// element it touched held before: the wall's previous text, or no Comments
// entry at all for the new opening. Nothing here changes the bytes it is
// given; every step works on a copy and hands out new bytes only whole.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/writeback/record_edit.hpp"

namespace dorvek {

inline constexpr std::int64_t kCommentsParameter = -1010106;

// The object holding an element's text parameters and its list of entries.
struct TextParameterSet {
  std::uint64_t position = 0;
  quelmar::av::List* entries = nullptr;
};

// None when the element's root points to no text-parameter object.
std::expected<std::optional<TextParameterSet>, std::string> text_parameter_set(
    quelmar::DecodedRecord& record);

struct TaggedProject {
  std::vector<std::uint8_t> bytes;
  // What the wall's Comments held; none when it had no entry.
  std::optional<std::string> previous_comment;
};

// The "Tag scratch wall" edit: sets the wall's Comments to `tag` and puts
// the text it replaces (none without an entry) into `previous`.
quelmar::RecordEdit scratch_tag_edit(std::int64_t wall_id, std::string tag,
                                     std::shared_ptr<std::optional<std::string>> previous);

// Sets the wall's Comments to `tag`, remembering the text it replaced.
std::expected<TaggedProject, std::string> tag_scratch_wall(std::span<const std::uint8_t> project,
                                                           std::int64_t wall_id, std::string tag);

// Puts back an element's Comments after the cut: `previous` when given, else
// the entry is removed. The stored text must be exactly `expected_tag`; when
// the element holds no Comments at all, that is an error only if
// `tag_required`.
quelmar::RecordEdit restore_native_comments_edit(std::int64_t element_id, std::string expected_tag,
                                                 std::optional<std::string> previous,
                                                 bool tag_required);

// The edits committed on a copy of `project`; an edit the engine skipped is a
// failure naming each skipped label with its reason.
std::expected<std::vector<std::uint8_t>, std::string> apply_comment_edits(
    std::span<const std::uint8_t> project, std::vector<quelmar::RecordEdit> edits);

}  // namespace dorvek
