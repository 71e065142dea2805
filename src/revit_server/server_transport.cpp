#include "src/revit_server/server_transport.hpp"

#include <algorithm>
#include <map>
#include <memory>

#include <httplib.h>
#include <netdb.h>
#include <sys/socket.h>

#include "src/i18n/tr.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/json/document.hpp"
#include "src/revit_server/server_client.hpp"
#include "src/revit_server/server_identity.hpp"

namespace dorvek {
namespace {

constexpr std::string_view kResolveFailure = "Не удалось разрешить адрес {0}: {1}";
constexpr std::string_view kConnectFailure = "Нет подключения к {0}: {1}";

// What went wrong, in the words of the layer that saw it.
std::string_view client_error_text(httplib::Error error) {
  switch (error) {
    case httplib::Error::Connection: return "connection failed";
    case httplib::Error::ConnectionTimeout: return "connection timed out";
    case httplib::Error::Read: return "read failed or timed out";
    case httplib::Error::Write: return "write failed";
    case httplib::Error::SSLConnection: return "TLS handshake failed";
    case httplib::Error::SSLLoadingCerts: return "the system's certificates could not be loaded";
    case httplib::Error::SSLServerVerification: return "the server's certificate is not trusted";
    default: return "request failed";
  }
}

// A host as typed, without the brackets of an IPv6 address: what the
// resolver takes.
std::string_view bare_host(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return host.substr(1, host.size() - 2);
  return host;
}

// A host name or address and nothing else: no blank, no control character,
// nothing that would end a header line or start a path, a query or a user.
bool is_plain_host(std::string_view host) {
  return std::ranges::none_of(host, [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F || c == '/' || c == '\\' || c == '?' || c == '#' || c == '@';
  });
}

// The first address the resolver gives, as numeric text; only that one is
// tried, so an unreachable host costs one connection attempt.
std::expected<std::string, std::string> first_address(std::string_view host,
                                                      const std::string& authority) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string name(host);
  if (const int failed = ::getaddrinfo(name.c_str(), nullptr, &hints, &found); failed != 0)
    return std::unexpected(tr_format(kResolveFailure, authority, ::gai_strerror(failed)));
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
  if (!found) return std::unexpected(tr_format("Нет сетевых адресов для {0}", authority));
  char text[NI_MAXHOST] = {};
  if (::getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0,
                    NI_NUMERICHOST) != 0)
    return std::unexpected(tr_format("Нет сетевых адресов для {0}", authority));
  return std::string(text);
}

std::unique_ptr<httplib::ClientImpl> make_client(const RevitServerProfile& profile,
                                                 const std::string& host) {
  if (profile.use_https) {
    auto client = std::make_unique<httplib::SSLClient>(host, profile.http_port);
    client->enable_server_certificate_verification(true);
    return client;
  }
  return std::make_unique<httplib::ClientImpl>(host, profile.http_port);
}

}  // namespace

std::expected<HttpResponse, std::string> RevitServerClient::request(
    const RevitServerProfile& profile, std::string_view method, std::string_view path,
    std::uint64_t timeout_seconds) {
  const std::string host(trim_unicode_whitespace(profile.host));
  if (host.empty()) return std::unexpected(std::string(tr("Укажите адрес Revit Server.")));
  if (!is_plain_host(host))
    return std::unexpected(tr_format("Некорректный адрес Revit Server: {0}", host));
  const std::string port = std::to_string(profile.http_port);
  const std::string authority = host + ":" + port;
  const std::string url = "https://" + authority + std::string(path);

  const std::string bare(bare_host(host));
  auto address = first_address(bare, authority);
  if (!address) return std::unexpected(address.error());

  std::unique_ptr<httplib::ClientImpl> client = make_client(profile, bare);
  client->set_hostname_addr_map({{bare, *address}});
  const auto seconds = static_cast<time_t>(std::min<std::uint64_t>(timeout_seconds, 3600));
  client->set_connection_timeout(seconds);
  client->set_read_timeout(seconds);
  client->set_write_timeout(seconds);
  client->set_keep_alive(false);
  client->set_follow_location(false);

  const std::string user_name(trim_unicode_whitespace(profile.username));
  const bool default_port = profile.http_port == (profile.use_https ? 443 : 80);
  httplib::Request request;
  request.method = std::string(method);
  request.path = std::string(path);
  request.headers = {
      {"Host", default_port ? host : authority},
      {"User-Name", percent_encode(user_name.empty() ? default_user_name() : user_name)},
      {"User-Machine-Name", percent_encode(local_machine_name())},
      {"Operation-GUID", make_operation_guid()},
      {"Accept", "application/json"},
      {"Connection", "close"},
  };
  // The server wants to hear that the body is empty; the client says so by
  // itself for the methods that usually carry one.
  if (method == "DELETE") request.headers.emplace("Content-Length", "0");

  std::string body;
  bool too_large = false;
  request.content_receiver = [&](const char* data, std::size_t length, std::uint64_t,
                                 std::uint64_t announced) {
    // Room for the whole body at once when its length is told and allowed,
    // instead of growing a large listing by doubling.
    if (body.empty() && announced <= kRevitServerBodyLimit) body.reserve(announced);
    if (body.size() + length > kRevitServerBodyLimit) {
      too_large = true;
      return false;
    }
    body.append(data, length);
    return true;
  };
  httplib::Result result = client->send(request);
  if (too_large) {
    return std::unexpected(
        tr_format("Ответ Revit Server больше {0} МБ.", kRevitServerBodyLimit >> 20));
  }
  if (!result) {
    const httplib::Error error = result.error();
    const std::string_view why = client_error_text(error);
    if (profile.use_https && error != httplib::Error::Connection &&
        error != httplib::Error::ConnectionTimeout)
      return std::unexpected(tr_format("HTTPS-запрос к {0} завершился ошибкой: {1}", url, why));
    switch (error) {
      case httplib::Error::Connection:
      case httplib::Error::ConnectionTimeout:
        return std::unexpected(tr_format(kConnectFailure, authority, why));
      case httplib::Error::Write:
        return std::unexpected(tr_format("Ошибка отправки HTTP-запроса: {0}", why));
      default: return std::unexpected(tr_format("Ошибка чтения ответа Revit Server: {0}", why));
    }
  }
  return HttpResponse{.body = std::move(body),
                      .status = static_cast<std::uint16_t>(result->status)};
}

std::expected<json::JsonValue, std::string> parse_server_json(std::string_view body) {
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  auto value = json::parse<json::JsonValue>(body);
  if (value) return std::move(*value);
  return std::unexpected(tr_format("Ошибка разбора JSON от Revit Server: {0} ({1})",
                                   value.error().display(),
                                   to_valid_utf8_lossy(body.substr(0, 180))));
}

bool is_connection_level_failure(std::string_view error) {
  // The two templates up to their first placeholder, as the current language
  // writes them.
  for (const std::string_view key : {kResolveFailure, kConnectFailure}) {
    const std::string_view text = tr(key);
    const std::string_view head = text.substr(0, text.find("{0}"));
    if (!head.empty() && error.starts_with(head)) return true;
  }
  return false;
}

}  // namespace dorvek
