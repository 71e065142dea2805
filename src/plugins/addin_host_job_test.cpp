#include "src/plugins/addin_host_job.hpp"

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"
#include "src/plugins/addin_discovery.hpp"
#include "src/plugins/host_programs.hpp"

namespace dorvek {
namespace {

// The job's one event, once its worker woke us.
AddinHostEvent wait_for_event(AddinHostJob& job, std::future<void>& woken) {
  EXPECT_EQ(woken.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  std::optional<AddinHostEvent> event = job.poll();
  EXPECT_TRUE(event.has_value());
  EXPECT_FALSE(job.poll().has_value());  // handed out once
  return event ? std::move(*event) : AddinHostEvent{};
}

TEST(AddinHostJob, WithoutWindowsBothJobsAnswerWithTheRefusal) {
  if (windows_interfaces_available()) GTEST_SKIP() << "the host can run here";
  const Language saved = current_language();
  set_current_language(Language::Russian);
  RevitAddin addin;
  addin.name = "Acme";
  addin.assembly = "/nonexistent/Acme.dll";
  addin.full_class_name = "Acme.App";
  addin.manifest = "/nonexistent/acme.addin";

  std::promise<void> probe_woken;
  std::future<void> probe_future = probe_woken.get_future();
  auto probe =
      AddinHostJob::start_probe(addin, std::nullopt, [&probe_woken] { probe_woken.set_value(); });
  ASSERT_TRUE(probe) << probe.error();
  EXPECT_EQ((*probe)->busy_text(), "OnStartup: Acme...");
  const AddinHostEvent probed = wait_for_event(**probe, probe_future);
  const auto* probe_event = std::get_if<AddinProbeEvent>(&probed);
  ASSERT_NE(probe_event, nullptr);
  EXPECT_EQ(probe_event->manifest, addin.manifest);
  EXPECT_EQ(probe_event->class_name, "Acme.App");
  ASSERT_FALSE(probe_event->outcome);
  EXPECT_EQ(probe_event->outcome.error(), addin_host_unavailable_text());

  std::promise<void> run_woken;
  std::future<void> run_future = run_woken.get_future();
  auto run =
      AddinHostJob::start_command("Export", addin.assembly, "Acme.Cmd", "http://127.0.0.1:1/mcp",
                                  [&run_woken] { run_woken.set_value(); });
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ((*run)->busy_text(), "Выполнение Export...");
  const AddinHostEvent ran = wait_for_event(**run, run_future);
  const auto* command_event = std::get_if<AddinCommandEvent>(&ran);
  ASSERT_NE(command_event, nullptr);
  EXPECT_EQ(command_event->label, "Export");
  ASSERT_FALSE(command_event->outcome);
  EXPECT_EQ(command_event->outcome.error(), addin_host_unavailable_text());
  set_current_language(saved);
}

}  // namespace
}  // namespace dorvek
