// The window's Revit add-in jobs as the frame meets them: started from the
// ribbon's add-in panel, taken in by the frame's job polling, one job at a
// time.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "src/app/application/app.hpp"
#include "src/app/application/app_panels.hpp"
#include "src/app/application/window_services.hpp"
#include "src/app/extensions/extensions.hpp"
#include "src/i18n/language.hpp"
#include "src/plugins/host_programs.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;

// The worker threads of add-in host jobs still running in this process.
int addin_threads() {
  int count = 0;
  std::error_code ec;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == "dorvek-addin") ++count;
  }
  return count;
}

// Runs the frame's job polling until the add-in job reported (or 30 s passed).
void poll_until_reported(App& app) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (app.extensions->addin_host_events && std::chrono::steady_clock::now() < until) {
    app.poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(app.extensions->addin_host_events) << "the add-in job never reported";
}

void wait_for_no_addin_threads() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (addin_threads() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

RevitAddin acme_application() {
  RevitAddin addin;
  addin.name = "Acme";
  addin.assembly = "/nonexistent/Acme.dll";
  addin.full_class_name = "Acme.App";
  addin.manifest = "/nonexistent/acme.addin";
  addin.is_application = true;
  addin.assembly_exists = true;
  return addin;
}

class AddinJobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (windows_interfaces_available()) GTEST_SKIP() << "the add-in host can run here";
    set_current_language(Language::Russian);
  }
  App make_app() {
    AppContext context;
    context.request_frame = [wakes = wakes] { ++*wakes; };
    return App::create(std::move(context), std::nullopt, false, {});
  }
  void TearDown() override { wait_for_no_addin_threads(); }
  // Shared with the jobs' threads: one that posted its event may still wake
  // the window after its test has ended.
  std::shared_ptr<std::atomic<int>> wakes = std::make_shared<std::atomic<int>>(0);
};

TEST_F(AddinJobsTest, AStartEndsWithTheRefusalInTheStatusLineAndTheLog) {
  const std::string refusal = addin_host_unavailable_text();
  struct Case {
    const char* behaviour;
    bool probe;
    std::string busy;
    std::string reported;
  };
  const Case cases[] = {
      {"a command", false, "Выполнение Экспорт...", "Ошибка запуска Экспорт: " + refusal},
      {"a probe", true, "OnStartup: Acme...", "OnStartup ошибка (Acme.App): " + refusal},
  };
  for (const Case& c : cases) {
    App app = make_app();
    WindowServices services(app);
    app.extensions->revit_addins = {acme_application()};
    if (c.probe)
      start_addin_probe(*app.extensions, services, app.extensions->revit_addins[0]);
    else
      start_addin_command(*app.extensions, services, "Экспорт", "/nonexistent/Acme.dll",
                          "Acme.Export");
    ASSERT_TRUE(app.extensions->addin_host_events) << c.behaviour;
    // Until the event is in, the status line says what runs.
    EXPECT_EQ(app.extensions->addin_busy_text, c.busy) << c.behaviour;
    EXPECT_EQ(app.status, c.busy) << c.behaviour;
    poll_until_reported(app);
    EXPECT_FALSE(app.extensions->addin_busy_text) << c.behaviour;
    EXPECT_EQ(app.status, c.reported) << c.behaviour;
    EXPECT_EQ(app.extensions->addin_log, std::vector<std::string>{c.reported}) << c.behaviour;
    ASSERT_TRUE(app.extensions->addin_status) << c.behaviour;
    EXPECT_FALSE(app.extensions->addin_status->ok) << c.behaviour;
    EXPECT_TRUE(app.extensions->revit_addins[0].ribbon_buttons.empty()) << c.behaviour;
    EXPECT_GT(wakes->load(), 0) << c.behaviour << ": the worker never woke the window";
  }
}

TEST_F(AddinJobsTest, ASecondStartDropsTheFirstAndItsThreadEnds) {
  App app = make_app();
  WindowServices services(app);
  const RevitAddin addin = acme_application();
  start_addin_command(*app.extensions, services, "Первая", "/nonexistent/Acme.dll", "Acme.First");
  start_addin_probe(*app.extensions, services, addin);
  poll_until_reported(app);
  wait_for_no_addin_threads();
  EXPECT_EQ(addin_threads(), 0) << "a dropped add-in job's thread is still running";
  // Whatever the first job sent went with its dropped channel.
  for (int frame = 0; frame < 5; ++frame) app.poll_jobs();
  ASSERT_EQ(app.extensions->addin_log.size(), 1u);
  EXPECT_TRUE(app.extensions->addin_log[0].starts_with("OnStartup ошибка (Acme.App): "))
      << app.extensions->addin_log[0];
}

