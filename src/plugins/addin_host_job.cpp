#include "src/plugins/addin_host_job.hpp"

#include <exception>
#include <utility>

#include "src/i18n/tr.hpp"
#include "src/plugins/addin_discovery.hpp"

namespace dorvek {

AddinHostWork addin_probe_work(const RevitAddin& addin, std::optional<std::string> mcp_url) {
  return {
      "OnStartup: " + addin.name + "...",
      [assembly = addin.assembly, class_name = addin.full_class_name, manifest = addin.manifest,
       mcp_url = std::move(mcp_url)]() -> AddinHostEvent {
        try {
          return AddinProbeEvent{manifest, class_name,
                                 probe_addin_application(assembly, class_name, mcp_url)};
        } catch (const std::exception& error) {
          return AddinProbeEvent{manifest, class_name, std::unexpected(std::string(error.what()))};
        }
      }};
}

AddinHostWork addin_command_work(std::string label, std::filesystem::path assembly,
                                 std::string class_name, std::optional<std::string> mcp_url) {
  std::string busy_text = tr_format("Выполнение {0}...", label);
  return {
      std::move(busy_text),
      [label = std::move(label), assembly = std::move(assembly), class_name = std::move(class_name),
       mcp_url = std::move(mcp_url)]() -> AddinHostEvent {
        try {
          return AddinCommandEvent{label, run_addin_command(assembly, class_name, mcp_url, false)};
        } catch (const std::exception& error) {
          return AddinCommandEvent{label, std::unexpected(std::string(error.what()))};
        }
      }};
}

}  // namespace dorvek
