/*
 * Accepts a creation status in either JSON form, the bare word or an object with one member, and
 * sends both through the same name lookup. An object is walked twice: a counting pass that rewinds
 * to its start, then the real read once its size is known to be one.
 */
#include "src/mcp/review_tools/create_issue_status.hpp"

#include "src/json/messages.hpp"
#include "src/json/variant_names.hpp"

namespace dorvek {
namespace {

bool status_of_word(json::JsonReader& r, std::string_view word, CreateIssueStatus& out) {
  std::size_t index = 0;
  if (!json::match_variant_name(r, word, kCreateIssueStatusNames, index)) return false;
  // The index doubles as the enum value, so kCreateIssueStatusNames must keep the order of the
  // enumerators: "queued" is found at index 1 and becomes Queued.
  out = static_cast<CreateIssueStatus>(index);
  return true;
}

// Members of the object that starts here, without consuming it.
bool count_members(json::JsonReader& r, std::size_t& count) {
  const std::size_t start = r.offset();
  count = 0;
  if (!r.begin_object("string or map")) return false;
  json::JsonReader::Seq seq;
  for (;;) {
    const auto step = r.next_key(seq);
    if (step == json::JsonReader::Step::Error) return false;
    if (step == json::JsonReader::Step::End) break;
    std::string_view key;
    if (!r.read_key(key) || !r.skip_value()) return false;
    ++count;
  }
  r.rewind(start);
  return true;
}

}  // namespace

bool read_create_issue_status(json::JsonReader& r, CreateIssueStatus& out) {
  const int c = r.peek();
  if (c == '"') {
    std::string_view word;
    return r.read_string(word) && status_of_word(r, word, out);
  }
  if (c != '{') return r.fail_invalid_type("string or map");
  std::size_t members = 0;
  if (!count_members(r, members)) return false;
  // Size is judged before any word, so {"draft": null, "queued": null} is refused for its two
  // members although both words are known.
  if (members != 1) {
    // Step over the object so the error stands after it, as for the others.
    if (!r.skip_value()) return false;
    return r.fail_here(json::invalid_value_message(json::Found::map(), "map with a single key"));
  }
  if (!r.begin_object("string or map")) return false;
  json::JsonReader::Seq seq;
  if (r.next_key(seq) != json::JsonReader::Step::Item) return false;
  std::string_view word;
  if (!r.read_key(word) || !status_of_word(r, word, out)) return false;
  // A known word carries nothing but null.
  return r.read_null() && r.end_single_member_object();
}

}  // namespace dorvek
