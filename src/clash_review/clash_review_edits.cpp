/*
 * Changes the reviews of clashes and supplies the texts that go with a change: author, time and
 * labels. The status and done edits influence each other, since Resolved marks a clash done and
 * marking done may raise it to Resolved. Both stamp the author and the time through the same two
 * helpers, as does a new comment. The map passed in is the only state that is altered; the author
 * is read from the environment each time.
 */
#include "src/clash_review/clash_review_edits.hpp"

#include <charconv>
#include <chrono>
#include <cstdlib>

#include <fmt/format.h>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"

namespace dorvek {
namespace {

bool is_blank(std::string_view text) { return trim_unicode_whitespace(text).empty(); }

// Reads the whole text as an optional sign and at least one digit.
std::optional<std::int64_t> read_whole_integer(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view digits = text;
  // std::from_chars takes a '-' but no '+', so the plus is removed by hand.
  if (digits.front() == '+') {
    digits.remove_prefix(1);
    // "+-5" must not read as -5.
    if (!digits.empty() && digits.front() == '-') return std::nullopt;
  }
  std::int64_t value = 0;
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  // Parsing stops at the first character that is no digit, so "12-3" leaves a rest and is refused;
  // an overflow is reported through the error code.
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

std::string default_clash_author() {
  const char* username = std::getenv("USERNAME");
  if (username && is_valid_utf8(username)) {
    // A blank USERNAME skips the else branch, so USER is not consulted and the default at the end
    // applies.
    if (!is_blank(username)) return username;
  } else if (const char* user = std::getenv("USER");
             user && is_valid_utf8(user) && !is_blank(user)) {
    return user;
  }
  return std::string(tr("Инженер"));
}

std::string utc_time_text(std::int64_t seconds_since_1970) {
  using namespace std::chrono;
  // Clamping first keeps the remainder below from going negative.
  const std::int64_t seconds = std::max<std::int64_t>(seconds_since_1970, 0);
  const sys_days day{days{seconds / 86400}};
  const year_month_day date{day};
  const std::int64_t in_day = seconds % 86400;
  // For 07:09:59, in_day is 25799: 25799 / 3600 = 7, and 25799 % 3600 = 599, / 60 = 9. Seconds are
  // cut off, not rounded.
  return fmt::format("{:02}.{:02} {:02}:{:02}", static_cast<unsigned>(date.day()),
                     static_cast<unsigned>(date.month()), in_day / 3600, in_day % 3600 / 60);
}

std::string now_utc_text() {
  using namespace std::chrono;
  return utc_time_text(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

std::optional<std::int64_t> parse_clash_element_id(std::string_view text) {
  std::string_view rest = trim_unicode_whitespace(text);
  while (!rest.empty() && rest.front() == '#') rest.remove_prefix(1);
  // The strict reading goes first; only when it fails are other characters dropped, so "ID: 1 234"
  // becomes "1234". "12-3" keeps its '-' and fails both times.
  if (auto value = read_whole_integer(rest)) return value;
  std::string kept;
  for (char c : rest) {
    if ((c >= '0' && c <= '9') || c == '-') kept += c;
  }
  // Here only a leading '-' is a sign.
  if (kept.empty() || kept.front() == '+') return std::nullopt;
  return read_whole_integer(kept);
}

bool set_clash_status(ClashReviewMap& reviews, const ClashKey& key, ClashStatus status) {
  // Compared before the map is indexed, because indexing would insert a record.
  if (clash_status_of(reviews, key) == status) return false;
  ClashReviewRecord& record = reviews[key];
  record.status = status;
  // A clash already done keeps its first marker and time.
  if (status == ClashStatus::Resolved && !record.done) {
    record.done = true;
    record.done_by = default_clash_author();
    record.done_at = now_utc_text();
  }
  return true;
}

bool set_clash_done(ClashReviewMap& reviews, const ClashKey& key, bool done) {
  const ClashReviewRecord* before = find_clash_review(reviews, key);
  ClashReviewRecord& record = reviews[key];
  // A full copy is compared at the end. Marking again by the same author within the same minute
  // therefore counts as no change, as the time text has no seconds.
  const ClashReviewRecord old = record;
  record.done = done;
  if (done) {
    record.done_by = default_clash_author();
    record.done_at = now_utc_text();
    // Reviewed and Approved are decisions of their own and stay.
    if (record.status == ClashStatus::New || record.status == ClashStatus::Active) {
      record.status = ClashStatus::Resolved;
    }
  }
  // A new record counts as a change even when it equals the default, as after unmarking a clash
  // that had none.
  return before == nullptr || !(old == record);
}

bool add_clash_comment(ClashReviewMap& reviews, const ClashKey& key, std::string_view model_name,
                       std::string_view typed_text) {
  const std::string_view text = trim_unicode_whitespace(typed_text);
  if (text.empty()) return false;
  ClashReviewRecord& record = reviews[key];
  // The comment stores the done mark of this moment; later edits of the mark do not touch it.
  record.comments.push_back({std::string(model_name), default_clash_author(), record.done,
                             std::string(text), now_utc_text()});
  return true;
}

std::string_view clash_status_label(ClashStatus status) {
  switch (status) {
    case ClashStatus::New: return tr("Новая");
    case ClashStatus::Active: return tr("Активная");
    case ClashStatus::Reviewed: return tr("Проверена");
    case ClashStatus::Approved: return tr("Согласована");
    case ClashStatus::Resolved: return tr("Исправлена");
  }
  // Reached only by a value outside the enum, which reads as New.
  return tr("Новая");
}

std::string_view clash_kind_label(ClashKind kind) {
  switch (kind) {
    case ClashKind::Hard: return tr("Жёсткое");
    case ClashKind::Inside: return tr("Внутри");
    case ClashKind::Clearance: return tr("Зазор");
    case ClashKind::Duplicate: return tr("Дубликат");
  }
  return tr("Жёсткое");
}

}  // namespace dorvek
