// The Revit Server client against a small fake administration service on a
// loopback port: what it sends, how it reads the answers, and how failures
// read.

#include "src/revit_server/server_client.hpp"

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "src/i18n/language.hpp"
#include "src/revit_server/fake_revit_server_test_support.hpp"
#include "src/revit_server/server_identity.hpp"

namespace dorvek {
namespace {

using test::FakeRevitServer;
using test::SeenRequest;

// Failure messages and labels come back translated, and many tests compare them word for word, so
// this fixture fixes the language to Russian for each test and puts the earlier one back
// afterwards. The tests declared with plain TEST compare no translated text and do without it.
class RevitServerClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The language is process-wide state, so it has to be read before the next line replaces it;
    // otherwise TearDown would restore Russian.
    saved_ = current_language();
    set_current_language(Language::Russian);
  }
  void TearDown() override { set_current_language(saved_); }
  Language saved_{};
};

// A port nothing listens on: bound, then closed again.
std::uint16_t closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroing the structure leaves sin_port at 0, which asks the system to pick a free port;
  // getsockname then writes the chosen one back into the same structure.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Passed to getsockname as both input and output: it must hold the size of the buffer before the
  // call.
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  // The port is stored in network byte order, while the profile takes it in the host's.
  return ntohs(address.sin_port);
}

TEST(RevitServerListing, EntriesNeedATextNameAndReadNumbersLeniently) {
  // The result is dereferenced without a check, so the texts given to this helper must be valid
  // JSON; only the shape of the value may be odd.
  const auto item = [](std::string_view text) { return *parse_server_json(text); };
  EXPECT_FALSE(parse_revit_server_folder(item(R"({"Size": 4})")));
  EXPECT_FALSE(parse_revit_server_folder(item(R"({"Name": 7})")));
  EXPECT_FALSE(parse_revit_server_model(item(R"([1, 2])"), 2024));
  const auto folder = parse_revit_server_folder(
      item(R"({"Name": "A", "Size": 12.5, "HasContents": 1, "LockState": -3, "LockContext": 5})"));
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->name, "A");
  // 12.5 is not cut down to 12: a number with a fraction counts as mistyped and the member keeps
  // its default.
  EXPECT_EQ(folder->size, 0) << "a floating-point size";
  EXPECT_FALSE(folder->has_contents) << "not a boolean";
  // Lock states are taken as sent, negative ones included; deciding which are known is left to
  // lock_state_label.
  EXPECT_EQ(folder->lock_state, -3);
  EXPECT_FALSE(folder->lock_context);
  const auto model = parse_revit_server_model(
      item(R"({"Name": "m.rvt", "ModelSize": 18446744073709551615, "SupportSize": -2,
               "LockState": 4294967297, "LockContext": "x"})"),
      2024);
  ASSERT_TRUE(model);
  EXPECT_EQ(model->product_version, 2024) << "the server's default";
  // 18446744073709551615 is 2^64 - 1, too large for a signed 64-bit size, so the default 0 is used
  // instead of a value wrapped to -1.
  EXPECT_EQ(model->model_size, 0) << "beyond the signed range";
  EXPECT_EQ(model->support_size, -2);
  // 4294967297 is 2^32 + 1. It fits in 64 signed bits, so it is accepted and then narrowed to 32
  // bits, which leaves 1. An oversized lock state is thus treated differently from an oversized
  // size.
  EXPECT_EQ(model->lock_state, 1) << "the low 32 bits";
  EXPECT_EQ(model->lock_context, "x");
  EXPECT_EQ(parse_revit_server_model(item(R"({"Name": "m", "ProductVersion": 2019})"), 2024)
                ->product_version,
            2019);
}

