// The clash report exchange against its limits, side by side in one run:
//  - reading a generated Navisworks report of 100,000 results against one
//    pass of libxml2's xmlReader (in C) over the same bytes: at most 1.5×;
//  - writing 5,000 rows as XML and as CSV against one buffered write of the
//    same bytes to a file: at most 2×.
// Each iteration handles enough to last 50 ms or more.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include "bench/clash_xml_reader_peer.h"
#include "src/clash_review/clash_csv_export.hpp"
#include "src/clash_review/clash_element_context.hpp"
#include "src/clash_review/navis_xml_export.hpp"
#include "src/clash_review/navis_xml_import.hpp"
#include "src/model/model.hpp"

namespace {

using namespace dorvek;

constexpr int kReportResults = 100'000;
constexpr int kExportRows = 5'000;
// Enough documents per iteration that the peer's writes alone last 50 ms:
// an XML document is about 5 MB, a CSV one about 1.2 MB.
constexpr int kXmlExportsPerIteration = 16;
// 64 documents of 1.2 MB come to about 77 MB, close to the 80 MB of the 16 XML documents.
constexpr int kCsvExportsPerIteration = 64;

// The model is built once and shared by the XML and CSV exports. Its name holds an ampersand and
// angle brackets, so the XML writer has characters to escape, and the Cyrillic text takes several
// bytes per letter in UTF-8.
const Model& export_model() {
  static const Model model = [] {
    Model m;
    m.name = "Офис & <корпус 1>";
    m.levels = {{0, "Этаж 1", 0.0}, {1, "Этаж 2", 12.0}, {2, "Этаж 3", 24.0}};
    m.grids = {{0, {0, 0}, {0, 30000}, "1"},
               {0, {6000, 0}, {6000, 30000}, "2"},
               {0, {0, 0}, {30000, 0}, "А"},
               {0, {0, 6000}, {30000, 6000}, "Б"}};
    // Two elements per exported row, with ids 1000 to 10999. Even i makes a beam and odd i a pipe;
    // export_rows relies on this numbering.
    for (int i = 0; i < 2 * kExportRows; ++i) {
      Element e(1000 + i, {});
      e.ifc = i % 2 ? "IFCPIPESEGMENT" : "IFCBEAM";
      e.name = fmt::format("{} {}", i % 2 ? "Труба" : "Балка", i);
      // The boxes advance by 0.1 along x, and their z cycles through 0, 12 and 24, the elevations
      // of the three levels above.
      e.lo = {i * 0.1, 0, (i % 3) * 12.0};
      e.hi = {i * 0.1 + 1, 1, (i % 3) * 12.0 + 1};
      m.elements.emplace(e.id, std::move(e));
    }
    return m;
  }();
  return model;
}

std::vector<ClashListRow> export_rows() {
  std::vector<quelmar::ClashHit> hits(kExportRows);
  for (int i = 0; i < kExportRows; ++i) {
    quelmar::ClashHit& h = hits[i];
    // Row i pairs elements 1000 + 2i and 1001 + 2i, a beam with a pipe, so no element occurs in
    // two rows. The last row uses 10998 and 10999; raising the row count needs the model to grow
    // with it, as it does through kExportRows.
    h.a = 1000 + 2 * i;
    h.b = 1001 + 2 * i;
    // Every fourth hit is a clearance clash, 1,250 of the 5,000. Depth and distance are filled in
    // for both kinds.
    h.fields.kind = i % 4 ? quelmar::ClashKind::Hard : quelmar::ClashKind::Clearance;
    h.fields.depth = 0.01 * (i % 50);
    h.fields.distance = 0.002 * (i % 30);
    h.fields.point = {i * 0.1, 0.5, (i % 3) * 12.0 + 0.5};
    // The zone is a box around the clash point: 0.2 either way in x and y, 0.1 in z.
    h.fields.zone_min = {h.fields.point[0] - 0.2, 0.3, h.fields.point[2] - 0.1};
    h.fields.zone_max = {h.fields.point[0] + 0.2, 0.7, h.fields.point[2] + 0.1};
  }
  std::vector<ClashListRow> rows = clash_rows_from_hits(hits);
  // Groups are dealt out in rotation, so neighbouring rows always fall into different ones of the
  // seven.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].group = fmt::format("Группа {}", i % 7);
  return rows;
}

ClashReviewMap export_reviews(const std::vector<ClashListRow>& rows) {
  ClashReviewMap reviews;
  // Every third row gets a review, 1,667 in all, so the exporters meet rows both with and without
  // one. The keys come from the rows themselves and must be made by the same function as
  // elsewhere.
  for (std::size_t i = 0; i < rows.size(); i += 3) {
    reviews[clash_key_of(rows[i])] = {
        ClashStatus::Active,
        i % 2 == 0,
        "petrov",
        "07.03 14:05",
        {{"Офис", "ivanov", false, "Сдвинуть трубу; проверить", "07.03 13:00"}}};
  }
  return reviews;
}

// A report as Navisworks writes it: groups, points, comments, two clash
// objects with an attribute, a layer, a path and smart tags each.
const std::string& generated_report() {
  // Generated once, so the importer and the libxml2 pass read exactly the same bytes.
  static const std::string text = [] {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<exchange units=\"m\">\n"
        "<batchtest name=\"Office\"><clashtests>\n"
        "<clashtest name=\"Трубы ↔ Балки\" test_type=\"hard\" tolerance=\"0.0020\">"
        "<clashresults>\n";
    // The iterator appends through push_back on the string, so it can be mixed freely with the +=
    // calls below.
    auto sink = std::back_inserter(out);
    for (int i = 0; i < kReportResults; ++i) {
      // A new group starts every 100 results, giving 1,000 groups. Each start first closes the
      // previous group, except at i = 0 where none is open; the last one is closed after the loop.
      if (i % 100 == 0) {
        if (i) out += "</clashresults></clashgroup>\n";
        fmt::format_to(sink, "<clashgroup name=\"Группа {}\" status=\"active\"><clashresults>\n",
                       i / 100);
      }
      // The minus sign is part of the format text, so distances run from -0.0000 to -0.0490. The
      // escaped ampersand in the comment body gives the parser an entity to decode.
      fmt::format_to(sink,
                     "<clashresult name=\"Конфликт{}\" status=\"active\" distance=\"-{:.4f}\">"
                     "<clashpoint><pos3f x=\"{:.4f}\" y=\"{:.4f}\" z=\"3.0000\"/></clashpoint>"
                     "<comments><comment><user>ivanov</user><body>Сдвинуть &amp; проверить</body>"
                     "</comment></comments><clashobjects>",
                     i, (i % 50) * 0.001, i * 0.01, i * 0.02);
      for (int side = 0; side < 2; ++side) {
        // Ids are unique across the report: result 0 has 1 and 2, result 1 has 3 and 4, up to
        // 200,000. The last path node carries i, so both sides of a result share it.
        fmt::format_to(sink,
                       "<clashobject><objectattribute><name>Element ID</name><value>{}</value>"
                       "</objectattribute><layer>Уровень 1</layer><pathlink><node>Файл</node>"
                       "<node>Office.rvt</node><node>Трубы</node><node>Труба {}</node></pathlink>"
                       "<smarttags><smarttag><name>Item Name</name><value>Труба</value></smarttag>"
                       "<smarttag><name>Item Source File</name><value>Office.rvt</value></smarttag>"
                       "</smarttags></clashobject>",
                       2 * i + side + 1, i);
      }
      out += "</clashobjects></clashresult>\n";
    }
    // Closes the last group first, then the test's own result list and the outer elements; any
    // other order would leave the XML malformed.
    out +=
        "</clashresults></clashgroup>\n</clashresults></clashtest></clashtests></batchtest></"
        "exchange>\n";
    return out;
  }();
  return text;
}

void BM_NavisXmlImport(benchmark::State& state) {
  const std::string& text = generated_report();
  // A view into the static string, which outlives the benchmark, so nothing is copied.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  for (auto _ : state) {
    auto tests = import_navisworks_clash_xml(bytes);
    // The failure test comes first, so an empty result is never dereferenced. The count expects
    // the results of all 1,000 groups together in the first test's single list.
    if (!tests || (*tests)[0].results.size() != kReportResults)
      state.SkipWithError("report not read");
    benchmark::DoNotOptimize(tests);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NavisXmlImport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibxmlReaderPass(benchmark::State& state) {
  const std::string& text = generated_report();
  for (auto _ : state) {
    // The length is passed as an int, so the report has to stay under 2 GiB if kReportResults is
    // raised. A negative return means failure.
    const long seen = clash_xml_reader_pass(text.data(), static_cast<int>(text.size()));
    if (seen < 0) state.SkipWithError("libxml2 refused the report");
    benchmark::DoNotOptimize(seen);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LibxmlReaderPass)->Unit(benchmark::kMillisecond)->UseRealTime();

struct ExportInputs {
  // Members are initialised in declaration order, and reviews is built from rows, so rows must
  // stay declared first. The constructor body then derives the row form each exporter takes.
  std::vector<ClashListRow> rows = export_rows();
  ClashReviewMap reviews = export_reviews(rows);
  std::vector<ClashExportRow> xml_rows;
  std::vector<ClashCsvRow> csv_rows;
  ExportInputs() {
    for (const ClashListRow& r : rows) xml_rows.push_back({r.name, r.group, r.hit});
    csv_rows = clash_export_rows(export_model(), rows);
  }
};

const ExportInputs& export_inputs() {
  static const ExportInputs inputs;
  return inputs;
}

// Used by the export benchmark and by its plain-write counterpart, so both handle the same
// document.
std::string xml_document() {
  const ExportInputs& in = export_inputs();
  return export_navisworks_clash_xml(export_model(), "Трубы ↔ Балки", 2.0, in.xml_rows, in.reviews);
}

std::string csv_document() {
  const ExportInputs& in = export_inputs();
  return export_clash_csv("Трубы ↔ Балки", export_model(), in.csv_rows, in.reviews);
}

void BM_ExportXml(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < kXmlExportsPerIteration; ++i) {
      std::string text = xml_document();
      // The sizes are summed inside the loops, so the total already covers all iterations and is
      // not multiplied again below.
      bytes += text.size();
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ExportXml)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExportCsv(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < kCsvExportsPerIteration; ++i) {
      std::string text = csv_document();
      bytes += text.size();
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

// One buffered write of the same bytes to a file, as many times.
void buffered_writes(benchmark::State& state, const std::string& text, int documents) {
  // The process id in the name keeps benchmarks running at the same time from writing to one file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("dorvek_clash_bench_" + std::to_string(::getpid()) + ".out");
  for (auto _ : state) {
    for (int i = 0; i < documents; ++i) {
      // Opening with "wb" truncates the file, so it never grows past one document. Opening, and
      // the flush done by fclose, are part of the measured time; nothing forces the data to disk.
      std::FILE* file = std::fopen(path.c_str(), "wb");
      // A short write counts as a failure too. The file is still closed below in that case.
      if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        state.SkipWithError("cannot write");
      }
      if (file) std::fclose(file);
    }
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * documents * text.size()));
}

void BM_BufferedWriteOfXml(benchmark::State& state) {
  // The document is produced while the arguments are evaluated, before the timed loop starts, so
  // only the writing is measured.
  buffered_writes(state, xml_document(), kXmlExportsPerIteration);
}
// Wall-clock time is used because file writes may wait in the system, which CPU time would not
// show.
BENCHMARK(BM_BufferedWriteOfXml)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BufferedWriteOfCsv(benchmark::State& state) {
  buffered_writes(state, csv_document(), kCsvExportsPerIteration);
}
BENCHMARK(BM_BufferedWriteOfCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
