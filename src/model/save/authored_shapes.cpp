/*
 * Turns the session's own elements into DirectShape requests, some with a text record as
 * application data, and puts them into the bytes of a file. A shape is built from the element's
 * mesh and its record, then written in one batch with the others. Wall records name doors and
 * windows by file id, so the ids of shapes not yet written are worked out beforehand and compared
 * with the ids the write returns. That comparison goes by position, so the shape list must keep
 * its order between the two steps. Walls already in the file take a separate path that updates
 * them under their existing id. Failures come back as message text, and the first one ends the
 * call.
 */
#include "src/model/save/authored_shapes.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "quelmar/direct_shape/create.hpp"
#include "quelmar/direct_shape/update.hpp"
#include "quelmar/element_index/element_table.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/catalogue_info.hpp"
#include "src/model/edits/arc_wall_store.hpp"
#include "src/model/edits/drafted_openings.hpp"
#include "src/model/native_mesh.hpp"
#include "src/model/records/arc_wall.hpp"
#include "src/model/records/wall_layout.hpp"

namespace dorvek {
namespace {

constexpr std::int64_t kCurveElemLength = -1004005;     // CURVE_ELEM_LENGTH
constexpr std::int64_t kHostAreaComputed = -1012805;    // HOST_AREA_COMPUTED
constexpr std::int64_t kHostVolumeComputed = -1012806;  // HOST_VOLUME_COMPUTED

// Takes the mesh by value and empties it into the request, so callers move their mesh in and must
// not read it afterwards.
quelmar::DirectShapeRequest request_of(NativeMesh mesh) {
  quelmar::DirectShapeRequest out;
  out.level = mesh.level;
  out.material = mesh.material;
  out.name = std::move(mesh.name);
  // The writer stores each parameter once, in ascending id order; an
  // element that lists one twice keeps the first value, as every reader of
  // its parameters takes the first.
  std::stable_sort(mesh.params.begin(), mesh.params.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Sorting has put equal ids side by side, so comparing with the last kept entry is enough to
  // drop repeats: ids 7, 3, 7 become 3 and the first 7. The empty() test must come first, because
  // back() on an empty vector is undefined.
  for (auto& param : mesh.params)
    if (out.parameters.empty() || out.parameters.back().first != param.first)
      out.parameters.push_back(std::move(param));
  out.vertices = std::move(mesh.positions);
  out.triangles = std::move(mesh.triangles);
  out.category = mesh.category;
  return out;
}

// Suppressed elements stay in model.elements, so being present there is not enough to count as
// shown.
bool shown(const Model& model, ElementId id) {
  return model.elements.contains(id) && !model.suppressed.contains(id);
}

// The layout as the file stores it: each leaf by the id the file knows it
// by, or none (a leaf removed, or one the save writes under no id it knows).
std::expected<std::string, std::string> layout_text(const Model& model, WallLayout layout,
                                                    const SavedShapeIds& saved) {
  // `layout` is a copy, so replacing leaf ids here leaves the model's own layout with its session
  // ids. An opening whose leaf is dropped stays in the record as an opening without a leaf. A
  // shown leaf that already has a file id passes through unchanged.
  for (WallOpening& o : layout.openings) {
    if (!o.leaf) continue;
    if (!shown(model, *o.leaf)) {
      o.leaf.reset();
    } else if (is_authored_element_id(*o.leaf)) {
      // With `saved` mapping -4 to 9001, leaf -4 is stored as 9001; with an empty map it is stored
      // as no leaf.
      const auto found = saved.find(*o.leaf);
      o.leaf = found == saved.end() ? std::nullopt : std::optional(found->second);
    }
  }
  auto text = write_wall_openings_record(layout);
  if (!text) return std::unexpected(text.error().display());
  return std::move(*text);
}

std::string element_label(ElementId id) { return tr_format("Элемент {0}", id); }

}  // namespace

// Tries the sources in order, and the first match decides: an arc, then a layout held in
// wall_bases, then a layout derived from a plain authored wall. An error means that a record
// exists but could not be written.
std::expected<std::optional<std::string>, std::string> authored_payload(
    const Model& model, ElementId id, const SavedShapeIds& saved) {
  if (const auto arc = arc_wall_arc(model, id)) {
    auto text = write_arc_wall_record(*arc);
    if (!text) return std::unexpected(text.error().display());
    return std::optional(std::move(*text));
  }
  if (const auto entry = model.wall_bases.find(id); entry != model.wall_bases.end()) {
    auto text = layout_text(model, entry->second.layout, saved);
    if (!text) return std::unexpected(std::move(text.error()));
    return std::optional(std::move(*text));
  }
  // A plain wall drawn in the editor carries its frame, so that the saved
  // wall still takes drafted openings once the file is opened again.
  if (is_authored_element_id(id))
    if (const auto layout = drafted_layout_of(model, id)) {
      auto text = layout_text(model, layout->layout, saved);
      if (!text) return std::unexpected(std::move(text.error()));
      return std::optional(std::move(*text));
    }
  // Success with an empty optional: the element has no record, and its shape is still written.
  return std::optional<std::string>();
}

std::expected<AuthoredShape, std::string> authored_shape(const Model& model,
                                                         const Element& element) {
  // No id map is passed, so leaves made in this session are missing from this payload. A record
  // that names them needs another authored_payload call with the promised ids.
  auto payload = authored_payload(model, element.id);
  if (!payload) return std::unexpected(std::move(payload.error()));
  auto mesh = native_mesh_for_element(model, element);
  if (!mesh) return std::unexpected(std::move(mesh.error()));
  return AuthoredShape{element.id, request_of(std::move(*mesh)), std::move(*payload)};
}

// One element that fails makes the whole call fail, with its label put before the message, so a
// partial list is not returned.
std::expected<std::vector<AuthoredShape>, std::string> authored_shapes(const Model& model) {
  std::vector<AuthoredShape> out;
  for (const CustomElementEntry& entry : model.custom_elements) {
    const ElementId id = entry.element.id;
    if (!shown(model, id)) continue;
    // The element is read from model.elements rather than from the entry; shown() has just found
    // the id there, so at() does not throw.
    auto shape = authored_shape(model, model.elements.at(id));
    if (!shape) return std::unexpected(element_label(id) + ": " + shape.error());
    out.push_back(std::move(*shape));
  }
  return out;
}

bool layouts_name_new_shapes(const Model& model) {
  for (const auto& [id, entry] : model.wall_bases) {
    if (!shown(model, id)) continue;
    for (const WallOpening& o : entry.layout.openings)
      if (o.leaf && is_authored_element_id(*o.leaf) && shown(model, *o.leaf)) return true;
  }
  return false;
}

// Gives ids by position: if the next free id is 9001, three shapes get 9001, 9002 and 9003. An
// empty list returns before the bytes are read.
std::expected<SavedShapeIds, std::string> promised_shape_ids(
    const std::vector<AuthoredShape>& shapes, std::span<const std::uint8_t> bytes) {
  SavedShapeIds out;
  if (shapes.empty()) return out;
  const auto first = quelmar::next_free_element_id_for_bytes(bytes);
  if (!first) return std::unexpected(first.error().display());
  for (std::size_t i = 0; i < shapes.size(); ++i)
    out.emplace(shapes[i].element, *first + static_cast<ElementId>(i));
  return out;
}

// The bytes pass through one update per changed wall, each working on the result of the one
// before. With no such wall they come back as they were given.
std::expected<std::vector<std::uint8_t>, std::string> rewrite_drafted_walls(
    const Model& model, std::vector<std::uint8_t> bytes, const SavedShapeIds& saved) {
  for (const auto& [id, entry] : model.wall_bases) {
    // Authored walls are new DirectShapes; only a wall an earlier save
    // wrote is rewritten where it stands.
    if (id < 0 || !entry.changed() || !shown(model, id)) continue;
    const quelmar::ElementInfo* info = catalogue_info(model, id);
    // The update needs the application data the wall already has in the file, so a wall without it
    // stops the save here.
    if (info == nullptr || !info->direct_shape_app_data())
      return std::unexpected(std::string(tr("Не найдена исходная геометрия стены с проёмами")));
    auto mesh = native_mesh_for_element(model, model.elements.at(id));
    if (!mesh) return std::unexpected(tr_format("Стена №{0} с проёмами", id) + ": " + mesh.error());
    const WallLayout& layout = entry.layout;
    auto text = layout_text(model, layout, saved);
    if (!text) return std::unexpected(std::move(text.error()));
    double openings = 0;
    // Quantities are taken from the layout, not the mesh. A wall 6 long, 3 high and 0.2 thick with
    // one 0.9 by 2.1 opening has area 18 - 1.89 = 16.11 and volume 3.222.
    for (const WallOpening& o : layout.openings) openings += (o.to - o.from) * (o.top - o.bottom);
    const auto& [a, b] = layout.axis;
    const double length = std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    const double area = layout.height * length - openings;
    const quelmar::DirectShapeQuantities quantities{{kCurveElemLength, length},
                                                    {kHostAreaComputed, area},
                                                    {kHostVolumeComputed, layout.thickness * area}};
    auto updated = quelmar::update_direct_shapes(std::move(bytes), id, request_of(std::move(*mesh)),
                                                 *info->direct_shape_app_data(), *text, quantities);
    if (!updated) return std::unexpected(updated.error().display());
    // `bytes` was moved into the update, so it must be filled again before the next wall uses it.
    bytes = std::move(*updated);
  }
  return bytes;
}

std::expected<std::vector<std::uint8_t>, std::string> write_authored_shapes(
    const std::vector<AuthoredShape>& shapes, std::vector<std::uint8_t> bytes,
    const SavedShapeIds& promised) {
  if (shapes.empty()) return bytes;
  std::vector<quelmar::DirectShapeRequest> requests;
  quelmar::DirectShapePayloads payloads;
  requests.reserve(shapes.size());
  for (const AuthoredShape& shape : shapes) {
    // Payloads are keyed by the index of their request, so this line must run before the
    // push_back, while requests.size() is still that index. Shapes without a payload get no key.
    if (shape.payload) payloads.emplace(requests.size(), *shape.payload);
    requests.push_back(shape.request);
  }
  auto written = quelmar::create_direct_shapes(std::move(bytes), requests, payloads, {});
  if (!written) return std::unexpected(written.error().display());
  // An empty map means that no record relies on these ids, so the check is skipped.
  if (!promised.empty())
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      const auto found = promised.find(shapes[i].element);
      // The bounds test comes first because ids[i] is read last. If the second shape was promised
      // 9002 but was written as 9003, the whole result is dropped and an error returned.
      if (i >= written->ids.size() || found == promised.end() || found->second != written->ids[i])
        return std::unexpected(std::string(
            tr("Новые элементы получили в файле другие номера, чем названы в записях стен; файл "
               "не изменён.")));
    }
  // bytes is a member of `written`, which a plain return would copy; the explicit move avoids
  // duplicating the whole file.
  return std::move(written->bytes);
}

}  // namespace dorvek