TEST_F(RevitServerClientTest, RequestCarriesTheIdentityAndTheRightHeaders) {
  FakeRevitServer server([](const SeenRequest&) -> FakeRevitServer::Reply { return {200, "{}"}; });
  RevitServerProfile profile = server.profile();
  ASSERT_TRUE(RevitServerClient::request(profile, "GET", "/a%7Cb", 3));
  ASSERT_TRUE(RevitServerClient::request(profile, "PUT", "/p", 3));
  ASSERT_TRUE(RevitServerClient::request(profile, "DELETE", "/d", 3));
  // Set only after the first three requests, so that the last one, seen[3] below, is the one sent
  // with a blank user name.
  profile.username = "   ";
  ASSERT_TRUE(RevitServerClient::request(profile, "GET", "/g", 3));
  const std::vector<SeenRequest> seen = server.seen();
  // Fatal on purpose: the checks below index the list up to 3 and would read past its end if a
  // request had not arrived.
  ASSERT_EQ(seen.size(), 4u);

  EXPECT_EQ(seen[0].method, "GET");
  // The fake server decodes the escapes of header values again.
  EXPECT_EQ(seen[0].header("User-Name"), "Иван Петров");
  // Because the fake server decodes header values, the comparison above cannot show the escaped
  // form; the encoding is checked separately, byte by byte of the UTF-8 text.
  EXPECT_EQ(percent_encode("Иван Петров"),
            "%D0%98%D0%B2%D0%B0%D0%BD%20%D0%9F%D0%B5%D1%82%D1%80%D0%BE%D0%B2");
  EXPECT_EQ(seen[0].header("User-Machine-Name"), local_machine_name());
  EXPECT_EQ(seen[0].header("Accept"), "application/json");
  EXPECT_EQ(seen[0].header("Host"), "127.0.0.1:" + std::to_string(profile.http_port));
  // Checking the value alone could miss a header that was sent twice, so the number of occurrences
  // is checked as well.
  EXPECT_EQ(seen[0].header_count("Host"), 1u);
  // A random (version 4, RFC 4122 variant) GUID in lower-case hex.
  const auto is_v4_guid = [](std::string_view g) {
    // In the pattern, x stands for a lower-case hex digit and v for one of 8, 9, a or b; the
    // dashes and the 4 must match exactly.
    constexpr std::string_view shape = "xxxxxxxx-xxxx-4xxx-vxxx-xxxxxxxxxxxx";
    // Equal lengths are required before the loop, which uses one index for both strings.
    if (g.size() != shape.size()) return false;
    for (std::size_t i = 0; i < g.size(); ++i) {
      const char c = g[i];
      const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
      const bool ok = shape[i] == 'x'   ? hex
                      : shape[i] == 'v' ? std::string_view("89ab").contains(c)
                                        : c == shape[i];
      if (!ok) return false;
    }
    return true;
  };
  EXPECT_TRUE(is_v4_guid(seen[0].header("Operation-GUID"))) << seen[0].header("Operation-GUID");
  // The GUID identifies a single operation, so two requests made from the same profile must not
  // share it.
  EXPECT_NE(seen[0].header("Operation-GUID"), seen[1].header("Operation-GUID"));
  // Only the methods that may carry a body say that theirs is empty, once.
  EXPECT_EQ(seen[0].header_count("Content-Length"), 0u);
  EXPECT_EQ(seen[1].header_count("Content-Length"), 1u);
  EXPECT_EQ(seen[1].header("Content-Length"), "0");
  EXPECT_EQ(seen[2].header_count("Content-Length"), 1u);
  EXPECT_EQ(seen[2].header("Content-Length"), "0");
  // A user name of blanks sends the signed-in user's.
  EXPECT_EQ(seen[3].header("User-Name"), default_user_name());
}

