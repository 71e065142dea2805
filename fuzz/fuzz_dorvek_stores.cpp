// The readers of the per-user stores and exchange files (recent files, Revit
// Server profiles, clash reviews and reports, review histories, linked-model
// registry records, plug-in manifests, MCP session descriptors) on hostile bytes: no crash, no
// unbounded memory, and whatever a reader takes writes back to a text that reads as the same value.
// The readers of open files (review history, registry record, session descriptor) give exactly
// what their text readers give: the same value, or the same error at the same place.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

#include "src/clash_review/review_bundle.hpp"
#include "src/files/recent_files.hpp"
#include "src/files/safe_write.hpp"
#include "src/linked_models/registry_record.hpp"
#include "src/mcp/routing/session_info.hpp"
#include "src/plugins/manifest_json.hpp"
#include "src/review_issues/review_history.hpp"
#include "src/revit_server/profiles.hpp"

namespace {

using namespace dorvek;

// The stores are small; small inputs keep the short run's budget.
constexpr std::size_t kMaxInput = 64 * 1024;

// The input as an open file at its start, as a store hands its file over.
json::DocumentFile memory_file(std::span<const std::uint8_t> bytes) {
  const int fd = ::memfd_create("fuzz_dorvek_stores", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) std::abort();
  return json::DocumentFile(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto files = parse_recent_files(text)) {
    // A path that is not UTF-8 cannot come out of a JSON text.
    auto again = write_recent_files_json(*files);
    if (!again || parse_recent_files(*again) != files) std::abort();
  }
  if (auto profiles = parse_revit_server_profiles(bytes)) {
    auto again = write_revit_server_profiles_json(*profiles);
    if (!again || parse_revit_server_profiles(as_bytes_of(*again)) != profiles) std::abort();
  }
  auto report = parse_clash_report_json(bytes);
  auto stored = parse_clash_review_bundle(text);
  if (report.has_value() != stored.has_value()) std::abort();
  if (stored) {
    const std::string again = write_clash_review_bundle_json(*stored);
    auto reread = parse_clash_review_bundle(again);
    if (!reread || reread->entries.size() != stored->entries.size()) std::abort();
  }
  if (auto history = parse_review_database(text)) {
    // Numbers read are finite, so the history always writes.
    Database expected = *history;
    expected.schema_version = expected.protected_claims.empty() ? 1 : 2;
    if (parse_review_database(write_review_database(*history)) != expected) std::abort();
  }
  if (auto link = links::parse_live_links_registry(text)) {
    auto again = links::write_live_links_record(*link);
    if (!again || links::parse_live_links_registry(*again) != link) std::abort();
  }
  if (auto manifest = parse_plugin_manifest(bytes)) {
    auto value = manifest->to_json_value();
    if (json::from_json_value<PluginManifest>(value) != manifest) std::abort();
  }
  auto info = mcp::read_session_info(text);
  if (info && mcp::read_session_info(mcp::session_info_text(*info)) != info) std::abort();

  if (parse_review_database(memory_file(bytes)) != parse_review_database(text)) std::abort();
  if (links::parse_live_links_registry(memory_file(bytes)) !=
      links::parse_live_links_registry(text)) {
    std::abort();
  }
  if (mcp::read_session_info(memory_file(bytes)) != info) std::abort();
  return 0;
}
