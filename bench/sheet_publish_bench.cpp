// Publishing the six titled sheets of the corpus as PDF pages, beside its
// floor: the same pages' rectangles, segments and glyph runs, recorded once
// from the publisher's own drawing, replayed by a minimal C program into
// cairo's PDF surface. The publisher takes each sheet's records (read from
// the project once per model revision: read here before any set is timed,
// as an open project's are by its first page, so that every set measured
// costs the same and an instruction count of one set is that of any),
// lays its texts out and decides what it cannot draw; the floor does none
// of it.
// Each iteration publishes (and replays) the set eight times, so that each
// side's workload lasts 50 ms or more. Target: at most 1.5 times the floor.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "quelmar/corpus/corpus.hpp"
#include "sheet_pdf_replay_peer.h"
#include "src/export/sheet_paint/sheet_painter.hpp"
#include "src/export/sheet_publish/sheet_records.hpp"
#include "src/export/sheet_publish/sheet_set_pdf.hpp"
#include "src/model/load_job.hpp"

namespace {

using namespace dorvek;

constexpr const char* kFiles[] = {
    "2020_DocumentPurgeUnusedTest.rvt", "2021_Opening.rvt",
    "2023_02-03_OfficeLayout.rvt",      "2024_02-03_OfficeLayout.rvt",
    "2025_02-03_OfficeLayout.rvt",      "2026_02-03_OfficeLayout.rvt"};

constexpr int kSetsPerIteration = 8;

struct CorpusSheets {
  std::vector<std::unique_ptr<Model>> models;  // each with its one titled sheet
};

const CorpusSheets& corpus_sheets() {
  static const CorpusSheets sheets = [] {
    CorpusSheets out;
    for (const char* name : kFiles) {
      const std::filesystem::path path = quelmar::corpus::corpus_file(name);
      if (!std::filesystem::exists(path)) continue;
      LoadProgress progress;
      auto loaded = load_model_file(progress, path, name);
      if (loaded && !loaded->model.native_sheets.empty()) {
        out.models.push_back(std::make_unique<Model>(std::move(loaded->model)));
        (void)native_sheet::sheet_records(*out.models.back());
      }
    }
    return out;
  }();
  return sheets;
}

// What the publisher draws on one page, kept for the replay.
struct RecordedPage {
  double width = 0, height = 0;
  std::vector<replay_rect> rects;
  std::vector<replay_segment> segments;
  std::vector<replay_segment> outlines;
  std::vector<replay_run> runs;
  std::vector<std::string> texts;
  std::vector<std::vector<cairo_glyph_t>> glyphs;
  std::vector<std::vector<cairo_text_cluster_t>> clusters;
};

class RecordingPainter : public sheet_paint::SheetPainter {
 public:
  RecordingPainter(std::shared_ptr<const sheet_paint::SheetFonts> fonts, RecordedPage& page)
      : fonts_(std::move(fonts)), page_(page) {}
  void rectangle(sheet_paint::Point min, sheet_paint::Point max,
                 std::optional<sheet_paint::Rgba> fill,
                 std::optional<sheet_paint::Stroke> outline) override {
    if (fill)
      page_.rects.push_back(
          {min.x, min.y, max.x, max.y, fill->r / 255.0, fill->g / 255.0, fill->b / 255.0});
    if (outline)  // a schedule's cell
      page_.outlines.push_back({min.x, min.y, max.x, max.y, outline->width,
                                outline->colour.r / 255.0, outline->colour.g / 255.0,
                                outline->colour.b / 255.0});
  }
  void segment(sheet_paint::Point a, sheet_paint::Point b,
               const sheet_paint::Stroke& stroke) override {
    page_.segments.push_back({a.x, a.y, b.x, b.y, stroke.width, stroke.colour.r / 255.0,
                              stroke.colour.g / 255.0, stroke.colour.b / 255.0});
  }
  // A sheet draws none of these yet.
  void dashed_line(std::span<const sheet_paint::Point>, const sheet_paint::Stroke&,
                   std::span<const double>) override {}
  void circle(sheet_paint::Point, double, std::optional<sheet_paint::Rgba>,
              std::optional<sheet_paint::Stroke>) override {}
  void mesh(std::span<const sheet_paint::MeshVertex>, std::span<const std::uint32_t>) override {}
  void push_clip(sheet_paint::Point, sheet_paint::Point) override {}
  void pop_clip() override {}
  void text(const sheet_paint::TextBlock& block, sheet_paint::Point top_left,
            sheet_paint::Rgba colour, double angle) override {
    for (const sheet_paint::TextLine& line : block.lines) {
      std::size_t i = 0;
      while (i < line.glyphs.size()) {
        const std::uint32_t face = line.glyphs[i].face;
        std::size_t end = i;
        while (end < line.glyphs.size() && line.glyphs[end].face == face) ++end;
        std::vector<cairo_glyph_t> glyphs;
        std::vector<cairo_text_cluster_t> clusters;
        for (std::size_t k = i; k < end; ++k) {
          const sheet_paint::PlacedGlyph& g = line.glyphs[k];
          glyphs.push_back({g.glyph, g.x, line.baseline});
          clusters.push_back({static_cast<int>(g.byte_end - g.byte_begin), 1});
        }
        const std::uint32_t first = line.glyphs[i].byte_begin, last = line.glyphs[end - 1].byte_end;
        page_.texts.push_back(line.text.substr(first, last - first));
        page_.glyphs.push_back(std::move(glyphs));
        page_.clusters.push_back(std::move(clusters));
        // The texts and glyphs are tied in once the page's lists stop growing.
        page_.runs.push_back({fonts_->cairo_face(face), block.size, top_left.x, top_left.y, angle,
                              colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, nullptr, 0,
                              nullptr, 0, nullptr, 0});
        i = end;
      }
    }
  }
  const sheet_paint::SheetFonts& fonts() const override { return *fonts_; }