TEST_F(RevitServerClientTest, AnErrorStatusIsAResponseAndTransportFailuresReadClearly) {
  // An empty body with status 404 shows that neither the status nor the lack of content turns an
  // answer into an error at this level; the operations built on request judge the status
  // themselves.
  FakeRevitServer server([](const SeenRequest&) -> FakeRevitServer::Reply { return {404, ""}; });
  auto response = RevitServerClient::request(server.profile(), "GET", "/x", 3);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 404);
  EXPECT_EQ(response->body, "");

  RevitServerProfile profile = server.profile();
  // A host of blanks counts as no host and gets its own message, distinct from the one for a
  // malformed address below.
  profile.host = "  ";
  EXPECT_EQ(RevitServerClient::request(profile, "GET", "/x", 3).error(),
            "Укажите адрес Revit Server.");
  // A host that would end the header line (or begin a path) never reaches
  // the request head.
  for (const char* host : {"127.0.0.1\r\nX-Injected: 1", "srv/evil", "user@srv", "a b"}) {
    // The port still belongs to the running fake server, so a request that slipped through could
    // be noticed by the count after the loop.
    profile.host = host;
    const auto refused = RevitServerClient::request(profile, "GET", "/x", 3);
    ASSERT_FALSE(refused) << host;
    EXPECT_TRUE(refused.error().starts_with("Некорректный адрес Revit Server: ")) << host;
  }
  // Only the first request, answered with 404, arrived; the blank host and the four malformed ones
  // were refused before anything was sent.
  EXPECT_EQ(server.seen().size(), 1u);

  profile.host = "127.0.0.1";
  profile.http_port = closed_port();
  const auto refused = RevitServerClient::request(profile, "GET", "/x", 3);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Нет подключения к 127.0.0.1:")) << refused.error();
  // The classification works on the translated message itself, so the wording of connection
  // failures and this check have to change together.
  EXPECT_TRUE(is_connection_level_failure(refused.error()));

  // The .invalid top-level domain is reserved and never resolves, so the failure arises at name
  // lookup and not at connecting.
  profile.host = "no-such-host.invalid";
  const auto unresolved = RevitServerClient::request(profile, "GET", "/x", 3);
  ASSERT_FALSE(unresolved);
  EXPECT_TRUE(unresolved.error().starts_with("Не удалось разрешить адрес no-such-host.invalid:"))
      << unresolved.error();
  EXPECT_TRUE(is_connection_level_failure(unresolved.error()));
  // An HTTP status means the host was reached, so such a message must not count as a connection
  // failure.
  EXPECT_FALSE(is_connection_level_failure("HTTP 404 на /x"));
}

