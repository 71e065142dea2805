/*
 * Matches tool names against a fixed list, reads a colour leniently and words a read failure,
 * keeping no state between calls.
 */
#include "src/app/mcp_live/live_utilities.hpp"

#include <algorithm>
#include <string_view>

#include "src/i18n/tr.hpp"

namespace dorvek {
namespace {

using namespace std::string_view_literals;

// execute_live_tool sends a name to run_review_issue_tool only if it is listed here.
constexpr std::array kReviewToolNames{"dorvek_get_issue"sv,      "dorvek_edit_issue"sv,
                                      "dorvek_list_issues"sv,    "dorvek_claim_issue"sv,
                                      "dorvek_queue_issues"sv,   "dorvek_cancel_issue"sv,
                                      "dorvek_export_issues"sv,  "dorvek_preview_issue"sv,
                                      "dorvek_complete_issue"sv, "dorvek_inspect_opening"sv};

}  // namespace

bool is_review_tool_name(std::string_view name) {
  return std::ranges::find(kReviewToolNames, name) != kReviewToolNames.end();
}

std::array<std::uint8_t, 3> rgb_from_json(const json::JsonArray& rgb) {
  // These defaults stay in place channel by channel, so one bad item does not spoil the other two.
  std::array<std::uint8_t, 3> out{200, 120, 40};
  for (std::size_t i = 0; i < 3 && i < rgb.size(); ++i)
    if (const std::uint64_t* channel = rgb[i].as_u64())
      out[i] = static_cast<std::uint8_t>(*channel & 0xff);
  return out;
}

std::string read_failure_message(std::string_view path, quelmar::RvtError error) {
  return tr_format("Не удалось прочитать {0}: {1}", path, error.display());
}

}  // namespace dorvek
