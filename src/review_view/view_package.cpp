/*
 * Packs the visible part of a model and its point clouds for the review page: one compressed
 * binary stream and a JSON scene that says where each block in it begins. Elements come first,
 * each mesh being written once and then placed by any number of instances; the clouds follow, with
 * deviations when there are instances to measure against. The camera, section and colours go into
 * the JSON alone. Lengths turn from feet into metres on the way, and geometry and points are
 * shifted by the view's scene origin. The first failure abandons the whole package.
 */
#include "src/review_view/view_package.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>

#include "quelmar/base/units.hpp"
#include "quelmar/container/packet_writer.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"

namespace dorvek {
namespace {

using quelmar::kMetresPerFoot;
// Used when the model has no geometry catalogue, the mesh has no material runs, or its material is
// not in the catalogue.
constexpr std::array<std::uint8_t, 4> kNoColour = {181, 190, 196, 255};

// A packet's refusal in the words the review window shows: a count that
// would wrap is the package's size, a compressor failure its own text.
std::string packet_failure(const quelmar::RvtError& error) {
  if (error.reason() == quelmar::RvtErrorReason::LimitExceeded)
    return std::string(tr("Превышен размер пакета"));
  return error.display();
}

// A view, not a copy: the values must outlive the span. The bytes keep the machine's own order, so
// the little-endian file relies on a little-endian host.
template <class T>
std::span<const std::uint8_t> bytes_of(std::span<const T> values) {
  return {reinterpret_cast<const std::uint8_t*>(values.data()), values.size_bytes()};
}

json::JsonValue widened(float value) { return json::JsonValue(static_cast<double>(value)); }

json::JsonValue triple(const std::array<double, 3>& v) {
  return json::JsonArray{json::JsonValue(v[0]), json::JsonValue(v[1]), json::JsonValue(v[2])};
}

std::string colour_text(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // One `#`, six hex digits and the closing zero. For example 181, 190, 196 gives #b5bec4.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", r, g, b);
  return text;
}

// The whole mesh gets one colour, that of its first material run; later runs are not looked at.
std::array<std::uint8_t, 4> part_colour(const quelmar::ModelGeometry* geometry,
                                        const quelmar::GeometryMesh& mesh) {
  if (!geometry || mesh.material_runs.empty()) return kNoColour;
  const auto found = geometry->materials.find(mesh.material_runs.front().material_id);
  return found == geometry->materials.end() ? kNoColour : found->second;
}

// A triangle is kept when all its corners are vertices of the mesh: the
// page would otherwise read past the mesh's positions.
bool whole_triangle(const quelmar::GeometryMesh& mesh, std::size_t first) {
  // The caller must make sure that `first + 2` is still inside `indices`; both loops below do so
  // in their condition.
  const std::uint32_t vertices = mesh.vertex_count();
  return mesh.indices[first] < vertices && mesh.indices[first + 1] < vertices &&
         mesh.indices[first + 2] < vertices;
}

// Each threshold not finite takes its default, else is clamped to
// 0.1..10,000,000 mm; the three ascending.
std::array<double, 3> normalised_thresholds(std::array<double, 3> mm) {
  // The finite check comes before the clamp because a NaN would pass through std::clamp unchanged.
  // Infinity takes the default too, not the upper limit. For example NaN, 0, 300 becomes 50, 0.1,
  // 300 and is then sorted to 0.1, 50, 300.
  constexpr std::array<double, 3> kDefaults{50, 125, 250};
  for (std::size_t i = 0; i < 3; ++i)
    mm[i] = std::isfinite(mm[i]) ? std::clamp(mm[i], 0.1, 10'000'000.0) : kDefaults[i];
  std::ranges::sort(mm);
  return mm;
}

}  // namespace

std::expected<ViewPackage, std::string> review_view_package(
    const Model& model, const ViewPackageView& view, const std::unordered_set<ElementId>& hidden,
    std::span<const ViewPackageCloud> clouds, const ViewPackageMeasure& measure) {
  quelmar::PacketWriter stream;
  const quelmar::ModelGeometry* geometry = model.catalog.geometry.get();
  json::JsonArray meshes, instances;
  std::map<std::uint64_t, std::size_t> written;  // mesh index -> position in `meshes`
  std::vector<float> local;                      // one mesh's positions, staged
  std::vector<std::uint32_t> kept;               // and its whole triangles
  for (const auto& [id, element] : model.elements) {
    // Skipped before its meshes are looked up, so a hidden element with a missing mesh does not
    // fail the package.
    if (hidden.contains(id)) continue;
    for (const MeshPlacement& part : element.parts) {
      const quelmar::GeometryMesh* mesh = model.mesh(part.mesh_index);
      if (!mesh) return std::unexpected(std::string(tr("Отсутствует сетка элемента")));
      // Fewer than nine floats is fewer than three vertices, so there is no triangle to show.
      // Unlike a missing mesh this is passed over, and it must happen before `first` is read and
      // before the mesh is given a position in `meshes`.
      if (mesh->indices.empty() || mesh->positions.size() < 9) continue;
      const std::array<float, 3> first = {mesh->positions[0], mesh->positions[1],
                                          mesh->positions[2]};
      // meshes.size() is the position the entry gets when it is appended at the end of this
      // branch. When a later part uses the same mesh, try_emplace finds the old position, nothing
      // more is written to the stream and only an instance is added.
      auto [at, fresh] = written.try_emplace(part.mesh_index, meshes.size());
      if (fresh) {
        // Taken before the first write, so it marks the start of the mesh's positions.
        const std::uint64_t offset = stream.offset();
        const std::size_t vertices = mesh->positions.size() / 3;
        std::size_t triangles = 0;
        // The condition drops one or two indices left over at the end that make no full triangle.
        for (std::size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
          triangles += whole_triangle(*mesh, i) ? 1 : 0;
        }
        // Each block staged whole and handed to the stream in one write: a
        // call per value costs more than the compression.
        local.assign(3 * vertices, 0.0f);
        for (std::size_t v = 0; v < vertices; ++v) {
          for (std::size_t axis = 0; axis < 3; ++axis) {
            // Positions are stored relative to the mesh's first vertex, which keeps the numbers
            // small enough for floats when the model lies far from its origin. The subtraction is
            // done in double and narrowed only after scaling.
            const double relative = static_cast<double>(mesh->positions[3 * v + axis]) -
                                    static_cast<double>(first[axis]);
            local[3 * v + axis] = static_cast<float>(relative * kMetresPerFoot);
          }
        }
        if (auto wrote =
                quelmar::review_packet_write(stream, bytes_of(std::span<const float>(local)));
            !wrote)
          return std::unexpected(packet_failure(wrote.error()));
        kept.clear();
        // Uses the same test as the count above, so `kept` holds exactly 3 * triangles indices.
        for (std::size_t i = 0; i + 2 < mesh->indices.size(); i += 3) {
          if (!whole_triangle(*mesh, i)) continue;
          kept.insert(kept.end(), mesh->indices.begin() + static_cast<std::ptrdiff_t>(i),
                      mesh->indices.begin() + static_cast<std::ptrdiff_t>(i + 3));
        }
        if (auto wrote = quelmar::review_packet_write(
                stream, bytes_of(std::span<const std::uint32_t>(kept)));
            !wrote)
          return std::unexpected(packet_failure(wrote.error()));
        // One offset serves both blocks, because the indices directly follow the positions. With 4
        // vertices and 2 triangles, 48 bytes of positions are followed by 24 bytes of indices.
        json::JsonObject entry;
        entry.insert("offset", json::JsonValue(offset));
        entry.insert("vertices", json::JsonValue(static_cast<std::uint64_t>(vertices)));
        entry.insert("triangles", json::JsonValue(static_cast<std::uint64_t>(triangles)));
        meshes.emplace_back(std::move(entry));
      }
      // Column-major: the three basis vectors as they are, then the placed
      // first vertex as the translation.
      const std::array<double, 12>& t = part.transform;
      json::JsonArray matrix;
      // The basis vectors carry no unit conversion: the vertices they act on are already in
      // metres.
      for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) matrix.emplace_back(t[3 * column + row]);
        matrix.emplace_back(0.0);
      }
      for (int axis = 0; axis < 3; ++axis) {
        // Putting the first vertex through the transform makes up for its subtraction from the
        // stored positions. With an identity basis, a first vertex at x = 10, a translation of 5
        // and a scene origin of 12, the placed x is 15, which leaves 3 ft or 0.9144 m.
        const double placed =
            first[0] * t[axis] + first[1] * t[3 + axis] + first[2] * t[6 + axis] + t[9 + axis];
        matrix.emplace_back((placed - view.scene_origin[axis]) * kMetresPerFoot);
      }
      matrix.emplace_back(1.0);
      const std::array<std::uint8_t, 4> colour = part_colour(geometry, *mesh);
      json::JsonObject instance;
      instance.insert("mesh", json::JsonValue(static_cast<std::uint64_t>(at->second)));
      // Sent as text, so a reader that holds numbers as doubles cannot round a large id.
      instance.insert("id", json::JsonValue(std::to_string(id)));
      instance.insert("name", json::JsonValue(element.name.str()));
      instance.insert("category", json::JsonValue(tr(category_label_for_ifc_class(element.ifc))));
      instance.insert("matrix", json::JsonValue(std::move(matrix)));
      instance.insert("color", json::JsonArray{colour[0], colour[1], colour[2], colour[3]});
      instances.emplace_back(std::move(instance));
    }
  }
  json::JsonArray cloud_entries;
  bool any_point = false;
  for (const ViewPackageCloud& cloud : clouds) {
    const std::uint64_t offset = stream.offset();
    // A point needs both a position and a colour, so the longer list is cut: 10 points with 8
    // colours give 8.
    const std::size_t count = std::min(cloud.points_ft.size(), cloud.colours.size());
    std::vector<float> deviations;
    // Without instances there is no model surface to measure against, so even deviations that came
    // with the cloud are left out.
    if (count > 0 && !instances.empty()) {
      // Ready deviations are used only when they cover every point sent; any beyond `count` are
      // dropped. A shorter list is ignored and the points are measured anew.
      if (cloud.deviations_mm && cloud.deviations_mm->size() >= count) {
        deviations.assign(cloud.deviations_mm->begin(),
                          cloud.deviations_mm->begin() + static_cast<std::ptrdiff_t>(count));
      } else if (measure) {
        constexpr std::size_t kChunk = 8192;
        const std::span<const std::array<double, 3>> points(cloud.points_ft.data(), count);
        // The last chunk takes what remains: 20,000 points are measured as 8192, 8192 and 3616.
        for (std::size_t first = 0; first < count; first += kChunk) {
          const std::size_t n = std::min(kChunk, count - first);
          std::vector<float> part = measure(points.subspan(first, n));
          // Forces one value per point, filling a short answer with NaN and cutting a long one.
          // Otherwise the values of all later chunks would shift onto the wrong points.
          part.resize(n, std::numeric_limits<float>::quiet_NaN());
          deviations.insert(deviations.end(), part.begin(), part.end());
        }
      }
    }
    // True only when the stream will hold one deviation per point; the scene passes it on so that
    // the reader knows whether that block exists.
    const bool heat = count > 0 && deviations.size() == count;
    double z_low = std::numeric_limits<double>::infinity();
    double z_high = -std::numeric_limits<double>::infinity();
    // Records staged a buffer's worth at a time: one packet write per
    // record would cost more than the compression.
    std::vector<std::uint8_t> records;
    records.reserve(quelmar::kPacketBufferBytes);
    for (std::size_t i = 0; i < count; ++i) {
      std::array<double, 3> local{};
      std::array<float, 3> single{};
      for (int axis = 0; axis < 3; ++axis) {
        // The origin is taken off in double before narrowing, since a float would lose detail on
        // large site coordinates.
        local[axis] = (cloud.points_ft[i][axis] - view.scene_origin[axis]) * kMetresPerFoot;
        single[axis] = static_cast<float>(local[axis]);  // the file is little-endian
      }
      z_low = std::min(z_low, local[2]);
      z_high = std::max(z_high, local[2]);
      const auto* xyz = reinterpret_cast<const std::uint8_t*>(single.data());
      records.insert(records.end(), xyz, xyz + sizeof single);
      records.insert(records.end(), cloud.colours[i].begin(), cloud.colours[i].end());
      // Written out when fewer than 16 bytes of room are left, and after the last point, without
      // which the tail of the cloud would be lost. An empty cloud never gets here.
      if (records.size() + 16 > quelmar::kPacketBufferBytes || i + 1 == count) {
        if (auto wrote = quelmar::review_packet_write(stream, records); !wrote)
          return std::unexpected(packet_failure(wrote.error()));
        records.clear();
      }
    }
    // The deviations stand directly after the cloud's records, so this write has to come after the
    // loop. Without heat the span is empty.
    if (auto wrote =
            quelmar::review_packet_write(stream, bytes_of(std::span<const float>(deviations)));
        !wrote)
      return std::unexpected(packet_failure(wrote.error()));
    // Counts clouds whether or not they are marked visible, as the page receives their points
    // either way.
    any_point = any_point || count > 0;
    std::uint64_t paint = 0;
    switch (cloud.paint) {
      case ViewPackageCloud::Paint::Original: paint = 0; break;
      case ViewPackageCloud::Paint::Selected: paint = 1; break;
      // Falls back to the original colours when there are no deviations to paint by.
      case ViewPackageCloud::Paint::Deviations: paint = heat ? 2 : 0; break;
      case ViewPackageCloud::Paint::Height: paint = 3; break;
    }
    json::JsonObject entry;
    entry.insert("name", json::JsonValue(cloud.name));
    entry.insert("offset", json::JsonValue(offset));
    entry.insert("count", json::JsonValue(static_cast<std::uint64_t>(count)));
    entry.insert("total", json::JsonValue(cloud.total));
    entry.insert("visible", json::JsonValue(cloud.visible));
    entry.insert("size", widened(cloud.size));
    entry.insert("opacity", widened(cloud.opacity));
    entry.insert("color", json::JsonArray{cloud.colour[0], cloud.colour[1], cloud.colour[2]});
    entry.insert("heat", json::JsonValue(heat));
    entry.insert("paint", json::JsonValue(paint));
    entry.insert("masked", json::JsonValue(cloud.masked));
    // For an empty cloud the bounds are still infinite, which JSON cannot express, so two nulls
    // are sent.
    entry.insert("z", count > 0 ? json::JsonArray{json::JsonValue(z_low), json::JsonValue(z_high)}
                                : json::JsonArray{json::JsonValue(), json::JsonValue()});
    cloud_entries.emplace_back(std::move(entry));
  }
  if (instances.empty() && !any_point) {
    return std::unexpected(
        std::string(tr("В выбранном виде нет геометрии или точек для передачи.")));
  }
  // Ends the stream, so it has to follow the last mesh and cloud write.
  auto bin = quelmar::review_packet_finish(stream);
  if (!bin) return std::unexpected(packet_failure(bin.error()));

  json::JsonObject camera;
  const float cp = std::cos(view.pitch);
  // The eye lies `distance` away from the target, with yaw turning about the z axis and pitch
  // rising from the horizontal. With both at 0 and a distance of 10, it stands 10 ft from the
  // target along x. Camera and section coordinates are only scaled, so to match the geometry they
  // must already be relative to the scene origin.
  const std::array<float, 3> eye = {view.target[0] + view.distance * (cp * std::cos(view.yaw)),
                                    view.target[1] + view.distance * (cp * std::sin(view.yaw)),
                                    view.target[2] + view.distance * std::sin(view.pitch)};
  camera.insert(
      "eye", triple({eye[0] * kMetresPerFoot, eye[1] * kMetresPerFoot, eye[2] * kMetresPerFoot}));
  camera.insert("target", triple({view.target[0] * kMetresPerFoot, view.target[1] * kMetresPerFoot,
                                  view.target[2] * kMetresPerFoot}));
  camera.insert("ortho", json::JsonValue(view.orthographic));
  // Grows with the distance: at 100 ft it is 42 ft, about 12.8 m.
  camera.insert("halfHeight",
                json::JsonValue(static_cast<double>(0.42f * view.distance) * kMetresPerFoot));

  json::JsonObject scene;
  scene.insert("title", json::JsonValue(model.name));
  scene.insert("camera", json::JsonValue(std::move(camera)));
  scene.insert("model_color", view.model_color ? json::JsonValue(colour_text(
                                                     (*view.model_color)[0], (*view.model_color)[1],
                                                     (*view.model_color)[2]))
                                               : json::JsonValue());
  scene.insert("model_opacity", widened(view.model_opacity));
  scene.insert("model_visible", json::JsonValue(view.model_visible));
  if (view.section) {
    const ViewPackageView::Section& s = *view.section;
    // Only positions go through this; the section's angle and tilt are not lengths and are sent
    // unscaled.
    auto metres = [](const std::array<float, 3>& v) {
      return triple({v[0] * kMetresPerFoot, v[1] * kMetresPerFoot, v[2] * kMetresPerFoot});
    };
    json::JsonObject section;
    section.insert("pivot", metres(s.pivot));
    section.insert("angle", widened(s.angle));
    section.insert("tilt", widened(s.tilt));
    section.insert("lo", metres(s.lo));
    section.insert("hi", metres(s.hi));
    scene.insert("section", json::JsonValue(std::move(section)));
  } else {
    scene.insert("section", json::JsonValue());
  }
  // The arrays are moved from here on, so the check for an empty package has to stay above.
  scene.insert("meshes", json::JsonValue(std::move(meshes)));
  scene.insert("instances", json::JsonValue(std::move(instances)));
  scene.insert("clouds", json::JsonValue(std::move(cloud_entries)));
  scene.insert("clashes", json::JsonArray{});
  json::JsonObject heat;
  // These remain in millimetres, unlike the scene's metres.
  heat.insert("thresholds", triple(normalised_thresholds(view.thresholds)));
  heat.insert("colors", json::JsonArray{view.heat_colors[0], view.heat_colors[1],
                                        view.heat_colors[2], view.heat_colors[3]});
  heat.insert("missing", json::JsonValue(view.missing_color));
  scene.insert("heat", json::JsonValue(std::move(heat)));
  return ViewPackage{std::move(*bin), json::JsonValue(std::move(scene))};
}

}  // namespace dorvek