 private:
  std::shared_ptr<const sheet_paint::SheetFonts> fonts_;
  RecordedPage& page_;
};

std::vector<RecordedPage> recorded_pages() {
  std::vector<RecordedPage> pages;
  auto fonts = sheet_paint::SheetFonts::interface_fonts();
  if (!fonts) return pages;
  for (const auto& model : corpus_sheets().models) {
    auto paper = native_sheet::read_sheet_paper(*model, model->native_sheets.begin()->first);
    if (!paper) continue;
    RecordedPage& page = pages.emplace_back();
    page.width = (paper->max[0] - paper->min[0]) * 864;
    page.height = (paper->max[1] - paper->min[1]) * 864;
    RecordingPainter painter(*fonts, page);
    (void)native_sheet::render_sheet_paper(painter, *paper, {0, 0}, 864);
  }
  // The runs point into the page's own lists, filled by now.
  for (RecordedPage& page : pages)
    for (std::size_t i = 0; i < page.runs.size(); ++i) {
      page.runs[i].utf8 = page.texts[i].data();
      page.runs[i].utf8_length = static_cast<int>(page.texts[i].size());
      page.runs[i].glyphs = page.glyphs[i].data();
      page.runs[i].glyph_count = static_cast<int>(page.glyphs[i].size());
      page.runs[i].clusters = page.clusters[i].data();
      page.runs[i].cluster_count = static_cast<int>(page.clusters[i].size());
    }
  return pages;
}

void BM_PublishCorpusSheets(benchmark::State& state) {
  const CorpusSheets& sheets = corpus_sheets();
  if (sheets.models.size() != std::size(kFiles)) {
    state.SkipWithError("the six titled corpus projects are not all here");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (int set = 0; set < kSetsPerIteration; ++set)
      for (const auto& model : sheets.models) {
        native_sheet::SheetSetRequest request;
        request.sheet_ids = {model->native_sheets.begin()->first};
        auto published = native_sheet::publish_sheet_set_pdf(*model, request);
        if (!published) {
          state.SkipWithError(published.error().c_str());
          return;
        }
        bytes += published->bytes.size();
      }
  }
  state.counters["bytes_per_set"] = benchmark::Counter(
      static_cast<double>(bytes) / kSetsPerIteration, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PublishCorpusSheets)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

void BM_ReplayCorpusSheetsIntoCairo(benchmark::State& state) {
  static const std::vector<RecordedPage> pages = recorded_pages();
  if (pages.size() != std::size(kFiles)) {
    state.SkipWithError("the six titled corpus sheets did not all give pages");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (int set = 0; set < kSetsPerIteration; ++set)
      for (const RecordedPage& page : pages) {
        const replay_page one{page.width,           page.height,
                              page.rects.data(),    static_cast<int>(page.rects.size()),
                              page.segments.data(), static_cast<int>(page.segments.size()),
                              page.runs.data(),     static_cast<int>(page.runs.size()),
                              page.outlines.data(), static_cast<int>(page.outlines.size())};
        bytes += replay_pages_to_pdf(&one, 1);
      }
  }
  state.counters["bytes_per_set"] = benchmark::Counter(
      static_cast<double>(bytes) / kSetsPerIteration, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ReplayCorpusSheetsIntoCairo)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(0.5);

}  // namespace
