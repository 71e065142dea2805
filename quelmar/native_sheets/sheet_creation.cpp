/*
 * Adds a sheet to a project by copying the prototype records of a calibrated set under fresh ids,
 * with a viewport for an unplaced floor plan if one is asked for. create_native_sheet first checks
 * the request and the project, then cuts the prototype blob into records, adapts each to the
 * project's schema and gathers them in one commit. After the commit the file is read again: the
 * new sheet must match the request, and the register without it must equal the one read before. As
 * the open file shares the project's bytes, reading and preparing happen in a scope that ends
 * before the commit takes them.
 */
#include "quelmar/native_sheets/sheet_creation.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quelmar/base/endian.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/base/text_case.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/native_sheets/sheet_edits.hpp"
#include "quelmar/native_sheets/sheet_title_block.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/new_record.hpp"
#include "quelmar/writeback/prototype_adaptation.hpp"
#include "quelmar/writeback/rename_edit.hpp"

namespace quelmar {
namespace {

RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }

constexpr std::int64_t kLastId = 2147483646;  // the ids stay in 32 bits

// Returns the first matching set in calibration order, or null. The pointer reaches into
// `calibration`, which must outlive its use. A type id of 0 means unset and is not matched.
const SheetPrototypeSet* set_of(const SheetCalibration& calibration, std::int64_t title_block) {
  for (const SheetPrototypeSet& set : calibration.sets)
    if (set.title_block_type_id != 0 && set.title_block_type_id == title_block) return &set;
  return nullptr;
}

// Makes numbers that differ only in case or outer white space count as the same, so " A-101 "
// collides with "a-101".
std::string folded_number(std::string_view number) {
  return lower_case_utf8(trim_white_space(number));
}

}  // namespace

// A record is three sections in a row, each a 32-bit little-endian length and that many bytes.
// Lengths 2, 0 and 5 make a record of 6 + 4 + 9 = 19 bytes, and `at` moves from 0 to 19. The
// returned span includes the length fields and points into `blob`. On failure `at` stays where it
// was.
std::expected<std::span<const std::uint8_t>, std::string> next_sheet_prototype_record(
    std::span<const std::uint8_t> blob, std::size_t& at) {
  // Capped so that the unsigned subtraction below cannot wrap when `at` lies past the end; such a
  // call ends in the missing size error.
  std::size_t cursor = std::min(at, blob.size());
  for (int k = 0; k < 3; ++k) {
    if (blob.size() - cursor < 4)
      return std::unexpected(std::string("missing sheet prototype size"));
    const std::uint64_t length = load_u32le(blob.data() + cursor);
    cursor += 4;
    // Compared with what is left rather than by adding to the cursor, so a huge length cannot
    // overflow the sum.
    if (length > blob.size() - cursor)
      return std::unexpected(std::string("truncated sheet prototype"));
    cursor += length;
  }
  const auto record = blob.subspan(at, cursor - at);
  at = cursor;
  return record;
}