TEST_F(RevitServerClientTest, DiscoveryProbesTheYearsNewestFirst) {
  // Two of the probed years exist here: 2025 with a full answer and 2023 with a bare one. The
  // slash in the search text ties the match to the service name in the path.
  FakeRevitServer server([](const SeenRequest& r) -> FakeRevitServer::Reply {
    if (r.path.find("Service2025/") != std::string::npos)
      return {200, R"({"MachineName":"RS1","ServerRoles":[0,1,"x",2],"Servers":["a",3]})"};
    // An empty object behind a byte order mark is still a running service; every property then
    // takes its default.
    if (r.path.find("Service2023/") != std::string::npos) return {200, "\xEF\xBB\xBF{}"};
    return {404, ""};
  });
  auto found = RevitServerClient::discover_services(server.profile());
  ASSERT_TRUE(found) << found.error();
  // Years answered with 404 are skipped, and one missing service does not fail the probe.
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0].year, 2025u);
  EXPECT_EQ((*found)[0].machine_name, "RS1");
  // The text item is left out while the numbers around it keep their order; the list of servers
  // drops its number in the same way.
  EXPECT_EQ((*found)[0].server_roles, (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ((*found)[0].servers, (std::vector<std::string>{"a"}));
  EXPECT_EQ((*found)[1].year, 2023u);
  // Without a "MachineName" the host from the profile stands in, so an entry still has something
  // to show.
  EXPECT_EQ((*found)[1].machine_name, "127.0.0.1");
  EXPECT_EQ((*found)[1].max_folder_path_length, 98);
  EXPECT_EQ((*found)[1].max_model_name_length, 40);
  const auto seen = server.seen();
  // 2027 down to 2012 with both ends included makes 16 requests; finding 2025 does not stop the
  // probe.
  ASSERT_EQ(seen.size(), 16u);
  EXPECT_EQ(seen.front().path,
            "/RevitServerAdminRESTService2027/AdminRESTService.svc/serverproperties");
  // The last year tried is 2012, whose service path carries no year.
  EXPECT_EQ(seen.back().path, "/RevitServerAdminRESTService/AdminRESTService.svc/serverproperties");

  // A profile with a year asks that year alone.
  RevitServerProfile fixed = server.profile();
  fixed.year = 2024;
  const auto alone = RevitServerClient::discover_services(fixed);
  ASSERT_FALSE(alone);
  // With a single year the failure of that request is returned as it is, not the summary saying
  // that no service was found.
  EXPECT_EQ(alone.error(),
            "HTTP 404 на /RevitServerAdminRESTService2024/AdminRESTService.svc/serverproperties");
  // The 16 requests of the first probe plus exactly one more.
  EXPECT_EQ(server.seen().size(), 17u);
}

TEST_F(RevitServerClientTest, DiscoveryFailuresNameTheHostOrTheConnection) {
  FakeRevitServer server([](const SeenRequest&) -> FakeRevitServer::Reply { return {404, ""}; });
  const RevitServerProfile profile = server.profile();
  // When the host answers but no year has a service, the message names the host, the port and the
  // range of years tried, which corresponds to kOldestServerYear and kNewestServerYear.
  EXPECT_EQ(RevitServerClient::discover_services(profile).error(),
            "На 127.0.0.1:" + std::to_string(profile.http_port) +
                " не обнаружен ни один сервис Revit Server (2012–2027).");
  RevitServerProfile closed = profile;
  closed.http_port = closed_port();
  // A refused connection would be the same for each year, so the probe reports it instead of the
  // summary above.
  const auto refused = RevitServerClient::discover_services(closed);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Нет подключения к ")) << refused.error();
}

TEST_F(RevitServerClientTest, ListingsReadLenientlyAndNameTheirPath) {
  FakeRevitServer server([](const SeenRequest& r) -> FakeRevitServer::Reply {
    // This check has to come first: the path for folder Q also ends with "/contents" and would
    // otherwise get the successful listing.
    if (r.path.find("%7CQ/") != std::string::npos) return {403, ""};
    if (r.path.ends_with("/contents")) {
      return {200, R"({"Path":"|Projects","DriveFreeSpace":1024,"DriveSpace":4096,
        "Folders":[{"Name":"A","Size":5,"HasContents":true,"LockState":1,"LockContext":"x"},
                   {"Size":7}, 3, {"Name":"B","HasContents":"yes","Size":1.5}],
        "Models":[{"Name":"T.rvt","ModelSize":100,"SupportSize":20},
                  {"Name":"U.rvt","ProductVersion":2022,"LockState":9}, {"Name":4}]})"};
    }
    if (r.path.ends_with("/modelinfo"))
      return {200,
              R"({"DateModified":"/Date(1700000000000+0300)/","ModelGUID":"g","ModelSize":9})"};
    if (r.path.ends_with("/history"))
      return {200, R"({"Items":[{"VersionNumber":3,"User":"ann","Date":" 2024-01-02 "}, 7]})"};
    return {403, ""};
  });
  const RevitServerProfile profile = server.profile();
  auto contents = RevitServerClient::folder_contents(profile, 2024, "Projects/2024 House");
  ASSERT_TRUE(contents) << contents.error();
  EXPECT_EQ(server.seen().back().path,
            "/RevitServerAdminRESTService2024/AdminRESTService.svc/%7CProjects%7C2024%20House/"
            "contents");
  // The path is the one asked for, not the "Path" member of the answer, which says "|Projects"
  // here.
  EXPECT_EQ(contents->path, "Projects/2024 House");
  // Of the four items, the one without a name and the bare number are skipped; A and B remain in
  // the order sent.
  ASSERT_EQ(contents->folders.size(), 2u);
  EXPECT_EQ(contents->folders[0].name, "A");
  EXPECT_TRUE(contents->folders[0].has_contents);
  EXPECT_EQ(contents->folders[0].lock_context, "x");
  EXPECT_FALSE(contents->folders[1].has_contents);
  EXPECT_EQ(contents->folders[1].size, 0);  // 1.5 is not an integer
  ASSERT_EQ(contents->models.size(), 2u);
  EXPECT_EQ(contents->models[0].product_version, 2024);  // the listing's year
  EXPECT_EQ(contents->models[0].support_size, 20);
  EXPECT_EQ(contents->models[1].product_version, 2022);
  // State 9 is stored unchanged and only its label falls back to the unknown one.
  EXPECT_EQ(lock_state_label(contents->models[1].lock_state), "Неизвестно");
  EXPECT_EQ(contents->drive_free_space, 1024);
  EXPECT_EQ(contents->drive_space, 4096);

  auto info = RevitServerClient::model_info(profile, 2024, "P/T.rvt");
  ASSERT_TRUE(info) << info.error();
  // 1700000000000 ms is 22:13:20 UTC. The +0300 suffix is not added, which would have moved the
  // time to 01:13 on the next day.
  EXPECT_EQ(info->date_modified, "2023-11-14 22:13");
  EXPECT_EQ(info->date_created, "");
  // A missing user is shown as a dash, whereas the missing creation date above stays empty.
  EXPECT_EQ(info->last_modified_by, "—");
  EXPECT_EQ(info->model_guid, "g");
  EXPECT_EQ(info->model_size, 9);

  auto history = RevitServerClient::model_history(profile, 2024, "P/T.rvt");
  ASSERT_TRUE(history) << history.error();
  // Unlike folder and model lists, the history keeps the number 7 as an entry made of defaults, so
  // its length equals the number of items sent.
  ASSERT_EQ(history->size(), 2u);  // an item that is not an object still counts
  EXPECT_EQ((*history)[0].version_number, 3);
  EXPECT_EQ((*history)[0].date, "2024-01-02");
  EXPECT_EQ((*history)[1].user, "—");

  // The message quotes the folder as it was asked for, not the encoded request path.
  EXPECT_EQ(RevitServerClient::folder_contents(profile, 2019, "Q").error(),
            "HTTP 403 при чтении содержимого 'Q'");
}

