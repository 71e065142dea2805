// The example plug-in's reading of what its window answered: any reply
// body gives its structured content or a reason, never a crash, and any
// structured content a summary or a reason.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/selection_reporter/selection_summary.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dorvek::selection_reporter;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto content = tool_call_content(text);
  if (!content) {
    if (content.error().empty()) std::abort();
  } else if (const auto summary = summarize_selection_ids(*content);
             (summary ? *summary : summary.error()).empty()) {
    std::abort();
  }
  // The same bytes as an endpoint and an instance: checked, never trusted.
  const std::size_t cut = size / 2;
  const auto endpoint = parse_endpoint(text.substr(0, cut), text.substr(cut));
  if (endpoint && (endpoint->port == 0 || endpoint->instance.empty())) std::abort();
  return 0;
}
