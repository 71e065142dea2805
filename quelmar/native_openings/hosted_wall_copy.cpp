/*
 * Copies a wall and its hosted opening inside a project's bytes in three stages: read and check
 * the donors, commit a batch of record edits, then reopen the result and check it again. The first
 * stage leaves behind just the class table, the checked donor, the optional nested pair and the
 * first free id, and the later stages work from these. Donor and copy go through the same
 * check_pair, so their family identities can be compared at the end. A failure at any stage
 * returns an error and no bytes.
 */
#include "quelmar/native_openings/hosted_wall_copy.hpp"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/native_openings/hosted_wall_copy_edit.hpp"
#include "quelmar/native_openings/native_2023_gate.hpp"
#include "quelmar/native_openings/native_record_map.hpp"
#include "quelmar/native_openings/nested_component_links.hpp"
#include "quelmar/native_openings/nested_components.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"

namespace quelmar {
namespace {

// Highest id a copied element may take, 2147483647, although ids are held in 64 bits here.
constexpr std::int64_t kLastCopyId = std::numeric_limits<std::int32_t>::max();

RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }

RvtError nested_refusal(std::string_view text) {
  return refusal(fmt::format("unsupported nested hosted window: {}", text));
}

// The donor wall's plan box from its header record, for the overlap check.
RvtResult<std::array<double, 6>> wall_box(const NativeRecordMap& records, std::int64_t wall_id) {
  // Keyed by element id and frame kind; a record without objects is refused here because the
  // pointer lookup below starts from object 0.
  const auto header = records.find({wall_id, kPlainFrameKind});
  if (header == records.end() || header->second.objects.empty())
    return fail(refusal("wall has no native bounding box"));
  const auto targets = header->second.field_pointer_targets(0, "m_pBBox");
  // The pointer must lead to exactly one box object: with none there is nothing to measure, and
  // with several the choice would be arbitrary.
  if (targets.size() != 1) return fail(refusal("wall has no native bounding box"));
  const ArchiveValue* minmax = header->second.objects[targets.front()].object.field("m_minmax");
  const auto numbers = minmax ? minmax->collect_numbers() : std::vector<double>{};
  // The six numbers are used as the minimum corner x, y, z followed by the maximum corner x, y, z,
  // so indexes 0 and 3 span x, and 1 and 4 span y.
  if (numbers.size() != 6) return fail(refusal("wall has an invalid native bounding box"));
  std::array<double, 6> box{};
  std::copy(numbers.begin(), numbers.end(), box.begin());
  return box;
}

// The symbol and type of the opening, then of each component.
std::vector<std::int64_t> family_ids(const HostedOpening& opening,
                                     const std::optional<NestedComponentSummary>& components) {
  // Gives two ids for a plain opening and six when both nested components are present.
  std::vector<std::int64_t> ids{opening.symbol_id, opening.type_id};
  if (components)
    ids.insert(ids.end(), {components->first.symbol_id, components->first.type_id,
                           components->second.symbol_id, components->second.type_id});
  return ids;
}

// The pair read and checked in `records` (the donor's, or the copy's read
// back), with its nested components when `pair` names them.
std::expected<CheckedHostedOpening, RvtError> check_pair(const ClassTable& classes,
                                                         const NativeRecordMap& records,
                                                         std::int64_t wall_id,
                                                         std::int64_t instance_id,
                                                         const std::optional<ComponentPair>& pair) {
  auto opening = read_hosted_opening(classes, records, wall_id, instance_id, pair);
  // With a pair named, the check's text gets the nested-window prefix; without one it is passed on
  // unchanged.
  if (!opening) return fail(pair ? nested_refusal(opening.error()) : refusal(opening.error()));
  // Runs without a pair as well; the result is then expected to hold no components, which is what
  // family_ids tests for.
  auto components = verify_nested_components(classes, records, *opening);
  if (!components) return fail(nested_refusal(components.error()));
  return CheckedHostedOpening{std::move(*opening), std::move(*components)};
}

}  // namespace