// A listing is read as its text goes by, never as a whole tree; what it
// gives must still be the tree's reading of the same answer, for every
// oddity a server may send, and a text the reader refuses fails with the
// tree's complaint.
TEST_F(RevitServerClientTest, AListingReadAsItComesEqualsTheTreesReading) {
  // Positions matter: the checks after the loop pick entries 3, 5 and 7, so new cases belong at
  // the end. Raw bytes such as the mark or 0xFF stand in ordinary literals joined to the raw ones,
  // because raw strings do not process escapes.
  const char* const bodies[] = {
      R"({"Folders":[{"Name":"A","Size":5}],"Models":[{"Name":"T.rvt","ModelSize":100}]})",
      "\xEF\xBB\xBF"
      R"({"Models":[{"Name":"bom.rvt"}]})",
      // The later of two equal keys wins, in a model and in the listing.
      R"({"Models":[{"Name":"a.rvt","Name":"b.rvt","ModelSize":1,"ModelSize":"x"}]})",
      R"({"Models":[{"Name":"first.rvt"}],"Models":[{"Name":"second.rvt"}]})",
      R"({"Models":[{"Name":"gone.rvt"}],"Models":7,"Folders":{"Name":"no"}})",
      R"({"Models":{"Name":"not a list"},"Models":[{"Name":"list.rvt"}]})",
      R"({"Models":[{"Name":"keep.rvt"},{"Name":"drop.rvt","Name":null}]})",
      // Items that are not objects, names that are not text, members the
      // entry does not read (nested deep), escaped keys, numbers off range.
      R"({"Models":[3,null,[{"Name":"x"}],{"Name":4},{"Na\u006de":"esc.rvt",
          "Extra":{"a":[1,{"b":[2,3]}]},"LockState":4294967297,"SupportSize":-2,
          "ModelSize":18446744073709551615,"ProductVersion":2019.5,"LockContext":"ctx"}]})",
      R"({"DriveFreeSpace":10,"DriveSpace":-4,"LockState":2,"Models":[]})",
      R"([{"Name":"an array"}])",
      R"("text")",
      R"({})",
      // Refused text: the complaint is the tree's.
      R"({"Models":[{"Name":"a.rvt"}] x)",
      R"({"Models":[{"Name":"a.rvt",}]})",
      R"({"Models":[{"Name":"bad)"
      "\xFF"
      R"("}]})",
      R"({"Models":[{"Name":"a.rvt"})",
      "",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    const auto streamed = read_folder_contents(body, 2024, "P");
    const auto tree = parse_server_json(body);
    // The tree reader decides whether a text is valid. If it refuses one, the streaming reader
    // must refuse it too, with the same message, even where it had already read some models.
    if (!tree) {
      ASSERT_FALSE(streamed);
      EXPECT_EQ(streamed.error(), tree.error());
      continue;
    }
    ASSERT_TRUE(streamed) << streamed.error();
    // The defaulted comparison covers each member, the entries in both lists included, so a member
    // added to these structures is compared here without further work.
    EXPECT_EQ(*streamed, folder_contents_of(*tree, 2024, "P"));
  }
  // The cases above really take the lists: the first and the later keys.
  EXPECT_EQ(read_folder_contents(bodies[3], 2024, "P")->models.at(0).name, "second.rvt");
  // The first "Models" is an object and yields nothing; the later array under the same key still
  // has to be read.
  EXPECT_EQ(read_folder_contents(bodies[5], 2024, "P")->models.at(0).name, "list.rvt");
  EXPECT_EQ(read_folder_contents(bodies[7], 2024, "P")->models.at(0).name, "esc.rvt");
}

