/*
 * Takes a project's bytes and a list of dimension ids and returns new bytes without those
 * elements. The project is opened once to learn its release, dimensions and element ids; every id
 * is checked against these before any edit is applied. Three record edits per dimension then go
 * into one commit, which runs the record check on each as a last guard. The result is reopened and
 * its ids compared with the expected ones, and a failure at any step returns an error in place of
 * bytes.
 */
#include "quelmar/native_dimensions/dimension_deletion.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "quelmar/access/record_values.hpp"
#include "quelmar/archive/field_values.hpp"
#include "quelmar/base/shared_bytes.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/native_dimensions/dimension_context.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/visitors/visit_steps.hpp"
#include "quelmar/writeback/commit.hpp"

namespace quelmar {
namespace {

// 2 GiB, then 256 MiB twice. The 64-bit operands matter, as 2 << 30 does not fit a 32-bit int. The
// same limits serve the first opening and the read-back.
constexpr ReadLimits kDimensionLimits{std::uint64_t{2} << 30, std::uint64_t{256} << 20,
                                      std::uint64_t{256} << 20};

RvtError refusal(std::string text) { return RvtError::malformed(std::move(text)); }

struct Opened {
  std::uint32_t release = 0;
  std::vector<NativeDimensionRecord> dimensions;
  std::set<std::int64_t> live;
};

// For any release but 2023 and 2026 this succeeds early with `dimensions` and `live` empty, so a
// caller must test `release` before relying on either.
RvtResult<Opened> read_project(const std::vector<std::uint8_t>& bytes) {
  auto file = RvtFile::open_shared(SharedBytes(bytes), kDimensionLimits);
  if (!file) return fail(file.error());
  Opened out;
  auto info = basic_file_info(*file);
  if (!info) return fail(info.error());
  out.release = info->version;
  if (out.release != 2023 && out.release != 2026) return out;
  auto context = read_dimension_context(*file);
  if (!context) return fail(context.error());
  out.dimensions = std::move(context->dimensions);
  auto ids = element_id_set(*file);
  if (!ids) return fail(ids.error());
  out.live.insert((*ids)->ordered.begin(), (*ids)->ordered.end());
  return out;
}

}  // namespace

NumbersOrRefusal check_dimension_record_for_deletion(const ClassTable& classes,
                                                     const DecodedRecord& record,
                                                     std::string_view root_class,
                                                     std::int64_t owner_view, RecordKind kind) {
  const Object* root = record.root();
  if (root == nullptr) return std::unexpected(std::string("missing dimension record"));
  if (!object_class_is(classes, *root, root_class))
    return std::unexpected(std::string("unexpected dimension record class"));
  // Only the header is tested for category and owner view; the other two kinds are accepted on
  // their root class alone.
  if (kind == RecordKind::Header && (record_category_id(record) != -2000260 ||
                                     field_element_id(*root, "m_ownerViewId") != owner_view))
    return std::unexpected(std::string("dimension header category or owner differs"));
  // An empty list of numbers means acceptance with nothing changed; the edit's own flag is what
  // deletes the record.
  return std::vector<std::uint64_t>{};
}

RvtResult<std::vector<std::uint8_t>> delete_native_dimensions(std::vector<std::uint8_t> bytes,
                                                              std::span<const std::int64_t> ids) {
  if (ids.empty()) return bytes;
  auto project = read_project(bytes);
  if (!project) return fail(project.error());
  if (project->release != 2023 && project->release != 2026)
    return fail(refusal("native dimension deletion requires Revit 2023 or 2026"));
  // Starts as all live ids and loses each accepted one, ending as exactly what the written table
  // must hold. With live ids 5, 7, 9 and a request for 7, it ends as 5, 9; a second 7 finds
  // nothing to erase and is refused.
  std::set<std::int64_t> remaining = project->live;
  std::vector<RecordEdit> edits;
  for (const std::int64_t id : ids) {
    const auto found =
        std::find_if(project->dimensions.begin(), project->dimensions.end(),
                     [&](const NativeDimensionRecord& d) { return d.id == id && d.two_grid; });
    if (found == project->dimensions.end())
      return fail(refusal(fmt::format("dimension {} is locked or unsupported", id)));
    if (remaining.erase(id) == 0)
      return fail(refusal(fmt::format("dimension {} is missing or requested twice", id)));
    const std::pair<RecordKind, const char*> records[] = {
        {RecordKind::Header, "ElementHeader"},
        {RecordKind::Element, "LinearDimString"},
        {RecordKind::Graphics, "SerializedDummy"}};
    for (const auto& [kind, root_class] : records) {
      RecordEdit edit;
      edit.label = fmt::format("delete element {}", id);
      edit.element_id = static_cast<std::uint64_t>(id);
      edit.deletes_record = true;
      edit.record_kind = static_cast<std::uint8_t>(kind);
      // The lambda runs later, inside the commit, so it owns copies of the kind, the class name
      // and the owner view and keeps no reference to loop variables.
      edit.edit_fn = [kind, root_class = std::string(root_class), owner = found->owner_view](
                         const ClassTable& classes, DecodedRecord& record) {
        return check_dimension_record_for_deletion(classes, record, root_class, owner, kind);
      };
      edits.push_back(std::move(edit));
    }
  }
  auto report = apply_record_edits_flagged(std::move(bytes), std::move(edits));
  if (!report) return fail(report.error());
  // One unapplied edit refuses the whole call, even though the report carries bytes; otherwise a
  // dimension could lose some of its three records and keep the rest.
  if (!report->rejected.empty()) {
    std::string text;
    for (const auto& [label, reason] : report->rejected)
      text += (text.empty() ? "" : "\n") + label + ": " + reason;
    return fail(refusal(std::move(text)));
  }
  auto file = RvtFile::open_shared(SharedBytes(report->bytes), kDimensionLimits);
  if (!file) return fail(file.error());
  auto after = element_id_set(*file);
  if (!after) return fail(after.error());
  const std::set<std::int64_t> left((*after)->ordered.begin(), (*after)->ordered.end());
  // Comparing whole sets catches an id that stayed as well as one that vanished or appeared
  // without being asked for.
  if (left != remaining) return fail(refusal("dimension deletion failed native read-back"));
  return std::move(report->bytes);
}

}  // namespace quelmar
