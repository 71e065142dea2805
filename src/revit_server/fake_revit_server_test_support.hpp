#pragma once

// For tests: a small stand-in for a Revit Server's administration service on
// a loopback port. It records every request as sent and answers each with
// what its handler gives: a status and a JSON body, or (the raw form) any
// response at all, such as a redirect, a stream longer than a limit or an
// answer that comes too late.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

#include "src/revit_server/profiles.hpp"

namespace dorvek::test {

// What the fake server saw of one request.
struct SeenRequest {
  std::string method, path, query;
  httplib::Headers headers;
  std::size_t header_count(const std::string& name) const { return headers.count(name); }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

class FakeRevitServer {
 public:
  using Reply = std::pair<int, std::string>;
  using RawHandler = std::function<void(const SeenRequest&, httplib::Response&)>;

  explicit FakeRevitServer(std::function<Reply(const SeenRequest&)> handler)
      : FakeRevitServer(RawHandler(
            [handler = std::move(handler)](const SeenRequest& seen, httplib::Response& response) {
              const Reply reply = handler(seen);
              response.status = reply.first;
              response.set_content(reply.second, "application/json");
            })) {}

  explicit FakeRevitServer(RawHandler handler) : handler_(std::move(handler)) {
    auto answer = [this](const httplib::Request& request, httplib::Response& response) {
      // The target as sent, before the server decodes it.
      const std::string& target = request.target;
      const std::size_t question = target.find('?');
      SeenRequest seen{request.method, target.substr(0, question),
                       question == std::string::npos ? "" : target.substr(question + 1),
                       request.headers};
      {
        std::lock_guard lock(mutex_);
        seen_.push_back(seen);
      }
      // Outside the lock: a handler may take its time (a late answer).
      handler_(seen, response);
    };
    server_.Get(".*", answer);
    server_.Put(".*", answer);
    server_.Delete(".*", answer);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  FakeRevitServer(const FakeRevitServer&) = delete;
  FakeRevitServer& operator=(const FakeRevitServer&) = delete;
  ~FakeRevitServer() {
    server_.stop();
    thread_.join();
  }

  int port() const { return port_; }
  RevitServerProfile profile() const {
    RevitServerProfile p;
    p.label = "fake";
    p.host = "127.0.0.1";
    p.http_port = static_cast<std::uint16_t>(port_);
    p.username = "Иван Петров";
    return p;
  }
  std::vector<SeenRequest> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  RawHandler handler_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<SeenRequest> seen_;
};

}  // namespace dorvek::test