TEST_F(RevitServerClientTest, FolderCreationAndLocksUseTheirMethodsAndStatuses) {
  int next_status = 500;
  // The handler holds next_status by reference and reads it when a request arrives. As the client
  // calls block, each assignment below sets the answer to the calls after it.
  FakeRevitServer server([&](const SeenRequest&) -> FakeRevitServer::Reply {
    return {next_status, ""};
  });
  const RevitServerProfile profile = server.profile();
  // An existing folder answers 500: done all the same.
  EXPECT_TRUE(RevitServerClient::create_folder(profile, 2024, " /Projects/ ", " New "));
  EXPECT_EQ(server.seen().back().method, "PUT");
  // Blanks and slashes around both parts are gone: " /Projects/ " and " New " join to
  // "Projects/New" before encoding.
  EXPECT_EQ(server.seen().back().path,
            "/RevitServerAdminRESTService2024/AdminRESTService.svc/%7CProjects%7CNew");
  next_status = 403;
  // Only 500 is taken as an existing folder; other error statuses fail, with the new folder's name
  // in the message and not its parent.
  EXPECT_EQ(RevitServerClient::create_folder(profile, 2024, "Projects", "New").error(),
            "HTTP 403 при создании папки 'New'");
  next_status = 500;
  // The same 500 that create_folder accepts is a failure for a lock.
  EXPECT_EQ(RevitServerClient::set_lock(profile, 2024, "P/T.rvt", true).error(),
            "HTTP 500 при изменении блокировки 'P/T.rvt'");
  next_status = 200;
  EXPECT_TRUE(RevitServerClient::set_lock(profile, 2024, "P/T.rvt", true));
  EXPECT_EQ(server.seen().back().method, "PUT");
  EXPECT_TRUE(server.seen().back().path.ends_with("/%7CP%7CT.rvt/lock"));
  EXPECT_EQ(server.seen().back().query, "");
  EXPECT_TRUE(RevitServerClient::set_lock(profile, 2024, "P/T.rvt", false));
  EXPECT_EQ(server.seen().back().method, "DELETE");
  EXPECT_TRUE(server.seen().back().path.ends_with("/%7CP%7CT.rvt/lock"));
  // Locking and unlocking share one path and differ by method; only the unlocking request carries
  // a query.
  EXPECT_EQ(server.seen().back().query, "objectMustExist=true");
}

TEST_F(RevitServerClientTest, ServerJsonSkipsTheMarkAndQuotesOnlyTheStartOfABadBody) {
  // Besides the mark, blanks before the value and a line end after it must not make the answer
  // invalid.
  EXPECT_TRUE(parse_server_json("\xEF\xBB\xBF {\"a\":1} \r\n"));
  // 1000 characters in all, well beyond the part of a bad body that an error message quotes.
  const std::string bad = "<html>" + std::string(994, 'x');
  const auto failed = parse_server_json(bad);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Ошибка разбора JSON от Revit Server: "));
  // Together these two searches fix the quoted length at exactly 180: that many characters appear
  // between parentheses, and the first 181 appear nowhere.
  EXPECT_NE(failed.error().find("(" + bad.substr(0, 180) + ")"), std::string::npos);
  EXPECT_EQ(failed.error().find(bad.substr(0, 181)), std::string::npos);
}

TEST(RevitServerTextsTest, PathsAndBasesTable) {
  EXPECT_EQ(admin_base_path(2012), "/RevitServerAdminRESTService/AdminRESTService.svc");
  // 2013 is the first year written into the path, so these two lines check both sides of the
  // boundary.
  EXPECT_EQ(admin_base_path(2013), "/RevitServerAdminRESTService2013/AdminRESTService.svc");
  // Slash, backslash and bar all separate parts. Empty parts vanish, so "a//b" gives two parts and
  // "c/" leaves no trailing separator; a path with no parts at all is the root.
  const std::pair<const char*, const char*> encodings[] = {
      {"", "%7C"},
      {"/", "%7C"},
      {"|", "%7C"},
      {"\\", "%7C"},
      {"a\\b|c/", "%7Ca%7Cb%7Cc"},
      {"Projects/2024 House", "%7CProjects%7C2024%20House"},
      {"a//b", "%7Ca%7Cb"}};
  for (const auto& [path, encoded] : encodings)
    EXPECT_EQ(encode_server_path(path), encoded) << path;
  EXPECT_EQ(join_server_path("/Projects/", "  New "), "Projects/New");
  EXPECT_EQ(join_server_path("", "New"), "New");
  // A child made only of separators is empty after stripping, and no slash is left behind the
  // parent.
  EXPECT_EQ(join_server_path("P", "|"), "P");
  EXPECT_EQ(join_server_path(" ", ""), "");
  // The bar becomes %7C like other reserved characters, a Cyrillic letter becomes one escape per
  // UTF-8 byte, and the marks -._~ pass unchanged.
  EXPECT_EQ(percent_encode("a b|ж-._~"), "a%20b%7C%D0%B6-._~");
}

