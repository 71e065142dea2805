/*
 * Runs the probe job and the command job directly, with no host to start, and checks that each
 * still returns its own event type. The event carries the caller's manifest and class, or label,
 * beside the refusal text.
 */
#include "src/plugins/addin_host_job.hpp"

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/plugins/addin_discovery.hpp"
#include "src/plugins/host_programs.hpp"

namespace dorvek {
namespace {

TEST(AddinHostWork, WithoutWindowsBothJobsAnswerWithTheRefusal) {
  // The skip comes before the language is changed, so an early return leaves nothing to restore.
  if (windows_interfaces_available()) GTEST_SKIP() << "the host can run here";
  const Language saved = current_language();
  set_current_language(Language::Russian);
  RevitAddin addin;
  addin.name = "Acme";
  addin.assembly = "/nonexistent/Acme.dll";
  addin.full_class_name = "Acme.App";
  addin.manifest = "/nonexistent/acme.addin";

  const AddinHostWork probe = addin_probe_work(addin, std::nullopt);
  EXPECT_EQ(probe.busy_text, "OnStartup: Acme...");
  const AddinHostEvent probed = probe.run();
  const auto* probe_event = std::get_if<AddinProbeEvent>(&probed);
  // A fatal check, because the lines below dereference the pointer.
  ASSERT_NE(probe_event, nullptr);
  EXPECT_EQ(probe_event->manifest, addin.manifest);
  EXPECT_EQ(probe_event->class_name, "Acme.App");
  ASSERT_FALSE(probe_event->outcome);
  EXPECT_EQ(probe_event->outcome.error(), addin_host_unavailable_text());

  const AddinHostWork run =
      addin_command_work("Export", addin.assembly, "Acme.Cmd", "http://127.0.0.1:1/mcp");
  // This text is translated, unlike the probe's, so the literal matches only under the Russian set
  // above.
  EXPECT_EQ(run.busy_text, "Выполнение Export...");
  const AddinHostEvent ran = run.run();
  const auto* command_event = std::get_if<AddinCommandEvent>(&ran);
  ASSERT_NE(command_event, nullptr);
  EXPECT_EQ(command_event->label, "Export");
  ASSERT_FALSE(command_event->outcome);
  EXPECT_EQ(command_event->outcome.error(), addin_host_unavailable_text());
  set_current_language(saved);
}

}  // namespace
}  // namespace dorvek
