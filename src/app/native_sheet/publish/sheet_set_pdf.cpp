/*
 * Makes one PDF with a blank white page per requested sheet, sized by the sheet's title blocks,
 * and a warning per page naming what is not drawn. The request is checked in full first, then the
 * title block records of all sheets are read in one walk, and only then is the cairo surface
 * opened. Pages follow the order of the request. A failure on one sheet ends the whole set: no
 * partial file is returned, and each exit after the surface exists goes through `close`.
 */
#include "src/app/native_sheet/publish/sheet_set_pdf.hpp"

#include <cmath>
#include <map>
#include <set>

#include <cairo/cairo-pdf.h>
#include <fmt/format.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/native_views/sheet_layout.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/wanted_records.hpp"
#include "src/app/native_sheet/publish/title_block_frame.hpp"
#include "src/export/sheet_paint/cairo_sheet_painter.hpp"
#include "src/i18n/tr.hpp"

namespace dorvek::native_sheet {
namespace {

// 12 inches to a foot and 72 points to an inch: 864 points.
constexpr double kPointsPerFoot = 12.0 * 72.0;
// 200 inches, with half a single-precision step above it.
constexpr double kLargestPage = 14400.00048828125;

// The texts a sheet shows now: its newest journalled change, else its own.
std::pair<std::string, std::string> shown_texts(const Model& model, const NativeSheet& sheet) {
  // Walked from the newest entry back, so the first match wins; it supplies both number and name.
  for (auto it = model.journal.rbegin(); it != model.journal.rend(); ++it)
    if (const auto* edit = std::get_if<edit::SetSheetProperties>(&*it);
        edit && edit->element == sheet.id)
      return {edit->number, edit->name};
  return {sheet.number, sheet.name};
}

// Cairo hands the file over in pieces, the last of them when the surface is finished, so the
// vector behind `closure` has to outlive that.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// What a page of the sheet leaves out: the parts no reader draws yet, in
// the English of the undrawn content report.
std::vector<std::string> undrawn_parts(const NativeSheet& sheet, std::size_t frames) {
  // The list is never empty, since the title block entry is added unconditionally. Two frames and
  // three views give "the line work and labels of 2 title blocks" and "3 placed views".
  std::vector<std::string> parts;
  parts.push_back(frames == 1 ? "the title block's line work and labels"
                              : fmt::format("the line work and labels of {} title blocks", frames));
  if (!sheet.views.empty()) parts.push_back(fmt::format("{} placed views", sheet.views.size()));
  if (!sheet.schedules.empty())
    parts.push_back(fmt::format("{} schedules", sheet.schedules.size()));
  std::size_t annotations = 0;
  // Each comparison adds 1 or 0, so this counts the instances of that category.
  for (const quelmar::SheetFamilyInstance& instance : sheet.family_instances)
    annotations += instance.category == quelmar::kGenericAnnotationCategory;
  if (annotations > 0) parts.push_back(fmt::format("{} generic annotations", annotations));
  if (!sheet.layout_resolved)
    parts.emplace_back(tr("Не удалось прочитать все связи листа с чертежом и видами."));
  return parts;
}

}  // namespace

std::optional<std::array<double, 2>> sheet_page_points(double width_ft, double height_ft) {
  const double width = width_ft * kPointsPerFoot, height = height_ft * kPointsPerFoot;
  const auto fits = [](double side) {
    // The finite test turns away NaN and infinity before the size reaches cairo.
    return std::isfinite(side) && side > 0 && side <= kLargestPage;
  };
  if (!fits(width) || !fits(height)) return std::nullopt;
  // The limit is tested before rounding to single precision: a side exactly at kLargestPage is a
  // tie and rounds back to 14400. A sheet of 3 by 2 feet gives 2592 by 1728.
  return std::array<double, 2>{static_cast<float>(width), static_cast<float>(height)};
}

std::expected<SheetSetPdf, std::string> publish_sheet_set_pdf(const Model& model,
                                                              const SheetSetRequest& request) {
  if (request.sheet_ids.empty())
    return std::unexpected(std::string(tr("Выберите листы для публикации.")));
  std::set<ElementId> seen;
  // A set, because several sheets may share one title block type, which then needs to be collected
  // only once.
  std::set<std::int64_t> wanted;
  for (const ElementId id : request.sheet_ids) {
    const auto sheet = model.native_sheets.find(id);
    if (sheet == model.native_sheets.end())
      return std::unexpected(tr_format("Лист {0} отсутствует в открытой модели.", id));
    if (!seen.insert(id).second) return std::unexpected(tr_format("Лист {0} указан дважды.", id));
    for (const quelmar::SheetFamilyInstance& instance : sheet->second.family_instances)
      if (instance.category == quelmar::kTitleBlockCategory) {
        wanted.insert(instance.id);
        // Only a positive type id is collected.
        if (instance.type > 0) wanted.insert(instance.type);
      }
  }

  // The title blocks of every sheet of the set, read in one walk.
  const std::string unreadable(tr("Не удалось прочитать графику листов."));
  auto file = quelmar::RvtFile::open_shared(
      model.baseline_bytes(),
      quelmar::ReadLimits{quelmar::max_file_bytes, quelmar::max_stream_bytes,
                          quelmar::max_stream_bytes});
  if (!file) return std::unexpected(unreadable);
  const auto classes = quelmar::class_table(*file);
  if (!classes) return std::unexpected(unreadable);
  auto records = quelmar::collect_wanted_records(*file, **classes, wanted);
  if (!records) return std::unexpected(unreadable);
  auto fonts = sheet_paint::SheetFonts::interface_fonts();
  if (!fonts) return std::unexpected(unreadable);

  SheetSetPdf out;
  std::vector<std::uint8_t> bytes;
  // The size of 1 by 1 is provisional: each page sets its own before anything is drawn on it.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_bytes, &bytes, 1, 1);
  cairo_t* cr = cairo_create(surface);
  const auto close = [&] {
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    // The status is read after finishing, so that errors in writing the end of the file count, and
    // before the surface is destroyed.
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    return status;
  };
  for (std::size_t i = 0; i < request.sheet_ids.size(); ++i) {
    // Stored from 0 before the work on the sheet begins. Cancelling is looked at only here,
    // between sheets, so a request that comes during the last one no longer stops the set.
    if (request.progress) request.progress->store(i);
    if (request.cancel && request.cancel->load()) {
      close();
      return std::unexpected(std::string(tr("Экспорт отменён.")));
    }
    // The ids were all found in the checks above, so `at` does not throw.
    const NativeSheet& sheet = model.native_sheets.at(request.sheet_ids[i]);
    const auto [number, name] = shown_texts(model, sheet);
    std::vector<TitleBlockFrame> frames;
    for (const quelmar::SheetFamilyInstance& instance : sheet.family_instances)
      if (instance.category == quelmar::kTitleBlockCategory)
        if (auto frame = read_title_block_frame(*records, **classes, instance.id, instance.type))
          frames.push_back(*frame);
    // Blocks that could not be read are passed over; the sheet fails only when none is left to
    // give it a size.
    if (frames.empty()) {
      close();
      return std::unexpected(
          tr_format("Лист {0}: не удалось прочитать рамку и размер бумаги.", number));
    }
    // The page is the rectangle around all frames: blocks from (0, 0) to (3, 2) and from (3, 0) to
    // (4, 2) make 4 by 2 feet, or 3456 by 1728 points.
    std::array<double, 2> low = frames[0].min, high = frames[0].max;
    for (const TitleBlockFrame& f : frames) {
      low = {std::min(low[0], f.min[0]), std::min(low[1], f.min[1])};
      high = {std::max(high[0], f.max[0]), std::max(high[1], f.max[1])};
    }
    const auto page = sheet_page_points(high[0] - low[0], high[1] - low[1]);
    if (!page) {
      close();
      return std::unexpected(tr_format("Лист {0}: неверный размер страницы PDF.", number));
    }
    const std::vector<std::string> parts = undrawn_parts(sheet, frames.size());
    const std::string warning = fmt::format("{} — {}: {}", number, name, fmt::join(parts, ", "));
    // As undrawn_parts always names something, a request without allow_partial stops here at the
    // first sheet that has a valid page size.
    if (!request.allow_partial) {
      close();
      return std::unexpected(tr_format("Неполная графика листа: {0}", warning));
    }
    out.warnings.push_back(warning);

    // Cairo takes a new page size only before drawing on that page, so this has to precede the
    // painter.
    cairo_pdf_surface_set_size(surface, (*page)[0], (*page)[1]);
    {
      sheet_paint::CairoSheetPainter painter(cr, *fonts);
      painter.rectangle({0, 0}, {(*page)[0], (*page)[1]}, sheet_paint::Rgba{255, 255, 255},
                        std::nullopt);
    }
    // The painter's scope has closed by now, so it is destroyed before the page is emitted.
    cairo_show_page(cr);
  }
  // The bytes are complete only once the surface is finished, so they are moved out after this
  // check.
  if (const cairo_status_t status = close(); status != CAIRO_STATUS_SUCCESS)
    return std::unexpected(std::string(cairo_status_to_string(status)));
  out.bytes = std::move(bytes);
  return out;
}

}  // namespace dorvek::native_sheet