// A host that does not end keeps its job busy, frame after frame; a new
// job drops its receiver, so that when it ends at last its answer is not
// taken in over the newer job's.
TEST_F(AddinJobsTest, AHostThatDoesNotEndStaysBusyUntilANewJobDropsIt) {
  const fs::path dir =
      fs::temp_directory_path() / ("dorvek_addin_hang_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path release = dir / "release";
  const fs::path host = dir / "host.sh";
  std::ofstream(host) << "#!/bin/sh\n"
                         "case \"$5\" in Acme.Hang)\n"
                         "  while [ ! -e '"
                      << release.string()
                      << "' ]; do sleep 0.05; done;;\n"
                         "esac\n"
                         "echo \"{\\\"ok\\\":true,\\\"result\\\":\\\"Succeeded\\\","
                         "\\\"message\\\":\\\"$5\\\"}\"\n";
  fs::permissions(host, fs::perms::owner_all);
  ::setenv("DORVEK_PLUGIN_HOST", host.c_str(), 1);
  // The other cases meet the refusal of a system without a host.
  struct Unset {
    ~Unset() { ::unsetenv("DORVEK_PLUGIN_HOST"); }
  } unset;
  App app = make_app();
  WindowServices services(app);
  start_addin_command(*app.extensions, services, "Зависшая", "/nonexistent/Acme.dll", "Acme.Hang");
  for (int frame = 0; frame < 20; ++frame) {
    app.poll_jobs();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(app.extensions->addin_host_events) << "the hanging job reported";
  EXPECT_EQ(app.extensions->addin_busy_text, "Выполнение Зависшая...");
  EXPECT_TRUE(app.extensions->addin_log.empty());

  start_addin_command(*app.extensions, services, "Вторая", "/nonexistent/Acme.dll", "Acme.Quick");
  poll_until_reported(app);
  ASSERT_EQ(app.extensions->addin_log.size(), 1u);
  EXPECT_NE(app.extensions->addin_log[0].find("Вторая"), std::string::npos)
      << app.extensions->addin_log[0];
  EXPECT_FALSE(app.extensions->addin_busy_text);

  std::ofstream(release) << "";
  wait_for_no_addin_threads();
  EXPECT_EQ(addin_threads(), 0) << "the hanging host's thread did not end";
  for (int frame = 0; frame < 5; ++frame) app.poll_jobs();
  EXPECT_EQ(app.extensions->addin_log.size(), 1u) << "the dropped job's answer was taken in";
  fs::remove_all(dir);
}

TEST_F(AddinJobsTest, OneStartAFrameAndTheCommandWins) {
  struct Case {
    const char* behaviour;
    bool run, probe;
    std::size_t probe_index;
    std::optional<std::string> busy;
  };
  const Case cases[] = {
      {"a command and a probe clicked in one frame start the command", true, true, 0,
       "Выполнение Запуск..."},
      {"a probe alone starts the probe", false, true, 0, "OnStartup: Acme..."},
      {"a probe of an add-in no longer listed starts nothing", false, true, 3, std::nullopt},
      {"no click starts nothing", false, false, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    App app = make_app();
    WindowServices services(app);
    app.extensions->revit_addins = {acme_application()};
    std::optional<commands::AddinRunRequest> run;
    if (c.run) run = commands::AddinRunRequest{"Запуск", "/nonexistent/Acme.dll", "Acme.Run"};
    std::optional<std::size_t> probe;
    if (c.probe) probe = c.probe_index;
    start_addin_panel_request(app, run, probe);
    EXPECT_EQ(app.extensions->addin_busy_text, c.busy) << c.behaviour;
    EXPECT_EQ(app.extensions->addin_host_events.active(), c.busy.has_value()) << c.behaviour;
    if (app.extensions->addin_host_events) poll_until_reported(app);
    EXPECT_LE(app.extensions->addin_log.size(), 1u) << c.behaviour;
  }
  wait_for_no_addin_threads();
}

TEST_F(AddinJobsTest, AHostEventLandsInTheLogTheStatusAndTheProbedAddin) {
  App app = make_app();
  WindowServices services(app);
  RevitAddin other_case = acme_application();
  other_case.manifest = "/nonexistent/ACME.addin";  // another file where letter case counts
  app.extensions->revit_addins = {other_case, acme_application()};
  app.extensions->addin_busy_text = "OnStartup: Acme...";
  AddinProbeResult found;
  found.buttons = {
      {"Acme", "Инструменты", "a", "Разметка", "/nonexistent/Acme.dll", "Acme.Mark", ""},
      {"Acme", "Инструменты", "b", "Проверка", "/nonexistent/Acme.dll", "Acme.Check", ""}};
  take_addin_host_event(*app.extensions, services,
                        AddinProbeEvent{"/nonexistent/acme.addin", "Acme.App", found});
  EXPECT_FALSE(app.extensions->addin_busy_text);
  EXPECT_TRUE(app.extensions->revit_addins[0].ribbon_buttons.empty());
  EXPECT_EQ(app.extensions->revit_addins[1].ribbon_buttons, found.buttons);
  const std::string probed = "OnStartup OK (Acme.App): найдено кнопок ленты — 2.";
  EXPECT_EQ(app.status, probed);
  // A probe of an add-in that left the list keeps nothing, and still says so.
  take_addin_host_event(*app.extensions, services,
                        AddinProbeEvent{"/gone/x.addin", "Gone.App", found});
  EXPECT_EQ(app.extensions->revit_addins[1].ribbon_buttons.size(), 2u);

  AddinRunResult reply;
  reply.result = "Succeeded";
  reply.message = "готово";
  reply.affected = 3;
  reply.transactions = {"t1", "t2"};
  reply.elapsed_ms = 12.345;
  reply.autodesk_dlls_loaded = 4;
  reply.dialogs = {"Первое", "Второе"};
  reply.ok = true;
  take_addin_host_event(*app.extensions, services, AddinCommandEvent{"Разметка", reply});
  const std::string ran =
      "[Succeeded] Разметка · затронуто: 3 · транзакций: 2 · 12.3 мс · Autodesk DLL: 4 готово";
  EXPECT_EQ(app.extensions->addin_log,
            (std::vector<std::string>{probed, "OnStartup OK (Gone.App): найдено кнопок ленты — 2.",
                                      ran, "  TaskDialog: Первое", "  TaskDialog: Второе"}));
  EXPECT_EQ(app.status, ran);
  ASSERT_TRUE(app.extensions->addin_status);
  EXPECT_TRUE(app.extensions->addin_status->ok);
  // A reply that says the command failed is shown as a failure.
  reply.ok = false;
  reply.result = "Failed";
  reply.dialogs.clear();
  take_addin_host_event(*app.extensions, services, AddinCommandEvent{"Разметка", reply});
  EXPECT_FALSE(app.extensions->addin_status->ok);
  EXPECT_TRUE(app.status.starts_with("[Failed] Разметка")) << app.status;
}

std::string command_manifest(std::string_view name, const fs::path& assembly) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RevitAddIns><AddIn Type=\"Command\"><Name>" +
         std::string(name) + "</Name><Assembly>" + assembly.string() +
         "</Assembly><FullClassName>Vendor." + std::string(name) +
         "</FullClassName></AddIn></RevitAddIns>\n";
}

TEST_F(AddinJobsTest, TheFolderWatchReadsTheListThenFollowsChangesEveryThreeSeconds) {
  const fs::path root =
      fs::temp_directory_path() / ("dorvek_addin_watch_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path addins = root / "dorvek" / "Addins";
  fs::create_directories(addins);
  const char* saved = std::getenv("LOCALAPPDATA");
  const std::optional<std::string> saved_value =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("LOCALAPPDATA", root.c_str(), 1);
  std::ofstream(addins / "Tool.dll") << "x";
  std::ofstream(addins / "first.addin") << command_manifest("First", addins / "Tool.dll");

  App app = App::create({}, std::nullopt, false, root / "dorvek");
  WindowServices services(app);
  const auto start = std::chrono::steady_clock::now();
  watch_addin_folders(*app.extensions, services, start);
  ASSERT_EQ(app.extensions->revit_addins.size(), 1u);
  EXPECT_EQ(app.extensions->revit_addins[0].name, "First");
  EXPECT_TRUE(app.extensions->addin_log.empty()) << "the first reading is no change of the folders";
  // What a probe found stays with the add-in across a rescan.
  app.extensions->revit_addins[0].ribbon_buttons.push_back(
      {"T", "P", "n", "Кнопка", "/a.dll", "A.B", ""});

  std::ofstream(addins / "second.addin") << command_manifest("Second", addins / "Tool.dll");
  watch_addin_folders(*app.extensions, services, start + std::chrono::seconds(2));
  EXPECT_EQ(app.extensions->revit_addins.size(), 1u) << "looked again before three seconds passed";
  watch_addin_folders(*app.extensions, services, start + std::chrono::seconds(3));
  ASSERT_EQ(app.extensions->revit_addins.size(), 2u);
  ASSERT_EQ(app.extensions->addin_log.size(), 1u);
  EXPECT_EQ(app.extensions->addin_log[0],
            "Обнаружено изменение в папках плагинов Autodesk/DORVEK — всего плагинов: 2.");
  const auto first = std::ranges::find(app.extensions->revit_addins, "First", &RevitAddin::name);
  ASSERT_NE(first, app.extensions->revit_addins.end());
  EXPECT_EQ(first->ribbon_buttons.size(), 1u);
  // Nothing changed: no new scan, no new line.
  watch_addin_folders(*app.extensions, services, start + std::chrono::seconds(7));
  EXPECT_EQ(app.extensions->addin_log.size(), 1u);

  if (saved_value)
    ::setenv("LOCALAPPDATA", saved_value->c_str(), 1);
  else
    ::unsetenv("LOCALAPPDATA");
  fs::remove_all(root);
}

}  // namespace
}  // namespace dorvek
