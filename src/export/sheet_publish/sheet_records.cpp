#include "src/export/sheet_publish/sheet_records.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <vector>

#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/native_views/sheet_layout.hpp"
#include "quelmar/native_views/sheet_scan.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/wanted_records.hpp"
#include "src/app/native_sheet/secondary/secondary_view.hpp"
#include "src/export/sheet_publish/datum_type_heads.hpp"
#include "src/export/sheet_publish/placed_drafting_view.hpp"
#include "src/export/sheet_publish/placed_plan_view.hpp"
#include "src/export/sheet_publish/section_datums.hpp"
#include "src/export/view_visibility/view_visibility.hpp"

namespace dorvek::native_sheet {
namespace {

// A handful of open models at once (a worker's copy shares its model's
// entry); past that the oldest goes.
constexpr std::size_t kKeptModels = 8;

std::atomic<std::uint64_t> reads{0};

std::set<std::int64_t> wanted_ids(const Model& model) {
  std::set<std::int64_t> wanted;
  for (const auto& [id, sheet] : model.native_sheets) {
    // The sheet's own record: the texts its title blocks show.
    wanted.insert(id);
    // Its title blocks and annotation symbols with their families' symbols.
    for (const quelmar::SheetFamilyInstance& instance : sheet.family_instances)
      if (instance.category == quelmar::kTitleBlockCategory ||
          instance.category == kGenericAnnotationsCategory) {
        wanted.insert(instance.id);
        if (instance.type > 0) wanted.insert(instance.type);
      }
    for (const PlacedView& placed : sheet.views) {
      // Every placed view's viewport and view: a floor plan or a section
      // is drawn from them.
      wanted.insert(placed.viewport);
      wanted.insert(placed.view);
      if (placed.level) {
        // The plan's annotation symbols and their families' symbols.
        for (const auto& [annotation, type] : placed.generic_annotations) {
          wanted.insert(annotation);
          if (type > 0) wanted.insert(type);
        }
      }
    }
    for (const quelmar::SheetPlacedSchedule& schedule : sheet.schedules)
      if (schedule.view > 0) wanted.insert(schedule.view);
  }
  // A section shows the levels and grids it crosses: their planes.
  const bool sections = std::ranges::any_of(model.native_sheets, [](const auto& entry) {
    return std::ranges::any_of(entry.second.views, [](const PlacedView& p) { return !p.level; });
  });
  if (sections) wanted.merge(datum_record_ids(model));
  return wanted;
}

// The elements the views own, in one walk of the partitions; false when
// a partition or the element table does not read.
bool read_drafting_elements(
    const quelmar::RvtFile& file, const std::set<std::int64_t>& views,
    std::map<std::int64_t, quelmar::native_sheet::ViewOwnedElements>& by_view) {
  const auto scan = quelmar::native_sheet::prepare_sheet_scan(file);
  const auto ids = quelmar::element_id_set(file);
  if (!scan || !ids) return false;
  quelmar::native_sheet::ViewOwnedContext context{scan->id_width, (*ids)->members, *scan->classes,
                                                  views, by_view};
  const auto dropped =
      quelmar::native_sheet::scan_sheet_partitions(file, *scan, [&](quelmar::RunBytes batch) {
        quelmar::native_sheet::visit_view_owned_records(context, batch);
        return false;
      });
  if (dropped.empty()) return true;
  by_view.clear();
  return false;
}

// One walk for the wanted records, a second one for the viewers their
// views name and the sun settings of their sections.
std::shared_ptr<const SheetRecords> read_records(const Model& model,
                                                 const std::set<std::int64_t>& wanted) {
  reads.fetch_add(1, std::memory_order_relaxed);
  auto file = quelmar::RvtFile::open_shared(
      model.baseline_bytes(),
      quelmar::ReadLimits{quelmar::max_file_bytes, quelmar::max_stream_bytes,
                          quelmar::max_stream_bytes});
  if (!file) return nullptr;
  auto classes = quelmar::class_table(*file);
  if (!classes) return nullptr;
  auto records = quelmar::collect_wanted_records(*file, **classes, wanted);
  if (!records) return nullptr;
  // The viewers the views name, and the sun settings of the sections.
  std::set<std::int64_t> viewers;
  for (const auto& [id, sheet] : model.native_sheets)
    for (const PlacedView& placed : sheet.views) {
      if (const auto viewer = plan_viewer_of(*records, placed.view);
          viewer && !records->contains(*viewer))
        viewers.insert(*viewer);
      if (!placed.level)
        if (const auto sun =
                native_sheet::section_sun_settings_of(*records, **classes, placed.view);
            sun && !records->contains(*sun))
          viewers.insert(*sun);
    }
  // The types of the levels and grids a section shows.
  const bool sections = std::ranges::any_of(model.native_sheets, [](const auto& entry) {
    return std::ranges::any_of(entry.second.views, [](const PlacedView& p) { return !p.level; });
  });
  if (sections)
    for (const std::int64_t type : datum_type_ids(model, *records))
      if (!records->contains(type)) viewers.insert(type);
  // The heads each section shows or hides apart from its datums' types.
  for (const auto& [id, sheet] : model.native_sheets)
    for (const PlacedView& placed : sheet.views)
      if (!placed.level)
        if (const auto extents = view_datum_extents_id(*records, placed.view);
            extents && !records->contains(*extents))
          viewers.insert(*extents);
  if (!viewers.empty()) {
    auto more = quelmar::collect_wanted_records(*file, **classes, viewers);
    if (!more) return nullptr;
    records->merge(*more);
  }
  // The heads those types draw: their head symbols, their labels' fonts
  // and the fonts' sizes, in one more walk, when a sheet places a section
  // or a 3D view.
  std::map<std::int64_t, DatumHead> heads;
  if (sections) {
    auto read = read_datum_type_heads(*file, datum_type_ids(model, *records), *records);
    if (!read) return nullptr;
    heads = std::move(*read);
  }
  // The room fills, read only when a placed plan colours its rooms: two
  // more walks of the partitions.
  std::set<std::int64_t> schemes;
  for (const auto& [id, sheet] : model.native_sheets)
    for (const PlacedView& placed : sheet.views)
      if (const auto view = records->find(placed.view); placed.level && view != records->end())
        if (const auto scheme = read_view_visibility(view->second, **classes).room_fill_scheme)
          schemes.insert(*scheme);
  std::shared_ptr<const RoomFillSource> fills;
  if (!schemes.empty()) {
    RoomFillSource source{load_room_fill_data(*file, schemes), {}};
    std::set<std::int64_t> rooms;
    for (const auto& [room, record] : source.data.rooms) rooms.insert(room);
    source.loops = collect_room_fill_loops(*file, rooms);
    fills = std::make_shared<const RoomFillSource>(std::move(source));
  }
  // The tags of the placed floor plans: three more walks, when a sheet
  // places a plan.
  std::set<std::int64_t> plans;
  for (const auto& [id, sheet] : model.native_sheets)
    for (const PlacedView& placed : sheet.views)
      if (placed.level) plans.insert(placed.view);
  auto tags = load_plan_tags(*file, **classes, plans);
  SheetRecords out{std::move(*classes),
                   std::move(*records),
                   std::move(fills),
                   std::move(tags),
                   std::move(heads),
                   {},
                   true};
  // What the drafting views and legends hold: one more walk, when a sheet
  // places one.
  std::set<std::int64_t> drafting;
  for (const auto& [id, sheet] : model.native_sheets)
    for (const PlacedView& placed : sheet.views)
      if (!placed.level && is_drafting_view(out.records, *out.classes, placed.view))
        drafting.insert(placed.view);
  if (!drafting.empty()) out.drafting_read = read_drafting_elements(*file, drafting, out.drafting);
  return std::make_shared<const SheetRecords>(std::move(out));
}

bool same_owner(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b) {
  return !a.expired() && !a.owner_before(b) && !b.owner_before(a);
}

// What the records were read from. Within one document and revision the
// model's file bytes are one and the same (only a build or a read of a
// kept state sets them, and both make a new document); the weak reference
// keeps a closed document's address from being taken by a new one while
// the entry is kept, so that equal keys are never two different models.
struct Entry {
  std::weak_ptr<const void> document;
  std::uint64_t revision = 0;
  std::set<std::int64_t> wanted;
  std::shared_ptr<const SheetRecords> records;
};

std::mutex lock;
std::vector<Entry> kept;  // oldest first

}  // namespace

std::shared_ptr<const SheetRecords> sheet_records(const Model& model) {
  const std::weak_ptr<const void> document = model.document_identity.weak();
  std::set<std::int64_t> wanted = wanted_ids(model);
  {
    const std::lock_guard guard(lock);
    std::erase_if(kept, [](const Entry& e) { return e.document.expired(); });
    for (const Entry& e : kept)
      if (same_owner(e.document, document) && e.revision == model.revision && e.wanted == wanted)
        return e.records;
  }
  auto records = read_records(model, wanted);
  if (!records) return nullptr;
  const std::lock_guard guard(lock);
  // The same model's entry of an older revision is of no more use.
  std::erase_if(kept, [&](const Entry& e) { return same_owner(e.document, document); });
  if (kept.size() >= kKeptModels) kept.erase(kept.begin());
  kept.push_back({document, model.revision, std::move(wanted), records});
  return records;
}

std::uint64_t sheet_record_reads() { return reads.load(std::memory_order_relaxed); }

}  // namespace dorvek::native_sheet