bool any_id_missing_from_element_table(std::span<const std::int64_t> ids,
                                       std::span<const ElementTableEntry> entries) {
  for (const std::int64_t id : ids)
    if (std::none_of(entries.begin(), entries.end(),
                     [id](const ElementTableEntry& e) { return e.id == id && e.id_again == id; }))
      return true;
  return false;
}

std::string quoted_refusals(const std::vector<std::pair<std::string, std::string>>& refused) {
  std::string out = "[";
  for (std::size_t i = 0; i < refused.size(); ++i)
    out += fmt::format("{}(\"{}\", \"{}\")", i ? ", " : "", refused[i].first, refused[i].second);
  return out + "]";
}

RvtResult<HostedWallCopy> copy_hosted_wall(std::span<const std::uint8_t> bytes,
                                           std::int64_t wall_id, std::int64_t instance_id,
                                           PlanOffset offset) {
  // The length is tested as not at least the minimum, after both parts are known to be finite. An
  // offset of {0.03, 0.03} is about 0.042 ft long and is refused, while {0, 0.06} passes.
  if (wall_id < 1 || instance_id < 1 || wall_id == instance_id || !std::isfinite(offset.dx) ||
      !std::isfinite(offset.dy) || !(std::hypot(offset.dx, offset.dy) >= kLeastCopyOffsetFt))
    return fail(refusal("expected distinct native donors and a nonzero plan offset"));

  // These four outlive the block below, whose opened file and decoded records are released before
  // the edits are built and applied.
  std::shared_ptr<const ClassTable> classes;
  CheckedHostedOpening donor;
  std::optional<ComponentPair> pair;
  std::int64_t first_id = 0;
  {
    auto file = RvtFile::open_shared(
        SharedBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), kNativeOpeningLimits);
    if (!file) return fail(file.error());
    if (auto gate = require_native_2023_project(*file, kHostedWallCopyGate); !gate)
      return fail(gate.error());
    auto table = class_table(*file);
    if (!table) return fail(table.error());
    classes = *table;
    const std::int64_t donors[] = {wall_id, instance_id};
    auto records = read_native_record_map(*file, *classes, donors);
    if (!records) return fail(records.error());

    const auto window = records->find({instance_id, kElementFrameKind});
    auto components = direct_component_pair(window->second, wall_id, instance_id);
    if (!components) return fail(nested_refusal(components.error()));
    pair = *components;
    // The nested components' records join the same map because check_pair looks up the wall, the
    // instance and the components in one place.
    if (pair) {
      const std::int64_t nested[] = {pair->first, pair->second};
      auto more = read_native_record_map(*file, *classes, nested);
      if (!more) return fail(nested_refusal(more.error().display()));
      for (auto& [key, record] : *more) records->insert_or_assign(key, std::move(record));
    }
    auto checked = check_pair(*classes, *records, wall_id, instance_id, pair);
    if (!checked) return fail(checked.error());
    donor = std::move(*checked);

    auto box = wall_box(*records, wall_id);
    if (!box) return fail(box.error());
    // Overlap is refused only when the offset falls short of the box in both directions. For a box
    // 10 ft by 0.5 ft, {0, 0.4} is refused, as 9.998 > 0 and 0.498 > 0.4; {0, 0.5} clears the
    // depth and passes, and {40, 0} clears the width.
    const double width = (*box)[3] - (*box)[0];
    const double depth = (*box)[4] - (*box)[1];
    // Clearing the box in one plan direction is enough.
    if (width - kCopyOverlapToleranceFt > std::abs(offset.dx) &&
        depth - kCopyOverlapToleranceFt > std::abs(offset.dy))
      return fail(refusal("native hosted-wall copy would overlap its donor"));

    auto element_table = read_element_table(*file);
    if (!element_table) return fail(element_table.error());
    // Symbols and types are not copied: they get no id pair, so the copy goes on naming the
    // donor's, and these must already be listed in the project.
    if (any_id_missing_from_element_table(family_ids(donor.opening, donor.components),
                                          element_table->entries()))
      return fail(refusal("hosted-wall donor is missing its existing symbol or type"));
    auto next = next_free_element_id(*element_table);
    if (!next) return fail(next.error());
    first_id = *next;
  }
  const std::int64_t count = pair ? 4 : 2;
  // The whole run of ids must fit, not just its first. With four elements the largest accepted
  // first id is 2147483644, whose last id is 2147483647.
  if (first_id < 1 || first_id > kLastCopyId - (count - 1)) return fail(refusal("invalid copy id"));

  // One list shared by all the edits, since a record can name other elements of the copy and must
  // have those ids renewed too. The order here fixes which new id each element gets, and the
  // read-back below relies on it.
  auto id_pairs = std::make_shared<CopyIdPairs>();
  id_pairs->emplace_back(wall_id, first_id);
  id_pairs->emplace_back(instance_id, first_id + 1);
  if (pair) {
    id_pairs->emplace_back(pair->first, first_id + 2);
    id_pairs->emplace_back(pair->second, first_id + 3);
  }
  // All edits of the copy carry this same label, and the commit's outcome is matched against it
  // below.
  const std::string label =
      fmt::format("copy native wall {} and its opening {}", wall_id, instance_id);
  std::vector<RecordEdit> edits;
  // Three records per element, so six edits for a plain opening and twelve with nested components.
  for (const auto& [donor_id, new_id] : *id_pairs)
    for (const auto kind : {RecordKind::Element, RecordKind::Graphics, RecordKind::Header}) {
      RecordEdit edit;
      edit.new_record_id = static_cast<std::uint64_t>(new_id);
      edit.label = label;
      // The donor id picks the record to start from, while new_record_id above is the id the
      // result is stored under.
      edit.element_id = static_cast<std::uint64_t>(donor_id);
      edit.record_kind = static_cast<std::uint8_t>(kind);
      edit.edit_fn = hosted_wall_copy_edit_fn(
          {pair, id_pairs, donor_id, wall_id, offset, static_cast<std::uint8_t>(kind)});
      edits.push_back(std::move(edit));
    }
  auto report =
      apply_record_edits(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), std::move(edits));
  if (!report) return fail(report.error());
  // The applied list must hold the shared label exactly once with nothing rejected; any other
  // outcome refuses the whole copy, so a partly written one is not returned.
  if (report->applied != std::vector<std::string>{label} || !report->rejected.empty())
    return fail(refusal(
        fmt::format("native hosted-wall copy refused: {}", quoted_refusals(report->rejected))));

  // The copy read back from the written bytes, checked as the donor was.
  std::optional<ComponentPair> new_pair;
  // Must match the third and fourth id pairs above, because the read-back looks for the copied
  // components under these ids.
  if (pair) new_pair = ComponentPair{first_id + 2, first_id + 3};
  SharedBytes written(std::move(report->bytes));
  HostedOpening copy;
  {
    auto file = RvtFile::open_shared(written, kNativeOpeningLimits);
    if (!file) return fail(file.error());
    std::vector<std::int64_t> new_ids;
    for (const auto& entry : *id_pairs) new_ids.push_back(entry.second);
    // Decoded with the class table read from the donor project, which the copy did not set out to
    // change.
    auto records = read_native_record_map(*file, *classes, new_ids);
    if (!records) return fail(records.error());
    auto copied = check_pair(*classes, *records, first_id, first_id + 1, new_pair);
    if (!copied) return fail(copied.error());
    // Guards against a copy that passes the opening check by itself but names another symbol or
    // type than its donor.
    if (!same_family_identity(*copied, donor))
      return fail(refusal("native hosted-wall copy changed its family identity"));
    copy = std::move(copied->opening);
  }
  // Succeeds only once no other holder shares the buffer, which lets the bytes be moved out
  // instead of copied.
  auto taken = written.try_take();
  if (!taken) return fail(refusal("native hosted-wall copy bytes still in use"));
  return HostedWallCopy{std::move(*taken), std::move(copy)};
}

}  // namespace quelmar