RvtResult<NewNativeSheet> create_native_sheet(std::vector<std::uint8_t> bytes,
                                              const NativeSheetRequest& request,
                                              const SheetCalibration& calibration) {
  if (auto invalid = validate_sheet_fields(request.number, request.name, request.drawn_by))
    return fail(refusal(std::move(*invalid)));
  const SheetPrototypeSet* set = set_of(calibration, request.title_block_type_id);
  if (!set) return fail(refusal("Этот тип основной надписи не поддерживается."));

  SharedBytes shared(std::move(bytes));
  SheetRegister before;
  CommitRequest commit;
  std::int64_t first_id = 0;
  std::string label;
  std::optional<std::pair<std::int64_t, std::int64_t>> placement;
  {
    auto file = RvtFile::open_shared(shared, ReadLimits{});
    if (!file) return fail(file.error());
    // Schema and referenced elements are checked before anything is built, because the copied
    // records rely on both being as the calibration recorded them.
    if (auto schema = require_native_sheet_schema(*file, calibration); !schema)
      return fail(schema.error());
    if (auto resources = verify_sheet_prototype_resources(*file, set->required_records); !resources)
      return fail(resources.error());
    auto sheets = read_native_sheets(*file);
    if (!sheets) return fail(sheets.error());
    const std::string number = folded_number(request.number);
    for (const auto& [id, sheet] : *sheets)
      if (folded_number(sheet.sheet.number) == number)
        return fail(refusal("Такой номер листа уже используется."));
    before = std::move(*sheets);
    std::optional<FloorPlanCandidate> candidate;
    if (request.place_plan) {
      auto plans = find_unplaced_floor_plans(*file, set->plan_viewports);
      if (!plans) return fail(plans.error());
      const auto chosen = std::find_if(plans->begin(), plans->end(), [&](const auto& plan) {
        return plan.view_id == request.plan_view_id;
      });
      // The requested view must be among the unplaced plans that fit one of the set's viewport
      // prototypes; a plan already on a sheet is not in that list.
      if (chosen == plans->end())
        return fail(refusal("Выберите неразмещённый план этажа масштаба 1:100."));
      candidate = std::move(*chosen);
    }
    auto next = next_free_element_id(*file);
    if (!next) return fail(next.error());
    first_id = *next;
    // The records take first_id up to first_id + record_count - 1, and a placed plan's viewport
    // takes the id after them. With 10 records first_id may be at most 2147483636, which puts the
    // viewport on the last allowed id. The bound also lets the owner ids below be cast to 32 bits.
    if (set->record_count == 0 || first_id < set->min_first_id ||
        first_id > kLastId - static_cast<std::int64_t>(set->record_count))
      return fail(refusal("Невозможно выделить новые идентификаторы для листа."));
    auto classes = class_table(*file);
    if (!classes) return fail(classes.error());
    label = fmt::format("create native sheet {}", first_id);
    // Shared and self-contained, with its own copies of the request and the set, because the
    // placement edits built from it are run by the commit, after this scope has ended. `candidate`
    // is moved from here; use context->candidate from now on.
    const auto context = std::make_shared<const SheetCreationContext>(
        SheetCreationContext{request, std::move(candidate), *set, first_id});

    std::size_t at = 0;
    // The viewport of a placed plan is handled as one more record after the set's own; its bytes
    // come from the candidate's prototype and not from the blob.
    const std::size_t records = set->record_count + (context->candidate ? 1 : 0);
    for (std::size_t i = 0; i < records; ++i) {
      std::span<const std::uint8_t> record;
      if (i < set->record_count) {
        auto next_record = next_sheet_prototype_record(set->sheet_records, at);
        if (!next_record) return fail(refusal(std::move(next_record.error())));
        record = *next_record;
      } else {
        if (!context->candidate) return fail(refusal("missing plan placement"));
        record = context->candidate->prototype.viewport_record;
      }
      std::vector<RecordEdit> adapters;
      for (std::uint8_t kind = 0; kind < 3; ++kind) {
        RecordEdit adapter;
        adapter.label = label;
        // Adapters go by the template's ids and the results are added under new ones. With
        // template_first_id 500 and first_id 9000, record 2 is adapted as 502 and added as 9002.
        adapter.element_id = static_cast<std::uint64_t>(set->template_first_id) + i;
        adapter.record_kind = kind;
        adapter.edit_fn = [context, i, kind](const ClassTable& table, DecodedRecord& section) {
          return adapt_sheet_prototype_record(*context, i, kind, table, section);
        };
        adapters.push_back(std::move(adapter));
      }
      auto adapted = adapt_prototype_to_schema(**classes, record, adapters);
      if (!adapted) return fail(adapted.error());
      const std::int64_t id = first_id + static_cast<std::int64_t>(i);
      // Owners are given as record positions: position 0 with first_id 9000 means element 9000. A
      // record beyond the end of the list has no owner, just like one marked -1.
      const std::int32_t owner = i < set->owner_index.size() ? set->owner_index[i] : -1;
      commit.directory_ids[id] =
          DirectorySlot{owner < 0 ? -1 : static_cast<std::int32_t>(first_id + owner),
                        std::find(set->flagged_records.begin(), set->flagged_records.end(), i) !=
                            set->flagged_records.end()};
      // Written after the title block's type, whose entry the new ones
      // start from.
      for (std::uint8_t kind = 0; kind < 3; ++kind)
        add_new_record(commit, static_cast<std::uint64_t>(id), kind,
                       static_cast<std::uint64_t>(request.title_block_type_id), label,
                       std::move((*adapted)[kind]));
    }
    // The set's records must use up the blob exactly; bytes left over mean that record_count and
    // the blob disagree.
    if (at != set->sheet_records.size())
      return fail(refusal("unexpected data in the sheet prototype"));
    // Yields the viewport and view ids that the new sheet must show when read back.
    if (context->candidate) placement = plan_placement_record_edits(context, label, commit.edits);
  }
  auto taken = shared.try_take();
  if (!taken) return fail(refusal("project bytes still in use"));
  auto report = commit_record_edits(std::move(*taken), std::move(commit));
  if (!report) return fail(report.error());
  // All the records share one label, so a complete commit reports it once and rejects nothing.
  if (report->applied != std::vector<std::string>{label} || !report->rejected.empty()) {
    std::vector<std::string> pairs;
    for (const auto& [what, why] : report->rejected)
      pairs.push_back(fmt::format("({:?}, {:?})", what, why));
    return fail(
        refusal(fmt::format("Не удалось создать нативный лист: [{}]", fmt::join(pairs, ", "))));
  }

  SharedBytes written(std::move(report->bytes));
  SheetRegister after;
  {
    auto file = RvtFile::open_shared(written, ReadLimits{});
    if (!file) return fail(file.error());
    auto sheets = read_native_sheets(*file);
    if (!sheets) return fail(sheets.error());
    after = std::move(*sheets);
  }
  const auto made = after.find(first_id);
  if (made == after.end()) return fail(refusal("Новый лист отсутствует после сохранения."));
  // Copied before the erase, which destroys the entry. With the new sheet gone, `after` can be
  // compared directly with `before`.
  const RegisteredSheet sheet = made->second;
  after.erase(made);
  const SheetLayout& layout = sheet.layout;
  // With a plan, exactly that viewport showing that view; without one, no viewport at all.
  const bool placed_right = placement ? layout.viewports.size() == 1 &&
                                            layout.viewports[0].viewport == placement->first &&
                                            layout.viewports[0].view == placement->second
                                      : layout.viewports.empty();
  // The title block's id follows from its position in the set: index 1 with first_id 9000 must
  // read back as 9001. One mismatch in any of these refuses the whole result, and the written
  // bytes are not returned.
  if (sheet.sheet.number != request.number || sheet.sheet.name != request.name ||
      sheet.sheet.drawn_by != request.drawn_by ||
      layout.title_blocks !=
          std::vector<std::int64_t>{first_id + static_cast<std::int64_t>(set->title_block_index)} ||
      !placed_right || after != before || !layout.resolved)
    return fail(refusal("Не удалось подтвердить новый лист и его связанные объекты."));
  auto out = written.try_take();
  if (!out) return fail(refusal("project bytes still in use"));
  return NewNativeSheet{std::move(*out), sheet, first_id};
}

}  // namespace quelmar
