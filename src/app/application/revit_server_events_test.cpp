// The Revit Server window driven through whole sequences against a stand-in
// server on a loopback port: what a frame's requests start, which job's
// result is taken when several finish together, and how a server that
// redirects, answers late, floods or sends no JSON reads in the window.

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "src/app/application/app.hpp"
#include "src/app/application/window_services.hpp"
#include "src/app/server_window/revit_server_window.hpp"
#include "src/i18n/language.hpp"
#include "src/revit_server/fake_revit_server_test_support.hpp"
#include "src/revit_server/server_transport.hpp"

namespace dorvek {
namespace {

namespace fs = std::filesystem;
using test::FakeRevitServer;
using test::SeenRequest;

constexpr std::string_view kRootListing =
    R"({"Path":"","DriveFreeSpace":1024,"DriveSpace":4096,)"
    R"("Folders":[{"Name":"Проекты","HasContents":true}],)"
    R"("Models":[{"Name":"Tower.rvt","ModelSize":5242880,"LockState":1}]})";

// Answers the 2024 service only: its properties and the root listing.
FakeRevitServer::Reply service_2024(const SeenRequest& seen) {
  if (!seen.path.starts_with("/RevitServerAdminRESTService2024/")) return {404, ""};
  if (seen.path.ends_with("/serverproperties"))
    return {200, R"({"MachineName":"RS-FAKE","ServerRoles":[0,1,2]})"};
  if (seen.path.ends_with("/%7C/contents")) return {200, std::string(kRootListing)};
  return {404, ""};
}

std::size_t count_paths_with(const std::vector<SeenRequest>& seen, std::string_view part) {
  return static_cast<std::size_t>(std::ranges::count_if(
      seen, [&](const SeenRequest& r) { return r.path.find(part) != std::string::npos; }));
}

class RevitServerEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_current_language(Language::Russian);
    root_ = fs::temp_directory_path() / ("dorvek_rs_events_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "dorvek");
  }
  void TearDown() override {
    ::unsetenv("DORVEK_RS_BRIDGE");
    fs::remove_all(root_);
  }
  App make_app(const RevitServerProfile& profile) {
    App app = App::create({}, std::nullopt, false, root_ / "dorvek");
    app.revit_server->profiles = {profile};
    app.revit_server->open = true;
    return app;
  }
  // Runs frames until no job is left (a result may start the next one, as a
  // connection starts the root's listing) or 30 s have passed.
  static void run_jobs_out(App& app) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (app.revit_server->job && std::chrono::steady_clock::now() < until) {
      app.poll_jobs();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(app.revit_server->job) << "a Revit Server job never ended";
  }
  fs::path root_;
};

// Connect and a folder clicked in the same frame: only the connection runs,
// the profiles are saved, the one version is found and its root listed.
TEST_F(RevitServerEventsTest, ConnectAndBrowseInOneFrameOnlyConnect) {
  FakeRevitServer server(service_2024);
  App app = make_app(server.profile());
  WindowServices services(app);
  RevitServerRequests frame;
  frame.connect = true;
  frame.folder_target = "Elsewhere";
  act_on_revit_server_requests(services, *app.revit_server, frame);
  EXPECT_EQ(app.revit_server->busy, "Поиск версий Revit Server (2012–2027)...");
  run_jobs_out(app);

  const auto seen = server.seen();
  EXPECT_EQ(count_paths_with(seen, "Elsewhere"), 0u);
  EXPECT_EQ(count_paths_with(seen, "/contents"), 1u);
  EXPECT_EQ(app.revit_server->status, "Подключено! Обнаружены версии: RS 2024");
  EXPECT_EQ(app.revit_server->active_year, 2024u);
  EXPECT_EQ(app.revit_server->current_path, "");
  ASSERT_TRUE(app.revit_server->contents);
  ASSERT_EQ(app.revit_server->contents->models.size(), 1u);
  EXPECT_EQ(app.revit_server->contents->models[0].name, "Tower.rvt");
  EXPECT_FALSE(app.revit_server->busy);
  EXPECT_TRUE(fs::is_regular_file(root_ / "dorvek" / "revit-servers.json"));
}

// A server that runs no service of any year: every year is asked once,
// newest first, and the window says so instead of listing anything.
TEST_F(RevitServerEventsTest, AProbeThatFindsNoVersionListsNothing) {
  FakeRevitServer server([](const SeenRequest&) -> FakeRevitServer::Reply { return {404, ""}; });
  App app = make_app(server.profile());
  WindowServices services(app);
  app.revit_server->versions.push_back(ServerProperties{});
  RevitServerRequests frame;
  frame.connect = true;
  act_on_revit_server_requests(services, *app.revit_server, frame);
  run_jobs_out(app);

  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 16u);
  EXPECT_TRUE(seen.front().path.starts_with("/RevitServerAdminRESTService2027/"));
  EXPECT_TRUE(seen.back().path.starts_with("/RevitServerAdminRESTService/"));  // 2012
  EXPECT_EQ(count_paths_with(seen, "/contents"), 0u);
  EXPECT_EQ(app.revit_server->status, "На 127.0.0.1:" + std::to_string(server.port()) +
                                          " не обнаружен ни один сервис Revit Server (2012–2027).");
  EXPECT_FALSE(app.revit_server->status_ok);
  EXPECT_TRUE(app.revit_server->versions.empty());
  EXPECT_FALSE(app.revit_server->contents);
}

