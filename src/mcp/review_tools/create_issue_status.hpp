#pragma once

// The status a review issue starts in when an agent creates it
// (`dorvek_create_issue`, argument `status`): only "draft" or "queued"; the
// later statuses are reached through the review life cycle alone.
//
// JSON forms: the word ("draft"), or an object of exactly one member from the
// word to null ({"queued": null}). Refusals: another word (case counts)
// "unknown variant `processing`, expected `draft` or `queued`"; a value other
// than null "invalid type: integer `1`, expected unit"; an object of another
// size "invalid value: map, expected map with a single key"; any other value
// "invalid type: ..., expected string or map".

#include <array>
#include <cstdint>
#include <string_view>

#include "src/json/codec.hpp"
#include "src/json/reader.hpp"
#include "src/json/writer.hpp"

namespace dorvek {

enum class CreateIssueStatus : std::uint8_t { Draft, Queued };

inline constexpr std::array<std::string_view, 2> kCreateIssueStatusNames{"draft", "queued"};

[[nodiscard]] bool read_create_issue_status(json::JsonReader& r, CreateIssueStatus& out);

}  // namespace dorvek

namespace dorvek::json {

template <>
struct Codec<CreateIssueStatus> {
  static bool read(JsonReader& r, CreateIssueStatus& out) {
    return read_create_issue_status(r, out);
  }
  static void write(JsonWriter& w, CreateIssueStatus status) {
    w.string(kCreateIssueStatusNames[static_cast<std::size_t>(status)]);
  }
};

}  // namespace dorvek::json