TEST_F(RevitServerClientTest, SizesDatesAndLockLabels) {
  // Units are steps of 1024, shown with no decimals for kilobytes, one for megabytes and two for
  // gigabytes. The unit is chosen before rounding: 1536 bytes is 1.5 and shows as 2, while
  // 1048575, one byte short of a megabyte, shows as 1024 kilobytes.
  const std::pair<std::int64_t, const char*> sizes[] = {{-5, "—"},
                                                        {0, "0 Б"},
                                                        {1023, "1023 Б"},
                                                        {1536, "2 КБ"},
                                                        {1048575, "1024 КБ"},
                                                        {5242880, "5.0 МБ"},
                                                        {3221225472, "3.00 ГБ"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(format_byte_size(bytes), text) << bytes;
  // A text that does not fit the date form is returned trimmed and never fails: letters, a leading
  // plus, a number beyond 64 bits or a missing end. For -1 ms, rounding down would have shown
  // 1969-12-31 23:59 instead.
  const std::pair<const char*, const char*> dates[] = {
      {"  2024-01-02 10:00 ", "2024-01-02 10:00"},
      {"/Date(1700000000000+0300)/", "2023-11-14 22:13"},
      {"/Date(-86400000)/", "1969-12-31 00:00"},
      {"/Date(-1)/", "1970-01-01 00:00"},  // seconds truncated toward zero
      {"/Date(abc)/", "/Date(abc)/"},
      {"/Date(+5)/", "/Date(+5)/"},
      {"/Date(99999999999999999999)/", "/Date(99999999999999999999)/"},
      {"/Date(5", "/Date(5"},
      {"", ""}};
  for (const auto& [text, shown] : dates) EXPECT_EQ(format_server_date(text), shown) << text;
  EXPECT_EQ(lock_state_label(0), "Открыт");
  EXPECT_EQ(lock_state_label(1), "Заблокирован");
  EXPECT_EQ(lock_state_label(5), "Операция (потомок)");
  // Known states do not end at 1; 7 and -1 below lie outside the known ones on either side.
  EXPECT_EQ(lock_state_label(7), "Неизвестно");
  EXPECT_EQ(lock_state_label(-1), "Неизвестно");
}

TEST(RevitServerIdentityTest, NamesComeFromTheEnvironmentAndGuidsNeverRepeat) {
  const char* saved_user = std::getenv("USERNAME");
  // Copied at once, because the setenv calls below may invalidate the text getenv points to. The
  // pointer itself is used later only to tell whether the variable was set.
  const std::string saved = saved_user ? saved_user : "";
  ::setenv("USERNAME", "", 1);
  EXPECT_EQ(default_user_name(), "");  // set but empty stays empty
  ::setenv("USERNAME", "\xFF", 1);
  ::setenv("USER", "bob", 1);
  // The byte 0xFF never occurs in UTF-8, so USERNAME is passed over and USER is used; an empty
  // USERNAME, as above, is accepted as it is.
  EXPECT_EQ(default_user_name(), "bob");  // not UTF-8: absent
  // A variable that was not set must be removed again, not set to empty, since default_user_name
  // treats the two differently.
  if (saved_user)
    ::setenv("USERNAME", saved.c_str(), 1);
  else
    ::unsetenv("USERNAME");
  std::set<std::string> guids;
  // A set keeps equal values once, so a single repeated GUID would leave fewer than 1000 entries.
  for (int i = 0; i < 1000; ++i) guids.insert(make_operation_guid());
  EXPECT_EQ(guids.size(), 1000u);
}

}  // namespace
}  // namespace dorvek
