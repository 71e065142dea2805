#include "quelmar/direct_shape/create.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/direct_shape/app_data.hpp"
#include "quelmar/direct_shape/element_header.hpp"
#include "quelmar/direct_shape/element_record.hpp"
#include "quelmar/direct_shape/faceted_topology.hpp"
#include "quelmar/direct_shape/faceted_topology_bytes.hpp"
#include "quelmar/direct_shape/graphics_node.hpp"
#include "quelmar/direct_shape/partition_records.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/element_index/run_segments.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/schema/builtin_names.hpp"
#include "quelmar/schema/file_records.hpp"
#include "quelmar/writeback/commit.hpp"
#include "quelmar/writeback/delete_edit.hpp"

namespace quelmar {
namespace {

constexpr std::array<std::uint32_t, 3> kRecordKinds = {kPlainFrameKind, kElementFrameKind,
                                                       kGraphicsFrameKind};
constexpr std::int64_t kMaxGraphicsTag = std::numeric_limits<std::int32_t>::max();

RvtError malformed(std::string text) { return RvtError::malformed(std::move(text)); }

// Every requested material must name a material record of the file; the
// partitions are searched until all are found.
RvtResult<void> check_materials(const RvtFile& file, const ClassTable& table,
                                std::span<const DirectShapeRequest> requests,
                                std::span<const std::int64_t> deleted_ids) {
  std::set<std::int64_t> wanted;
  for (const DirectShapeRequest& r : requests)
    if (r.material) wanted.insert(*r.material);
  for (const std::int64_t id : wanted)
    if (id < 1 || std::find(deleted_ids.begin(), deleted_ids.end(), id) != deleted_ids.end())
      return fail(malformed("invalid DirectShape material reference"));
  if (wanted.empty()) return {};
  const auto material_tag = table.tag_of("MaterialElem");
  if (!material_tag) return fail(malformed("no material class in DirectShape project"));
  const unsigned width = table.has_32bit_element_ids() ? 4 : 8;
  const std::array<std::uint32_t, 1> kinds = {kElementFrameKind};
  auto scanned = for_each_partition_record(file, width, kinds, [&](const PartitionRecord& r) {
    const auto id = static_cast<std::int64_t>(r.id);
    if (r.body.size() >= 2 && wanted.contains(id)) {
      const auto tag = static_cast<std::uint16_t>(r.body[0] | r.body[1] << 8);
      if (tag >= kFirstClassTag && table.class_def(tag) && table.derives_from(tag, *material_tag))
        wanted.erase(id);
    }
    return !wanted.empty();
  });
  if (!scanned) return fail(scanned.error());
  if (!wanted.empty())
    return fail(
        malformed(fmt::format("DirectShape materials not found: {{{}}}", fmt::join(wanted, ", "))));
  return {};
}

// A request refers only to what the file has: a built-in category, and a
// level and parameter targets listed in the element table.
bool request_references_hold(const DirectShapeRequest& r, std::span<const std::int64_t> listed) {
  const auto listed_id = [&](std::int64_t id) {
    return std::binary_search(listed.begin(), listed.end(), id);
  };
  if (r.category < std::numeric_limits<std::int32_t>::min() ||
      r.category > std::numeric_limits<std::int32_t>::max() ||
      !builtin_category_name(static_cast<std::int32_t>(r.category)))
    return false;
  if (r.level && !listed_id(*r.level)) return false;
  for (const auto& [param, value] : r.parameters) {
    if (param > 0 && !listed_id(param)) return false;
    if (const auto* id = std::get_if<ParamValue::Id>(&value.value);
        id && id->value > 0 && !listed_id(id->value))
      return false;
  }
  return true;
}

// The record the new records of `kind` are written after: the last record
// of the frame that holds the anchor's record of that kind, so that they are
// added at the end of that frame's bytes and the commit keeps the frame's
// stored deflate data before them instead of compressing the whole frame
// again (a frame that ends its run ends with the run's end record, which
// stays last). That record must share the anchor's one-frame segment, be
// stored once and stay; otherwise the anchor's own record, which the new
// records then follow.
std::uint64_t placed_after(const RecordLocations& locations, std::int64_t anchor,
                           std::uint32_t kind, std::span<const std::int64_t> deleted_ids) {
  const auto own = static_cast<std::uint64_t>(anchor);
  const auto at = locations.find(own, kind);
  if (at.size() != 1 || at.front().frames != 1) return own;
  const SegmentTail* tail =
      locations.streams[at.front().stream].tail_of_segment(at.front().first_frame);
  if (!tail || tail->frames != 1) return own;
  const auto last_id = static_cast<std::int64_t>(tail->last_id);
  if (std::find(deleted_ids.begin(), deleted_ids.end(), last_id) != deleted_ids.end()) return own;
  const auto last = locations.find(tail->last_id, kind);
  if (last.size() != 1 || last.front().stream != at.front().stream ||
      last.front().first_frame != at.front().first_frame || last.front().frames != 1)
    return own;
  return tail->last_id;
}

RecordEdit insertion_edit(std::int64_t new_id, std::int64_t anchor, std::uint64_t after,
                          std::uint8_t kind) {
  RecordEdit e;
  e.new_record_id = static_cast<std::uint64_t>(new_id);
  e.label = fmt::format("create DirectShape {}", new_id);
  e.edit_fn = no_change_edit;
  e.element_id = after;
  // The new element's table entry is the anchor's, wherever its records go.
  e.table_entry_source = static_cast<std::uint64_t>(anchor);
  e.record_kind = kind;
  return e;
}

// The mesh's topology objects as bytes: straight from the triangles, or,
// for a shape with a payload, through the objects whose facet checksum the
// payload's text carries.
struct AuthoredMesh {
  FacetedMeshBytes mesh;
  std::string app_data;
};

RvtResult<AuthoredMesh> authored_mesh(const DirectShapeSchema& schema,
                                      const DirectShapeRequest& request, std::int64_t id,
                                      const std::string* payload) {
  if (!payload) {
    auto mesh = encode_faceted_topology_bytes(schema, request);
    if (!mesh) return fail(mesh.error());
    return AuthoredMesh{std::move(*mesh), plain_direct_shape_app_data(id)};
  }
  auto mesh = encode_faceted_topology(schema, request);
  if (!mesh) return fail(mesh.error());
  auto checksum = topology_checksum(mesh->topologies);
  if (!checksum) return fail(checksum.error());
  auto text = format_direct_shape_app_data(id, *checksum, *payload);
  if (!text) return fail(text.error());
  auto topologies = encode_objects(schema.classes(), mesh->topologies);
  if (!topologies) return fail(topologies.error());
  return AuthoredMesh{FacetedMeshBytes{std::move(*topologies), mesh->bbox_min, mesh->bbox_max},
                      std::move(*text)};
}

// The records of one new element, built and verified. The element record
// and the graphics record each end with the mesh's topology objects, the
// same bytes in both: they are encoded once, and each record is then
// verified whole, side by side, since for a large mesh they are most of the
// write.
RvtResult<void> author_element(const DirectShapeSchema& schema, const DirectShapeRequest& request,
                               std::int64_t id, const std::string* payload,
                               AuthoredBodies& bodies) {
  auto authored = authored_mesh(schema, request, id, payload);
  if (!authored) return fail(authored.error());
  const FacetedMeshBytes& mesh = authored->mesh;
  const std::size_t topologies = mesh.topologies.count;
  auto in_element =
      build_direct_shape_graphics_head(schema, id, topologies, mesh.bbox_min, mesh.bbox_max,
                                       GraphicsCopy::ElementRecord, request.material);
  if (!in_element) return fail(in_element.error());
  auto in_graphics =
      build_direct_shape_graphics_head(schema, id, topologies, mesh.bbox_min, mesh.bbox_max,
                                       GraphicsCopy::GraphicsRecord, request.material);
  if (!in_graphics) return fail(in_graphics.error());
  auto header = encode_direct_shape_header(schema, id, request, mesh.bbox_min, mesh.bbox_max);
  if (!header) return fail(header.error());
  std::optional<RvtResult<std::vector<std::uint8_t>>> element, graphics;
  tbb::parallel_invoke(
      [&] {
        element = build_direct_shape_record(schema, id, request, std::move(*in_element),
                                            mesh.topologies, std::move(authored->app_data));
      },
      [&] { graphics = encode_verified_archive(schema.classes(), *in_graphics, mesh.topologies); });
  if (!*element) return fail(element->error());
  if (!*graphics) return fail(graphics->error());
  const auto key = static_cast<std::uint64_t>(id);
  bodies[{key, kPlainFrameKind}] = std::move(*header);
  bodies[{key, kElementFrameKind}] = std::move(**element);
  bodies[{key, kGraphicsFrameKind}] = std::move(**graphics);
  return {};
}

// No record of the input is stored under a new id (a record the element
// table does not list could be), so that after the commit each new id's
// records are the authored ones alone and a stream the commit did not
// rewrite holds none of them.
RvtResult<void> check_new_ids_unused(const RecordLocations& locations,
                                     std::span<const std::int64_t> new_ids) {
  for (const std::int64_t id : new_ids)
    for (const std::uint32_t kind : kRecordKinds)
      if (!locations.find(static_cast<std::uint64_t>(id), kind).empty())
        return fail(malformed(
            fmt::format("DirectShape {} has mismatched or duplicate native records", id)));
  return {};
}

// The run's inflated bytes, joined, when the commit rebuilt each of its
// frames and kept what its read-back inflated them to.
std::optional<std::vector<std::uint8_t>> rebuilt_run_bytes(const CommitReadBack& read_back,
                                                           const RewrittenRun& run) {
  const auto stream = read_back.frames.find(run.stream);
  if (stream == read_back.frames.end()) return std::nullopt;
  std::vector<std::uint8_t> joined;
  for (std::uint64_t fi = run.first_frame; fi < run.first_frame + run.frames; ++fi) {
    const auto frame = stream->second.find(static_cast<std::size_t>(fi));
    if (frame == stream->second.end()) return std::nullopt;
    joined.insert(joined.end(), frame->second.begin(), frame->second.end());
  }
  return joined;
}

// The committed file as the commit read it back: the element table lists
// the new ids and not the removed ones, and each new record is stored once
// as built. The commit's read-back proved the new table's ids and each
// rewritten stream's payload against the new document, so they are checked
// here as it found them rather than read out of the document again (a
// payload it did not keep is read from the new bytes). Only the runs of
// frames the commit rewrote are read: every other frame keeps the input's
// bytes (the commit proves its streams split back to what it built around
// them), and the input held no record under a new id
// (`check_new_ids_unused`).
RvtResult<void> verify_committed(const SharedBytes& bytes, const CommitReport& report,
                                 unsigned id_width, std::span<const std::int64_t> new_ids,
                                 std::span<const std::int64_t> deleted_ids,
                                 const AuthoredBodies& bodies) {
  const auto table_failed = [] {
    return fail(malformed("DirectShape element-table verification failed"));
  };
  if (!new_ids.empty() || !deleted_ids.empty()) {
    const auto& listed = report.read_back.element_table_ids;
    if (!listed) return table_failed();
    std::set<std::int64_t> missing(new_ids.begin(), new_ids.end());
    const std::set<std::int64_t> removed(deleted_ids.begin(), deleted_ids.end());
    for (const std::int64_t id : *listed) {
      if (removed.contains(id)) return table_failed();
      missing.erase(id);
    }
    if (!missing.empty()) return table_failed();
  }
  if (bodies.empty()) return {};
  std::optional<RvtFile> reopened;  // only for a payload the commit did not keep
  std::map<std::string, std::vector<std::uint8_t>> read;
  const auto payload_of =
      [&](const std::string& stream) -> RvtResult<const std::vector<std::uint8_t>*> {
    if (const auto kept = report.read_back.payloads.find(stream);
        kept != report.read_back.payloads.end())
      return &kept->second;
    if (const auto it = read.find(stream); it != read.end()) return &it->second;
    if (!reopened) {
      auto file = RvtFile::open(bytes);
      if (!file) return fail(file.error());
      reopened.emplace(std::move(*file));
    }
    auto payload = reopened->read_payload(stream);
    if (!payload) return fail(payload.error());
    return &read.emplace(stream, std::move(*payload)).first->second;
  };
  std::set<std::pair<std::uint64_t, std::uint32_t>> seen;
  const auto check_records = [&](std::uint32_t kind, std::span<const std::uint8_t> joined,
                                 std::span<const RecordSpan> records) -> RvtResult<void> {
    for (const RecordSpan& r : records) {
      const auto it = bodies.find({r.id, kind});
      if (it == bodies.end()) continue;
      const auto body = joined.subspan(r.offset, r.clamped_end(joined.size()) - r.offset);
      if (!std::ranges::equal(body, it->second) || !seen.insert(it->first).second)
        return fail(malformed(
            fmt::format("DirectShape {} has mismatched or duplicate native records", r.id)));
    }
    return {};
  };
  RunState segment;
  for (const RewrittenRun& run : report.runs) {
    auto payload = payload_of(run.stream);
    if (!payload) return fail(payload.error());
    const std::vector<std::uint8_t>& bytes_of_stream = **payload;
    const PartitionIndex index = partition_frames_of(bytes_of_stream);
    if (run.frames == 0 || run.first_frame + run.frames > index.frames.size() ||
        index.frames[run.first_frame].frame_kind != run.frame_kind)
      return fail(malformed("missing native DirectShape records after reopening the RVT"));
    // A run whose every frame the commit rebuilt is scanned in the bytes its
    // read-back inflated them to; one that kept some frames is inflated here.
    if (auto joined = rebuilt_run_bytes(report.read_back, run)) {
      const auto records = run.frame_kind == kPlainFrameKind
                               ? scan_plain_records(*joined, id_width)
                               : scan_tagged_records(*joined, id_width);
      if (auto checked = check_records(run.frame_kind, *joined, records); !checked)
        return fail(checked.error());
      continue;
    }
    auto visited = for_each_run_segment(
        bytes_of_stream, index.frames, run.first_frame, run.first_frame + run.frames, id_width,
        ReadLimits{}.max_inflated_bytes, run.stream, segment,
        [&](RunState& s) { return check_records(s.kind, s.joined, s.records); });
    if (!visited) return fail(visited.error());
  }
  if (seen.size() != bodies.size())
    return fail(malformed("missing native DirectShape records after reopening the RVT"));
  return {};
}

// The ids the element table lists, ascending: the order the anchor is
// searched in and the lookup of the requests' references. Taken from the
// table the commit reads anyway, rather than from an id set built for it.
RvtResult<std::vector<std::int64_t>> listed_ids_ascending(const RvtFile& file) {
  auto table = shared_element_table(file);
  if (!table) return fail(table.error());
  std::vector<std::int64_t> ids = (*table)->ids;
  if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
  return ids;
}

RvtResult<std::int64_t> anchor_among(const RvtFile& file, std::span<const std::int64_t> listed,
                                     std::span<const std::int64_t> deleted_ids) {
  auto locations = record_locations(file);
  if (!locations) return fail(locations.error());
  const std::unordered_set<std::int64_t> deleted(deleted_ids.begin(), deleted_ids.end());
  std::optional<std::int64_t> spanning;  // a candidate whose records cross frames
  for (const std::int64_t id : listed) {
    if (deleted.contains(id)) continue;
    std::optional<std::uint32_t> stream;
    bool complete = true, single_frames = true;
    for (const std::uint32_t kind : kRecordKinds) {
      const auto found = (*locations)->find(static_cast<std::uint64_t>(id), kind);
      if (found.size() != 1 || (stream && *stream != found.front().stream)) {
        complete = false;
        break;
      }
      stream = found.front().stream;
      single_frames = single_frames && found.front().frames == 1;
    }
    if (!complete) continue;
    if (single_frames) return id;
    if (!spanning) spanning = id;
  }
  if (spanning) return *spanning;
  return fail(malformed("no complete model element record frames for DirectShape insertion"));
}

}  // namespace

RvtResult<std::int64_t> find_insertion_anchor(const RvtFile& file,
                                              std::span<const std::int64_t> deleted_ids) {
  auto listed = listed_ids_ascending(file);
  if (!listed) return fail(listed.error());
  return anchor_among(file, *listed, deleted_ids);
}

RvtResult<DirectShapeWrite> create_direct_shapes(std::vector<std::uint8_t> bytes,
                                                 std::span<const DirectShapeRequest> requests,
                                                 const DirectShapePayloads& payloads,
                                                 std::span<const std::int64_t> deleted_ids) {
  if (!payloads.empty() && payloads.rbegin()->first >= requests.size())
    return fail(malformed("DirectShape application data has no shape"));
  if (requests.empty() && deleted_ids.empty()) return DirectShapeWrite{std::move(bytes), {}};
  auto opened = RvtFile::open_shared(SharedBytes(std::move(bytes)), ReadLimits{});
  if (!opened) return fail(opened.error());
  return create_direct_shapes(std::move(*opened), requests, payloads, deleted_ids);
}

RvtResult<DirectShapeWrite> create_direct_shapes(RvtFile&& handed_over,
                                                 std::span<const DirectShapeRequest> requests,
                                                 const DirectShapePayloads& payloads,
                                                 std::span<const std::int64_t> deleted_ids) {
  RvtFile file = std::move(handed_over);
  if (!payloads.empty() && payloads.rbegin()->first >= requests.size())
    return fail(malformed("DirectShape application data has no shape"));
  if (requests.empty() && deleted_ids.empty()) {
    SharedBytes shared = file.bytes();
    { const RvtFile closed = std::move(file); }
    auto unchanged = shared.take_or_copy();
    if (!unchanged) return fail(unchanged.error());
    return DirectShapeWrite{std::move(*unchanged), {}};
  }
  const auto info = basic_file_info(file);
  if (!info) return fail(info.error());
  if (info->version < kFirstDirectShapeRelease || info->version > kLastDirectShapeRelease)
    return fail(malformed("unsupported Revit release for DirectShape creation"));
  auto table = class_table(file);
  if (!table) return fail(table.error());
  const ClassTable& classes = **table;
  if (auto m = check_materials(file, classes, requests, deleted_ids); !m) return fail(m.error());

  std::vector<RecordEdit> edits;
  AuthoredBodies bodies;
  std::vector<std::int64_t> new_ids;
  if (!requests.empty()) {
    auto listed = listed_ids_ascending(file);
    if (!listed) return fail(listed.error());
    auto anchor = anchor_among(file, *listed, deleted_ids);
    if (!anchor) return fail(anchor.error());
    auto locations = record_locations(file);
    if (!locations) return fail(locations.error());
    auto first = next_free_element_id(file);
    if (!first) return fail(first.error());
    auto schema = direct_shape_schema(file, classes);
    if (!schema) return fail(schema.error());
    std::array<std::uint64_t, 3> after{};
    for (std::uint8_t kind = 0; kind < 3; ++kind)
      after[kind] = placed_after(**locations, *anchor, kRecordKinds[kind], deleted_ids);
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const DirectShapeRequest& request = requests[i];
      const std::int64_t id = *first + static_cast<std::int64_t>(i);
      if (id < *first || id > kMaxGraphicsTag)
        return fail(malformed("DirectShape graphics tag exceeds signed 32-bit range"));
      if (!request_references_hold(request, *listed))
        return fail(malformed("invalid model category or level for " + request.name));
      new_ids.push_back(id);
    }
    // Encoding a shape's topology and records is most of the write and each
    // shape's are its own: they are made on the pool and joined in request
    // order, so the bytes and the first error reported are those of one
    // thread.
    std::vector<AuthoredBodies> authored(requests.size());
    std::vector<RvtResult<void>> done(requests.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, requests.size()),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t i = range.begin(); i != range.end(); ++i) {
                          const auto payload = payloads.find(i);
                          done[i] = author_element(
                              *schema, requests[i], new_ids[i],
                              payload == payloads.end() ? nullptr : &payload->second, authored[i]);
                        }
                      });
    for (std::size_t i = 0; i < requests.size(); ++i) {
      if (!done[i]) return fail(done[i].error());
      bodies.merge(authored[i]);
      for (std::uint8_t kind = 0; kind < 3; ++kind)
        edits.push_back(insertion_edit(new_ids[i], *anchor, after[kind], kind));
    }
    if (auto unused = check_new_ids_unused(**locations, new_ids); !unused)
      return fail(unused.error());
  }
  for (const std::int64_t id : deleted_ids)
    for (RecordEdit& e : delete_or_rotate_record_edit(static_cast<std::uint64_t>(id)))
      edits.push_back(std::move(e));

  const unsigned id_width = commit_id_width(file);
  auto report = commit_record_edits(
      std::move(file),
      CommitRequest{.edits = std::move(edits), .authored_bodies = bodies, .keep_read_back = true});
  if (!report) return fail(report.error());
  if (!report->rejected.empty() || report->applied.size() != requests.size() + deleted_ids.size()) {
    std::vector<std::string> refused;
    for (const auto& [label, reason] : report->rejected)
      refused.push_back(fmt::format("({:?}, {:?})", label, reason));
    return fail(
        malformed(fmt::format("DirectShape records refused: [{}]", fmt::join(refused, ", "))));
  }
  // The new bytes are read back where they are and handed out without a copy.
  SharedBytes written(std::move(report->bytes));
  if (auto verified = verify_committed(written, *report, id_width, new_ids, deleted_ids, bodies);
      !verified)
    return fail(verified.error());
  report->read_back = {};
  auto out = written.take_or_copy();
  if (!out) return fail(out.error());
  return DirectShapeWrite{std::move(*out), std::move(new_ids)};
}

RvtResult<DirectShapeWrite> create_direct_shapes_plain(std::vector<std::uint8_t> bytes,
                                                       std::span<const DirectShapeRequest> requests,
                                                       std::span<const std::int64_t> deleted_ids) {
  return create_direct_shapes(std::move(bytes), requests, {}, deleted_ids);
}

}  // namespace quelmar
