/*
 * Replaces the facets, application payload and given quantities of one stored DirectShape in a
 * single commit. update_direct_shapes encodes the new mesh and text into a shared UpdateState,
 * then queues one edit for record kind 1, one for kind 2 and one per quantity. The first edit
 * proves that the element is the expected one and leaves its old checksum in the state; the second
 * refuses without that checksum, so it has to run later. Both pass the facets to
 * replace_faceted_topologies, which compares the stored geometry with checksum and box before it
 * writes. A rejected edit turns the whole update into an error.
 */
#include "quelmar/direct_shape/update.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quelmar/base/refusable.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/direct_shape/app_data.hpp"
#include "quelmar/direct_shape/faceted_topology.hpp"
#include "quelmar/direct_shape/schema_objects.hpp"
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit_wrappers.hpp"
#include "quelmar/writeback/parameter_edit.hpp"

namespace quelmar {
namespace {

std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

// Shared by three findings: fewer new facets than stored ones, another checksum, or another
// bounding box.
constexpr const char* kChangedOutside = "DirectShape geometry changed outside this operation";

// What the two record edits of one update share.
struct UpdateState {
  // Both record edits read these, so they are copied into each record and must not be moved out by
  // the first.
  std::vector<ArchiveValue> facets;
  // Minimum x, y, z and then maximum x, y, z, the order in which the stored box is put together
  // for comparison.
  std::array<double, 6> box{};
  std::string app_data;
  std::string expected_payload;
  std::optional<std::uint32_t> old_checksum;  // filled by the element edit
};
using State = std::shared_ptr<UpdateState>;

// A class without the field passes like a null value; any other value, even an empty list, counts
// as held.
bool holds_null_or_nothing(const Object& root, std::string_view field) {
  const ArchiveValue* v = root.field(field);
  return !v || v->is<av::Null>();
}

NumbersOrRefusal rewrite_direct_shape_element(const State& s, DecodedRecord& record) {
  // Cleared first, so that a refusal in the checks below can't leave an earlier run's checksum for
  // the geometry edit to use.
  s->old_checksum.reset();
  const auto payload = verified_app_payload(record);
  if (!payload || *payload != s->expected_payload)
    return refuse("unexpected DirectShape application data or geometry");
  const Object& root = *record.root();
  if (!holds_null_or_nothing(root, "m_oRefsData") || !holds_null_or_nothing(root, "m_cellList"))
    return refuse("a referenced DirectShape cannot change topology");
  const auto data = read_direct_shape_app_data(record);
  if (!data) return refuse("missing DirectShape application data");
  const std::string_view rest = data->rest;
  // The checksum stands between a leading colon and the next one. For a rest of ":123:layout:one"
  // the second colon is at 4 and the three characters from 1, "123", are parsed. Later colons
  // don't matter, so a payload may contain them.
  const std::size_t second = rest.empty() || rest.front() != ':' ? rest.npos : rest.find(':', 1);
  const auto checksum =
      second == rest.npos ? std::nullopt : parse_topology_checksum(rest.substr(1, second - 1));
  if (!checksum) return refuse("missing DirectShape checksum");
  // Hands the checksum to the edit of the graphics record, which does not read the application
  // data itself.
  s->old_checksum = *checksum;
  const auto element = direct_shape_geometry_element(record);
  if (!element) return refuse("missing DirectShape geometry");
  auto changed = replace_faceted_topologies(record, *element, s->facets, *checksum, s->box);
  if (!changed) return changed;
  // The position in shape_data still names the same object here, because the replacement
  // overwrites in place and appends only at the end.
  ArchiveValue* slot = record.objects[data->shape_data].object.field("m_appDataGUID");
  if (!slot) return refuse("missing application data");
  *slot = av::Str{s->app_data};
  // The application data object was changed too, so its position joins those of the facets.
  changed->push_back(data->shape_data);
  return changed;
}

NumbersOrRefusal rewrite_direct_shape_geometry(const State& s, DecodedRecord& record) {
  if (!s->old_checksum) return refuse("DirectShape element record required");
  if (record.objects.empty()) return refuse("missing DirectShape geometry");
  // In this record the graphics element is the first object, hence position 0; checksum and box
  // are the same as for the element record.
  return replace_faceted_topologies(record, 0, s->facets, *s->old_checksum, s->box);
}

// Returns the position so that a call can stand inside the index brackets and the list is long
// enough before it is indexed. A list of 3 asked for position 5 grows to 6 entries; a longer one
// is left alone.
std::uint64_t grown(ArenaVector<PositionList>& lists, std::uint64_t position) {
  if (lists.size() <= position) lists.resize(position + 1);
  return position;
}

}  // namespace

NumbersOrRefusal replace_faceted_topologies(DecodedRecord& record, std::uint64_t graphics_element,
                                            std::span<const ArchiveValue> new_facets,
                                            std::uint32_t old_checksum,
                                            const std::array<double, 6>& expected_box) {
  if (graphics_element >= record.objects.size()) return refuse("missing DirectShape mesh topology");
  const auto nodes = record.field_pointer_targets(graphics_element, "m_subNodes");
  // Facet positions in the order of the nodes, which is the order the summary is taken in and the
  // new facets are assigned in.
  std::vector<std::uint64_t> current;
  for (const std::uint64_t node : nodes) {
    const auto facets = record.field_pointer_targets(node, "m_pFacetedTopology");
    if (facets.size() != 1) return refuse("missing DirectShape mesh topology");
    current.push_back(facets.front());
  }
  // Stored facet objects are overwritten but not removed, so each needs a replacement: two stored
  // and one new is refused, two and two passes.
  if (new_facets.size() < current.size()) return refuse(kChangedOutside);
  const auto summary = topology_summary_at(record, current);
  if (!summary || summary->checksum != old_checksum) return refuse(kChangedOutside);
  const std::array<double, 6> box = {summary->min[0], summary->min[1], summary->min[2],
                                     summary->max[0], summary->max[1], summary->max[2]};
  // Compared without tolerance, so a mesh whose extent differs in the last digit is refused.
  if (box != expected_box) return refuse(kChangedOutside);

  for (std::size_t i = 0; i < current.size(); ++i) {
    const auto* replacement = new_facets[i].get_if<av::Obj>();
    Object& stored = record.objects[current[i]].object;
    // Only the fields are replaced below and the stored tag stays, so both objects must be of the
    // same class.
    if (!replacement || replacement->tag != stored.tag)
      return refuse("unexpected DirectShape facet class");
    stored.fields = replacement->fields;
  }
  if (new_facets.size() > current.size()) {
    if (nodes.empty()) return refuse("missing DirectShape mesh");
    // A copy, since the loop appends to the same object list and reads the template again for each
    // new node.
    const Object template_node = record.objects[nodes.front()].object;
    std::uint64_t highest = 0;
    for (const ObjectEntry& e : record.objects)
      if (e.index) highest = std::max<std::uint64_t>(highest, *e.index);
    // Without a numbered object above 0, numbering goes on from the root's index.
    if (highest == 0) highest = record.root_index;
    ArchiveValue* sub_nodes = record.objects[graphics_element].object.field("m_subNodes");
    if (!sub_nodes) return refuse("missing DirectShape nodes");
    const auto* listed = sub_nodes->get_if<av::List>();
    if (!listed) return refuse("unexpected DirectShape nodes");
    ListItems items = listed->items;
    for (std::size_t i = current.size(); i < new_facets.size(); ++i) {
      const auto* facet = new_facets[i].get_if<av::Obj>();
      if (!facet) return refuse("unexpected DirectShape facet class");
      // Counted in 64 bits and tested before the increment, so the highest 32-bit number can still
      // be given out and the one after it is refused.
      if (highest >= std::numeric_limits<std::uint32_t>::max())
        return refuse("too many DirectShape objects");
      const auto index = static_cast<std::uint32_t>(++highest);
      // With 7 objects in the record the node lands at 7 and its facet object at 8, so the two
      // appends below must keep this order.
      const std::uint64_t node_at = record.objects.size();
      const std::uint64_t facet_at = node_at + 1;
      record.objects.push_back(ObjectEntry{index, template_node});
      record.objects.push_back(ObjectEntry{std::nullopt, *facet});
      // Registered as the decoder registers what it reads, so that lookups
      // and the whole-record rewrite find the new objects: the element owns
      // and points at the node, the node at its facet object.
      record.pointer_targets[grown(record.pointer_targets, graphics_element)].push_back(node_at);
      record.children[grown(record.children, graphics_element)].push_back(node_at);
      // Growing to facet_at also makes room for node_at, one lower, which is why the lines below
      // index it directly.
      grown(record.pointer_targets, facet_at);
      grown(record.children, facet_at);
      record.pointer_targets[node_at] = {facet_at};
      record.children[node_at] = {facet_at};
      record.pointer_targets[facet_at].clear();
      record.children[facet_at].clear();
      if (record.spans.size() < record.objects.size()) record.spans.resize(record.objects.size());
      // Only the node has a number to look up; the facet object was added without one.
      set_slot(record.slots, index, node_at);
      items.emplace_back(av::Ptr{index, template_node.tag});
    }
    *sub_nodes = av::List{std::move(items)};
  }
  // Appended objects are not among these positions.
  return current;
}

RvtResult<std::vector<std::uint8_t>> update_direct_shapes(std::vector<std::uint8_t> bytes,
                                                          std::int64_t element_id,
                                                          const DirectShapeRequest& mesh,
                                                          std::string_view expected_payload,
                                                          std::string_view new_payload,
                                                          const DirectShapeQuantities& quantities) {
  // Checked before the file is opened, so a bad number costs no reading or encoding.
  for (const auto& [param, value] : quantities)
    if (!std::isfinite(value)) return fail(RvtError::malformed("nonfinite DirectShape quantity"));
  auto file = RvtFile::open_shared(SharedBytes(bytes), ReadLimits{});
  if (!file) return fail(file.error());
  auto table = class_table(*file);
  if (!table) return fail(table.error());
  auto schema = direct_shape_schema(*file, **table);
  if (!schema) return fail(schema.error());
  auto encoded = encode_faceted_topology(*schema, mesh);
  if (!encoded) return fail(encoded.error());
  // Taken from the new facets before they move into the state; it goes into the new application
  // text, where the next update will look for it.
  auto checksum = topology_checksum(encoded->topologies);
  if (!checksum) return fail(checksum.error());
  auto text = format_direct_shape_app_data(element_id, *checksum, new_payload);
  if (!text) return fail(text.error());

  auto state = std::make_shared<UpdateState>();
  state->facets = std::move(encoded->topologies);
  // The new mesh's own box is what the stored geometry must match, so an update can change the
  // faces but not the extent.
  state->box = {encoded->bbox_min[0], encoded->bbox_min[1], encoded->bbox_min[2],
                encoded->bbox_max[0], encoded->bbox_max[1], encoded->bbox_max[2]};
  state->app_data = std::move(*text);
  state->expected_payload = std::string(expected_payload);

  const std::string label = fmt::format("edit DirectShape {} facets", element_id);
  const auto id = static_cast<std::uint64_t>(element_id);
  std::vector<RecordEdit> edits(2);
  // The two facet edits share one label and therefore count once in the set of labels below.
  for (RecordEdit& e : edits) {
    e.label = label;
    e.element_id = id;
  }
  edits[0].edit_fn = [state](const ClassTable&, DecodedRecord& r) {
    return rewrite_direct_shape_element(state, r);
  };
  edits[0].record_kind = 1;
  edits[1].edit_fn = [state](const ClassTable&, DecodedRecord& r) {
    return rewrite_direct_shape_geometry(state, r);
  };
  edits[1].record_kind = 2;
  for (const auto& [param, value] : quantities)
    edits.push_back(parameter_record_edit(ParamWriteValue(value), id, param));
  // Collected before the edits are moved into the commit.
  std::set<std::string> labels;
  for (const RecordEdit& e : edits) labels.insert(e.label);

  auto report = apply_record_edits(std::move(bytes), std::move(edits));
  if (!report) return fail(report.error());
  // Every label must have happened: the facets' and each quantity's.
  if (!report->rejected.empty() || report->applied.size() != labels.size()) {
    std::vector<std::string> refused;
    for (const auto& [l, reason] : report->rejected)
      refused.push_back(fmt::format("({:?}, {:?})", l, reason));
    return fail(RvtError::malformed(
        fmt::format("DirectShape edit refused: [{}]", fmt::join(refused, ", "))));
  }
  return std::move(report->bytes);
}

}  // namespace quelmar
