#include "src/model/snapshot/model_state.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tbb/parallel_for.h>

#include "quelmar/base/map_runs.hpp"
#include "quelmar/base/pool_threads.hpp"
#include "quelmar/ifc/ifc_model.hpp"
#include "src/model/snapshot/snapshot_records.hpp"

namespace dorvek::snapshot {

namespace {

const std::map<ElementId, Element>& no_elements() {
  static const std::map<ElementId, Element> empty;
  return empty;
}

const quelmar::IfcModel& no_building_model() {
  static const quelmar::IfcModel empty;
  return empty;
}

void write_mesh_boxes(SnapshotEncoder& e, const std::vector<MeshBox>* boxes) {
  if (!boxes) {
    e.array_header(0);
    return;
  }
  e.array_header(boxes->size());
  for (const MeshBox& box : *boxes) {
    e.array_header(2);
    for (int corner = 0; corner < 2; ++corner) {
      e.array_header(3);
      for (int axis = 0; axis < 3; ++axis) e.f32(box[3 * corner + axis]);
    }
  }
}

template <class T>
void field(SnapshotEncoder& e, std::string_view name, const T& value) {
  e.key(name);
  write_value(e, value);
}

using Pieces = std::vector<std::vector<std::uint8_t>>;

// The element map, most of the bytes after the building model: runs of
// entries are written on the pool, a batch of runs at a time, each into a
// buffer of its own, so the bytes and the first fault are those of one
// pass. The bytes written so far and then each run are handed to `cut` as
// pieces, and the encoder goes on into its emptied buffer; a `cut` that
// answers false ends the map there (its writer wants no more).
void write_elements(SnapshotEncoder& e, const std::map<ElementId, Element>& elements,
                    const PieceOut& cut) {
  static constexpr std::size_t kRun = 2'048;
  if (elements.size() <= kRun) {
    write_value(e, elements);
    return;
  }
  using Entry = std::map<ElementId, Element>::const_iterator;
  const std::vector<Entry> bounds = quelmar::map_run_bounds(elements, kRun);
  struct Run {
    std::vector<std::uint8_t> bytes;
    std::optional<std::string> error;
  };
  const std::size_t run_count = bounds.size() - 1;
  // One batch of runs is held at a time (tens of megabytes on a large
  // project), enough to keep the pool busy.
  const std::size_t batch = std::max<std::size_t>(4 * quelmar::pool_threads(), 8);
  std::vector<Run> runs(std::min(batch, run_count));
  const auto names = e.named() ? quelmar::MsgpackFieldNames::On : quelmar::MsgpackFieldNames::Off;
  e.map_header(elements.size());
  if (!cut(std::exchange(e.bytes(), {}))) return;
  for (std::size_t first = 0; first < run_count; first += batch) {
    const std::size_t count = std::min(batch, run_count - first);
    tbb::parallel_for(std::size_t{0}, count, [&](std::size_t r) {
      runs[r].bytes.clear();
      SnapshotEncoder run(runs[r].bytes, names, e.doubles());
      for (Entry it = bounds[first + r]; it != bounds[first + r + 1]; ++it) {
        write_value(run, it->first);
        write_value(run, it->second);
      }
      runs[r].error = run.error();
    });
    for (std::size_t r = 0; r < count; ++r) {
      if (runs[r].error) e.fail(std::move(*runs[r].error));
      if (!cut(std::exchange(runs[r].bytes, {}))) return;
    }
  }
}

// The fields after the building model; their bytes up to the element map's
// runs are handed to `cut` as pieces (write_elements).
void serialize_model_tail(SnapshotEncoder& e, const Model& m, const PieceOut& cut) {
  e.key("mesh_boxes");
  write_mesh_boxes(e, m.mesh_boxes.get());
  e.key("base");
  write_elements(e, m.base ? *m.base : no_elements(), cut);
  field(e, "historical_elements", m.historical_elements);
  field(e, "levels", m.levels);
  field(e, "views_3d", m.views_3d);
  field(e, "native_sheets", m.native_sheets);
  field(e, "rvt_version", m.rvt_version);
  field(e, "journal", m.journal);
  field(e, "undone", m.undone);
  field(e, "next_temp", m.next_temp);
  field(e, "next_custom", m.next_custom);
  field(e, "suppressed", m.suppressed);
  field(e, "saved_revision", m.saved_revision);
  field(e, "revision", m.revision);
  field(e, "document_identity", m.document_identity);
  field(e, "wall_template", m.wall_template);
  field(e, "draft_wall_templates", m.draft_wall_templates);
  field(e, "renamed", m.renamed);
  field(e, "pinned", m.pinned);
  field(e, "unit", m.unit);
  field(e, "dims", m.dims);
  field(e, "measured_dims", m.measured_dims);
  field(e, "native_dims", m.native_dims);
  field(e, "detail_lines", m.detail_lines);
  field(e, "native_detail_line_count", m.native_detail_line_count);
  field(e, "session_detail_line_indices", m.session_detail_line_indices);
  field(e, "text_notes", m.text_notes);
  field(e, "native_note_count", m.native_note_count);
  field(e, "grids", m.grids);
  field(e, "native_grid_count", m.native_grid_count);
  field(e, "show_workplane", m.show_workplane);
  field(e, "groups", m.groups);
  field(e, "ungrouped_ids", m.ungrouped_ids);
  field(e, "dimension_plans", m.dimension_plans);
  field(e, "native_room_separators", m.native_room_separators);
}

// The `Model` record up to the building model's value.
void serialize_model_head(SnapshotEncoder& e, const Model& m) {
  e.record(kModelStoredFields);
  field(e, "name", m.name);
  field(e, "original_name", m.original_name);
  field(e, "project_info", m.project_info);
  field(e, "path", std::optional<std::filesystem::path>(m.path));  // as a path: UTF-8 or refused
  field(e, "base_meshes", m.base_meshes);
  field(e, "historical_meshes", m.historical_meshes);
  field(e, "blank_prototype", m.blank_prototype);
  field(e, "saved_file", m.saved_file);
  e.key("ifc");
}

// The `Model` record, handed to `out` as it is written, with the first
// fault in the bytes' order put in `e`: the bytes up to the building model,
// then its pieces one at a time (its writer makes them whole, on the pool:
// its text table follows its entities), each freed as it goes, and only
// then the fields after it, the element map a batch of runs at a time, so
// that the building model and the element map are never held side by side.
// The record's last bytes are left in `e`. False once `out` refused a piece
// (the rest is then not written).
bool stream_model_record(SnapshotEncoder& e, const Model& m, const PieceOut& out) {
  bool going = true;
  const PieceOut guarded = [&](std::vector<std::uint8_t> piece) {
    going = going && out(std::move(piece));
    return going;
  };
  serialize_model_head(e, m);
  // A fault this early (a path that is not UTF-8) spares writing the rest.
  if (e.error()) return true;
  Pieces building = building_model_pieces(e, m.ifc ? *m.ifc : no_building_model());
  guarded(std::exchange(e.bytes(), {}));
  for (auto& piece : building)
    if (going) guarded(std::exchange(piece, {}));
  building = {};
  if (going) serialize_model_tail(e, m, guarded);
  return going;
}

constexpr std::string_view kReaderTookNoMore = "the model state's reader took no more";

}  // namespace

void serialize_model(SnapshotEncoder& e, const Model& m) {
  // The pieces joined behind what the encoder held before.
  std::vector<std::uint8_t> joined;
  bool first = true;
  (void)stream_model_record(e, m, [&](std::vector<std::uint8_t> piece) {
    if (first) {
      joined = std::move(piece);
      first = false;
    } else {
      joined.insert(joined.end(), piece.begin(), piece.end());
    }
    return true;
  });
  joined.insert(joined.end(), e.bytes().begin(), e.bytes().end());
  e.bytes() = std::move(joined);
}

std::expected<void, std::string> write_model_state_value(const Model& model, const ReadStats& stats,
                                                         std::vector<std::uint8_t>& out,
                                                         quelmar::MsgpackFieldNames names) {
  const std::size_t start = out.size();
  SnapshotEncoder e(out, names, DoubleForm::Whole);
  e.array_header(2);
  serialize_model(e, model);
  write_value(e, stats);
  if (e.error()) {
    out.resize(start);
    return std::unexpected(*e.error());
  }
  return {};
}

std::expected<std::vector<std::vector<std::uint8_t>>, std::string> write_model_state_parts(
    const Model& model, const ReadStats& stats, std::vector<std::uint8_t> head,
    quelmar::MsgpackFieldNames names) {
  Pieces parts;
  auto written = stream_model_state_value(
      model, stats, std::move(head),
      [&parts](std::vector<std::uint8_t> piece) {
        parts.push_back(std::move(piece));
        return true;
      },
      names);
  if (!written) return std::unexpected(std::move(written.error()));
  return parts;
}

std::expected<void, std::string> stream_model_state_value(const Model& model,
                                                          const ReadStats& stats,
                                                          std::vector<std::uint8_t> head,
                                                          const PieceOut& out,
                                                          quelmar::MsgpackFieldNames names) {
  SnapshotEncoder e(head, names, DoubleForm::Whole);
  e.array_header(2);
  bool going = stream_model_record(e, model, out);
  if (going) {
    write_value(e, stats);
    if (!e.error() && !e.bytes().empty()) going = out(std::exchange(e.bytes(), {}));
  }
  if (e.error()) return std::unexpected(*e.error());
  if (!going) return std::unexpected(std::string(kReaderTookNoMore));
  return {};
}

}  // namespace dorvek::snapshot