// Two downloads that are both done when the next frame looks: the earlier
// one's result is not taken, the later one closes the window and opens.
TEST_F(RevitServerEventsTest, OfTwoFinishedDownloadsOnlyTheLaterOpens) {
  const fs::path bridge = root_ / "bridge.sh";
  const fs::path finished = root_ / "finished";
  std::ofstream(bridge) << "#!/bin/sh\n"
                           "while [ $# -gt 0 ]; do\n"
                           "  case \"$1\" in --out) out=\"$2\"; shift;; --model) model=\"$2\"; "
                           "shift;; esac\n"
                           "  shift\n"
                           "done\n"
                           "case \"$model\" in *Slow*) sleep 0.3;; esac\n"
                           "printf RVT > \"$out\"\n"
                           "echo 'RESULT {\"method\":\"net.tcp\",\"streams\":2}'\n"
                           "echo \"$model\" >> '" +
                               finished.string() + "'\n";
  fs::permissions(bridge, fs::perms::owner_all);
  ::setenv("DORVEK_RS_BRIDGE", bridge.c_str(), 1);
  FakeRevitServer server(service_2024);
  App app = make_app(server.profile());
  WindowServices services(app);
  app.revit_server->active_year = 2024;
  for (const char* model : {"P/Slow.rvt", "P/Fast.rvt"}) {
    RevitServerRequests frame;
    frame.download_target = model;
    act_on_revit_server_requests(services, *app.revit_server, frame);
  }
  // Both bridges are done (and a moment for the threads to hand over)
  // before the frame that takes the result.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  const auto lines = [&] {
    std::ifstream in(finished);
    return std::count(std::istreambuf_iterator<char>(in), {}, '\n');
  };
  while (lines() < 2 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(lines(), 2) << "the stand-in bridge did not run twice";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  run_jobs_out(app);

  EXPECT_TRUE(services.status().starts_with("Скачано 'P/Fast.rvt' (")) << services.status();
  EXPECT_NE(services.status().find("метод: net.tcp, потоков: 2"), std::string::npos);
  EXPECT_FALSE(app.revit_server->open);
  EXPECT_TRUE(fs::is_regular_file(root_ / "dorvek" / "revit-server-cache" / "127.0.0.1_2024" / "P" /
                                  "Slow.rvt"));
}

// A download started while a listing is still on its way: the listing's
// late result is not taken, the download's is.
TEST_F(RevitServerEventsTest, ADownloadDiscardsTheListingStillOnItsWay) {
  const fs::path bridge = root_ / "bridge.sh";
  std::ofstream(bridge) << "#!/bin/sh\n"
                           "while [ $# -gt 0 ]; do\n"
                           "  case \"$1\" in --out) out=\"$2\"; shift;; esac\n"
                           "  shift\n"
                           "done\n"
                           "printf RVT > \"$out\"\n"
                           "echo 'RESULT {\"method\":\"net.tcp\",\"streams\":1}'\n";
  fs::permissions(bridge, fs::perms::owner_all);
  ::setenv("DORVEK_RS_BRIDGE", bridge.c_str(), 1);
  std::atomic<bool> listed{false};
  FakeRevitServer server([&](const SeenRequest& seen, httplib::Response& response) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    response.set_content(std::string(kRootListing), "application/json");
    listed = seen.path.ends_with("/%7C/contents");
  });
  App app = make_app(server.profile());
  WindowServices services(app);
  app.revit_server->active_year = 2024;
  RevitServerRequests browse;
  browse.folder_target = "";
  act_on_revit_server_requests(services, *app.revit_server, browse);
  RevitServerRequests download;
  download.download_target = "P/T.rvt";
  act_on_revit_server_requests(services, *app.revit_server, download);
  run_jobs_out(app);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!listed && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(listed) << "the listing never reached the server";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  app.poll_jobs();
  EXPECT_FALSE(app.revit_server->contents) << "the superseded listing was taken";
  EXPECT_TRUE(services.status().starts_with("Скачано 'P/T.rvt' (")) << services.status();
  EXPECT_FALSE(app.revit_server->open);
}

