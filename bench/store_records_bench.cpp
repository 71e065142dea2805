// Reading and writing the two largest per-user documents: a review history of
// 10,000 issues (one document) and a linked-model registry of 10,000 links
// (one small record file each), beside nlohmann-json's parse + dump of the
// very same texts in the same run. The record readers must stay well ahead
// of a generic tree: they fill the structs directly.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "src/linked_models/registry_record.hpp"
#include "src/review_issues/review_history.hpp"

namespace {

using namespace dorvek;

// glibc raises its mmap threshold only once a mapped block is freed, so the
// benchmark that runs first (ours or the peer's) would map and fault in its
// 14 MB texts afresh on every iteration, up to 4x slower on this machine,
// while those after it reuse the heap. Fixed thresholds give every benchmark
// the same allocator, whatever the order or filter.
const bool kSameAllocatorForAll = [] {
  // 32 << 20 is 32 MiB, above the 14 MB texts, so their buffers come from the heap instead of a
  // fresh mapping. Setting either threshold by hand also turns off glibc's own adjustment of them.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  // Freed memory at the top of the heap goes back to the system only once it exceeds 1 GiB, so the
  // next iteration finds its pages already faulted in.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return true;
}();

constexpr int kIssues = 10'000;
constexpr int kLinks = 10'000;

// Every field depends on the loop index alone, so each run measures the same document. The modulos
// vary the content: statuses, versions, both anchor kinds and issues with and without a result.
Database make_history() {
  Database db = new_review_database("model-0123456789");
  // One past the highest id given out below, so 10,001.
  db.next_id = kIssues + 1;
  for (int i = 1; i <= kIssues; ++i) {
    Issue issue;
    issue.id = static_cast<std::uint64_t>(i);
    issue.version = 1 + static_cast<std::uint64_t>(i % 3);
    issue.status = static_cast<IssueStatus>(i % 5);
    // The Cyrillic text takes two bytes a letter in UTF-8, so the readers and writers are timed on
    // more than plain ASCII.
    issue.text = "Сдвинуть стену на 200 мм к оси " + std::to_string(i % 40);
    issue.source = i % 2 ? "text" : "voice_stt";
    // Odd issues are anchored to an element and even ones to an area, 5,000 of each, so both
    // anchor forms weigh the same in the timings.
    if (i % 2) {
      ElementContext element{i,
                             "Wall " + std::to_string(i),
                             "Walls",
                             "IfcWall",
                             3,
                             77,
                             "Basic 200",
                             "Basic Wall",
                             PointM{i * 0.1, 1.5, 0.0},
                             PointM{i * 0.1 + 4.25, 1.7, 3.0},
                             json::JsonValue()};
      issue.anchor = ElementsAnchor{{element}};
    } else {
      issue.anchor = AreaAnchor{{0.5, 0.25, 0.0},
                                {10.125, 8.0, 3.0},
                                {{0.5, 0.25, 0.0}, {10.125, 0.25, 0.0}, {10.125, 8.0, 0.0}},
                                {i, i + 1, i + 2}};
    }
    issue.view = {"plan", "Level 1", 1001, 3, "Level 1", 0.0, {"A", "B", "1"}, std::nullopt};
    issue.source_id = "source-7f3a";
    issue.document_token = "doc-" + std::to_string(i % 7);
    // Integer division: issues 1 to 9 get revision 0, 10 to 19 get 1, and the last one gets 1000.
    issue.model_revision = static_cast<std::uint64_t>(i / 10);
    // Milliseconds: consecutive issues are one second apart, and each is updated half a second
    // after it was created.
    issue.created_ms = 1765000000000 + static_cast<std::uint64_t>(i) * 1000;
    issue.updated_ms = issue.created_ms + 500;
    // The same remainder as the status above, so exactly the 2,000 issues whose status value is 3
    // carry a result.
    if (i % 5 == 3) issue.result = "Applied by the agent";
    db.issues.push_back(std::move(issue));
  }
  return db;
}

std::vector<std::string> make_registry() {
  std::vector<std::string> files;
  files.reserve(kLinks);
  for (int i = 0; i < kLinks; ++i) {
    links::Record r;
    // The suffix runs from 1000 to 9999, four digits, which keeps every id at 64 characters. Ids
    // repeat from i = 9000 on, where the suffix is 1000 again; each text is parsed on its own, so
    // the equal ids never meet.
    r.id = std::string(60, 'a') + std::to_string(1000 + i % 9000);
    r.source = "/projects/Office/Links/Structure_" + std::to_string(i) + ".rvt";
    r.revision = static_cast<std::uint64_t>(i % 9);
    r.baseline.source_hash = std::string(64, 'c');
    r.baseline.lineage = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0/none/none";
    for (std::int64_t e = 0; e < 4; ++e) {
      r.baseline.elements[100000 + e] = {"Wall",
                                         std::pair<std::int64_t, std::int64_t>{e, 1700000000},
                                         std::nullopt, std::string(64, 'd')};
      r.identities[100000 + e] = static_cast<std::uint64_t>(e + 1);
    }
    // Names one of the four baseline elements, whose keys run from 100000 to 100003.
    r.changes[100001] = LinkChangeKind::Changed;
    // Identities 1 to 4 are taken by the elements above.
    r.next_identity = 5;
    files.push_back(*links::write_live_links_record(r));
  }
  return files;
}

// Built on the first call and kept until exit. The history benchmarks call it ahead of their
// loops, so generating the text isn't timed, and both sides work on the same bytes.
const std::string& history_text() {
  static const std::string text = write_review_database(make_history());
  return text;
}

// One shared set of texts for both registry benchmarks; the reference stays valid until exit.
const std::vector<std::string>& registry_files() {
  static const std::vector<std::string> files = make_registry();
  return files;
}

std::int64_t registry_bytes() {
  std::int64_t n = 0;
  for (const auto& f : registry_files()) n += static_cast<std::int64_t>(f.size());
  return n;
}

void BM_ReviewHistoryReadWrite(benchmark::State& state) {
  const std::string& text = history_text();
  for (auto _ : state) {
    auto db = parse_review_database(text);
    if (!db) state.SkipWithError("history does not read");
    std::string again = write_review_database(*db);
    benchmark::DoNotOptimize(again.data());
  }
  // Counts the text once per iteration although it is both read and written. The peer counts the
  // same way, so the two rates compare directly.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// The two halves alone, to see where the time goes.
void BM_ReviewHistoryRead(benchmark::State& state) {
  const std::string& text = history_text();
  for (auto _ : state) {
    auto db = parse_review_database(text);
    // The parsed database is destroyed at the end of each iteration, so the read time includes
    // freeing it.
    benchmark::DoNotOptimize(db->issues.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_ReviewHistoryWrite(benchmark::State& state) {
  const std::string& text = history_text();
  // Parsed once ahead of the loop, which leaves only the writing to be timed.
  const Database db = *parse_review_database(text);
  for (auto _ : state) {
    std::string again = write_review_database(db);
    benchmark::DoNotOptimize(again.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_ReviewHistoryNlohmann(benchmark::State& state) {
  const std::string& text = history_text();
  for (auto _ : state) {
    auto value = nlohmann::json::parse(text);
    // An indent of 2 gives line breaks and nesting, so the peer's time includes writing that
    // whitespace.
    std::string again = value.dump(2);
    benchmark::DoNotOptimize(again.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// As the store reads it: the history file opened and handed to the entry
// point (8 KiB buffer), against nlohmann-json parsing the same file from a
// stream.
struct HistoryFile {
  // The process id keeps benchmarks running at the same time from sharing a file. As a member
  // initialiser, the path is set before the constructor's body writes to it.
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("dorvek_bench_history_" + std::to_string(::getpid()) + ".json");
  HistoryFile() {
    const std::string& text = history_text();
    // The temporary stream is flushed and closed at the end of this statement, before a benchmark
    // can open the file.
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<long>(text.size()));
  }
  ~HistoryFile() { std::filesystem::remove(path); }
};

// The first call writes the file and normal exit removes it. Both file benchmarks call this before
// their loops, so writing it isn't timed.
const std::filesystem::path& history_file() {
  static const HistoryFile file;
  return file.path;
}

void BM_ReviewHistoryFileReadWrite(benchmark::State& state) {
  const auto& path = history_file();
  for (auto _ : state) {
    auto file = json::DocumentFile::open(path);
    // The document is moved into the parser, so each iteration opens the file again. A failed open
    // is wrapped in the parser's result type, which lets the one check below report either
    // failure.
    auto db = file ? parse_review_database(std::move(*file))
                   : json::JsonResult<Database>(std::unexpected(file.error()));
    if (!db) state.SkipWithError("history file does not read");
    std::string again = write_review_database(*db);
    benchmark::DoNotOptimize(again.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(history_text().size()));
}

void BM_ReviewHistoryFileNlohmann(benchmark::State& state) {
  const auto& path = history_file();
  for (auto _ : state) {
    // Parsing consumes the stream, so it is opened anew each time, and the opening is timed as it
    // is on the other side.
    std::ifstream in(path, std::ios::binary);
    auto value = nlohmann::json::parse(in);
    std::string again = value.dump(2);
    benchmark::DoNotOptimize(again.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(history_text().size()));
}

// One iteration goes through all 10,000 records, so a reported time of 50 ms would mean 5 µs for
// each.
void BM_LinkRegistryReadWrite(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& file : registry_files()) {
      auto record = links::parse_live_links_registry(file);
      if (!record) state.SkipWithError("record does not read");
      auto again = links::write_live_links_record(*record);
      benchmark::DoNotOptimize(again->data());
    }
  }
  state.SetBytesProcessed(state.iterations() * registry_bytes());
}

void BM_LinkRegistryNlohmann(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& file : registry_files()) {
      auto value = nlohmann::json::parse(file);
      // Without an indent the output is a single line, unlike the history peer's.
      std::string again = value.dump();
      benchmark::DoNotOptimize(again.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * registry_bytes());
}

}  // namespace

// The unit changes only how times are reported, not how long a benchmark runs.
BENCHMARK(BM_ReviewHistoryReadWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReviewHistoryRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReviewHistoryWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReviewHistoryNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReviewHistoryFileReadWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReviewHistoryFileNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkRegistryReadWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkRegistryNlohmann)->Unit(benchmark::kMillisecond);
