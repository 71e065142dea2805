#pragma once

// The small operations every clash screen shares: who is reviewing, the
// time text of a mark or comment, reading an element id out of a report's
// text, and the three edits of a review (status, done mark, comment).
//
// Each edit first finds the record of the key or inserts the default one,
// and reports whether the map changed; the clash panel saves the review
// file in the frame in which any edit happened.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "src/clash_review/clash_key.hpp"

namespace dorvek {

// USERNAME, then USER only when USERNAME is unset or not valid UTF-8; a
// value that is only white space (of either) gives the translated "Инженер".
std::string default_clash_author();

// "dd.mm hh:mm" of the system clock in UTC (no year: the review shows
// recent marks); a clock before 1970 reads as 1970-01-01 00:00.
std::string now_utc_text();
// The same text for a number of seconds since 1970-01-01 00:00 UTC.
std::string utc_time_text(std::int64_t seconds_since_1970);

// "#123" -> 123, " -42 " -> -42, "ID: 1 234" -> 1234 (second reading, only
// digits and '-' kept), "12-3" / "#" / an overflow -> nothing.
std::optional<std::int64_t> parse_clash_element_id(std::string_view text);

// Sets the status; choosing Resolved on a clash not yet done also marks it
// done by the current author now. Unchanged status: no change, no record.
bool set_clash_status(ClashReviewMap& reviews, const ClashKey& key, ClashStatus status);

// Sets the done mark. Marking done records the author and time and raises
// New or Active to Resolved; unmarking keeps the last author and time.
bool set_clash_done(ClashReviewMap& reviews, const ClashKey& key, bool done);

// Appends the trimmed text as a comment of `model_name`'s author now; a
// blank text adds nothing and creates no record.
bool add_clash_comment(ClashReviewMap& reviews, const ClashKey& key, std::string_view model_name,
                       std::string_view typed_text);

// The translated labels of a status and a kind ("Новая", "Жёсткое", ...).
std::string_view clash_status_label(ClashStatus status);
std::string_view clash_kind_label(ClashKind kind);

}  // namespace dorvek