// A folder of 100,000 models is listed whole, in the server's order.
TEST_F(RevitServerEventsTest, AHundredThousandModelsAreListed) {
  constexpr int kModels = 100'000;
  std::string listing = R"({"Path":"Big","Folders":[],"Models":[)";
  for (int i = 0; i < kModels; ++i)
    listing += (i ? "," : "") + std::string(R"({"Name":"M)") + std::to_string(i) +
               R"(.rvt","ModelSize":)" + std::to_string(1000 + i) + R"(,"LockState":0})";
  listing += "]}";
  FakeRevitServer server([&](const SeenRequest& seen) -> FakeRevitServer::Reply {
    if (seen.path.ends_with("/%7CBig/contents")) return {200, listing};
    return {404, ""};
  });
  App app = make_app(server.profile());
  WindowServices services(app);
  app.revit_server->active_year = 2024;
  RevitServerRequests frame;
  frame.folder_target = "Big";
  act_on_revit_server_requests(services, *app.revit_server, frame);
  run_jobs_out(app);
  ASSERT_TRUE(app.revit_server->contents) << app.revit_server->status.value_or("");
  const auto& models = app.revit_server->contents->models;
  ASSERT_EQ(models.size(), static_cast<std::size_t>(kModels));
  EXPECT_EQ(models.front().name, "M0.rvt");
  EXPECT_EQ(models.back().name, "M99999.rvt");
  EXPECT_EQ(models.back().model_size, 1000 + kModels - 1);
  EXPECT_EQ(app.revit_server->current_path, "Big");
}

// A listing the server does not give as it should fails with a clear text,
// and the listing shown before stays: a redirect (never followed, so the
// other address hears nothing), a body past the limit (streamed, never held
// whole), a body that is not JSON.
TEST_F(RevitServerEventsTest, ABadListingKeepsTheOneShown) {
  FakeRevitServer elsewhere(service_2024);
  const std::string redirect_to =
      "http://127.0.0.1:" + std::to_string(elsewhere.port()) +
      "/RevitServerAdminRESTService2024/AdminRESTService.svc/%7C/contents";
  struct Case {
    const char* name;
    FakeRevitServer::RawHandler answer;
    const char* status;
  };
  const Case cases[] = {
      {"redirect",
       [&](const SeenRequest&, httplib::Response& response) {
         response.set_redirect(redirect_to, 302);
       },
       "HTTP 302"},
      {"body over the limit",
       [](const SeenRequest&, httplib::Response& response) {
         response.set_chunked_content_provider(
             "application/json",
             [sent = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
               static const std::string block(1 << 20, ' ');
               if (sent > kRevitServerBodyLimit + block.size()) {
                 sink.done();
                 return true;
               }
               sent += block.size();
               return sink.write(block.data(), block.size());
             });
       },
       "Ответ Revit Server больше 64 МБ."},
      {"not JSON",
       [](const SeenRequest&, httplib::Response& response) {
         response.set_content("<html>Service Unavailable</html>", "text/html");
       },
       "Ошибка разбора JSON от Revit Server: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeRevitServer server(c.answer);
    App app = make_app(server.profile());
    WindowServices services(app);
    FolderContents shown;
    shown.path = "Shown";
    app.revit_server->contents = shown;
    app.revit_server->current_path = "Shown";
    RevitServerRequests frame;
    frame.folder_target = "Bad";
    act_on_revit_server_requests(services, *app.revit_server, frame);
    run_jobs_out(app);
    ASSERT_TRUE(app.revit_server->status);
    EXPECT_NE(app.revit_server->status->find(c.status), std::string::npos)
        << *app.revit_server->status;
    EXPECT_FALSE(app.revit_server->status_ok);
    ASSERT_TRUE(app.revit_server->contents);
    EXPECT_EQ(app.revit_server->contents->path, "Shown");
    EXPECT_EQ(app.revit_server->current_path, "Shown");
    EXPECT_EQ(server.seen().size(), 1u);
  }
  EXPECT_TRUE(elsewhere.seen().empty()) << "the redirect was followed";
}

// A server that does not answer within the probe's time-out: the window
// stops waiting and says why, instead of staying busy.
TEST_F(RevitServerEventsTest, AServerThatAnswersTooLateTimesOut) {
  std::atomic<bool> release{false};
  FakeRevitServer server([&](const SeenRequest&, httplib::Response& response) {
    for (int i = 0; i < 100 && !release; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    response.set_content(R"({"MachineName":"late"})", "application/json");
  });
  RevitServerProfile profile = server.profile();
  profile.year = 2024;
  App app = make_app(profile);
  WindowServices services(app);
  RevitServerRequests frame;
  frame.connect = true;
  const auto started = std::chrono::steady_clock::now();
  act_on_revit_server_requests(services, *app.revit_server, frame);
  run_jobs_out(app);
  release = true;
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_LT(waited, std::chrono::seconds(5));
  ASSERT_TRUE(app.revit_server->status);
  EXPECT_TRUE(app.revit_server->status->starts_with("Ошибка чтения ответа Revit Server: "))
      << *app.revit_server->status;
  EXPECT_FALSE(app.revit_server->status_ok);
  EXPECT_FALSE(app.revit_server->busy);
  EXPECT_TRUE(app.revit_server->versions.empty());
}

}  // namespace
}  // namespace dorvek
