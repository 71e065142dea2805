// Translation lookups (run for every text of every frame) and the MCP stdio
// line loop on small messages, each beside the cost it cannot beat.

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "src/i18n/language.hpp"
#include "src/json/document.hpp"
#include "src/i18n/tr.hpp"
#include "src/main/mcp_stdio_server.hpp"
#include "src/main/stdio_line_loop.hpp"

namespace {

std::size_t g_allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The replaced operator new allocates with malloc, so free is the match;
// GCC cannot see that through the replacement.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using dorvek::Language;

void run_lookups(benchmark::State& state, Language language, std::string_view key) {
  dorvek::set_current_language(language);
  std::size_t before = g_allocations;
  for (auto _ : state) {
    std::string_view text = dorvek::tr(key);
    benchmark::DoNotOptimize(text);
  }
  state.counters["allocations"] =
      static_cast<double>(g_allocations - before) / static_cast<double>(state.iterations());
  dorvek::set_current_language(Language::Russian);
}

void BM_TrMainTable(benchmark::State& s) { run_lookups(s, Language::German, "Сохранить"); }
void BM_TrCategoryTable(benchmark::State& s) { run_lookups(s, Language::Japanese, "Антураж"); }
void BM_TrMissingKey(benchmark::State& s) {
  run_lookups(s, Language::English, "Нет такого текста");
}
void BM_TrRussian(benchmark::State& s) { run_lookups(s, Language::Russian, "Сохранить"); }
BENCHMARK(BM_TrMainTable);
BENCHMARK(BM_TrCategoryTable);
BENCHMARK(BM_TrMissingKey);
BENCHMARK(BM_TrRussian);

// Limit: one comparison of the key against one row, what a lookup repeats
// about 13 times in a full-size table.
void BM_KeyCompare(benchmark::State& state) {
  std::string a = "Сохранить как…", b = "Сохранить";
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::string_view(a) < std::string_view(b));
  }
}
BENCHMARK(BM_KeyCompare);

void BM_TrFormat(benchmark::State& state) {
  dorvek::set_current_language(Language::English);
  for (auto _ : state) {
    std::string text = dorvek::tr_format("Инструменты MCP ({0})", 42);
    benchmark::DoNotOptimize(text);
  }
  dorvek::set_current_language(Language::Russian);
}
BENCHMARK(BM_TrFormat);

constexpr int kMessages = 20000;

// An in-memory input of small requests and notifications, one a line.
int small_messages_file(std::size_t& bytes) {
  std::string input;
  for (int i = 0; i < kMessages; ++i) {
    if (i % 4 == 3) {
      input += R"({"jsonrpc":"2.0","method":"notifications/progress","params":{"value":)" +
               std::to_string(i) + "}}\n";
    } else {
      input += R"({"jsonrpc":"2.0","id":)" + std::to_string(i) +
               R"(,"method":"tools/call","params":{"name":"list_levels","arguments":{}}})"
               "\n";
    }
  }
  bytes = input.size();
  int fd = ::memfd_create("i18n_bench", MFD_CLOEXEC);
  if (::write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) std::abort();
  return fd;
}

class CountingHandler : public dorvek::StdioMessageHandler {
 public:
  std::optional<std::string> handle_message(std::string_view message) override {
    benchmark::DoNotOptimize(message.data());
    return std::nullopt;
  }
};

void run_loop(benchmark::State& state, dorvek::StdioMessageHandler& handler) {
  std::size_t bytes = 0;
  int in = small_messages_file(bytes);
  int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (auto _ : state) {
    ::lseek(in, 0, SEEK_SET);
    auto stats = dorvek::run_stdio_line_loop(in, out, handler);
    if (!stats || stats->messages != kMessages) state.SkipWithError("loop failed");
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  ::close(in);
  ::close(out);
}

// Framing alone: read, split into lines, hand over.
void BM_StdioLoopFraming(benchmark::State& state) {
  CountingHandler handler;
  run_loop(state, handler);
}
BENCHMARK(BM_StdioLoopFraming);

// Framing, JSON parsing, the reply and its write (replies go to /dev/null).
void BM_StdioLoopWithReplies(benchmark::State& state) {
  // A router that answers every request with the same small error, so the
  // figure is the stdio layer's own cost, not a backend's.
  struct FixedReplyRouter final : dorvek::McpStdioRouter {
    std::optional<dorvek::json::JsonValue> route(const dorvek::json::JsonValue&) override {
      return reply;
    }
    dorvek::json::JsonValue reply = *dorvek::json::parse_json_text(
        R"({"error":{"code":-32601,"message":"Method not found"},"id":1,"jsonrpc":"2.0"})");
  } router;
  dorvek::McpStdioHandler handler(router);
  run_loop(state, handler);
}
BENCHMARK(BM_StdioLoopWithReplies);

// Limit: reading the same bytes through the same 8 KiB buffer and finding
// the line feeds, nothing else.
void BM_ReadAndFindLineFeeds(benchmark::State& state) {
  std::size_t bytes = 0;
  int in = small_messages_file(bytes);
  char buffer[dorvek::kStdioReadBufferBytes];
  for (auto _ : state) {
    ::lseek(in, 0, SEEK_SET);
    std::size_t lines = 0;
    for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;) {
      for (const char* p = buffer;
           (p = static_cast<const char*>(std::memchr(p, '\n', buffer + n - p))); ++p) {
        ++lines;
      }
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  ::close(in);
}
BENCHMARK(BM_ReadAndFindLineFeeds);

}  // namespace
