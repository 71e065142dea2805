/*
 * Tells imported models by file extension and computes a SHA-256 digest over a model's content.
 * The JSON writer and the raw mesh feed append to one sink, so the order of the calls is the byte
 * layout being hashed. Changing a key, the order of members or the form of a number therefore
 * gives the same model another digest.
 */
#include "src/review_issues/imported_source.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/json/sink.hpp"
#include "src/json/writer.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

// feed() passes numbers as they lie in memory, so a big-endian host would compute a different
// digest for the same meshes.
static_assert(std::endian::native == std::endian::little, "the digest feeds native bytes");

void numbers(json::JsonWriter& w, std::span<const double> values) {
  w.begin_array();
  for (double v : values) w.number_or_null(v);
  w.end_array();
}

void optional_id(json::JsonWriter& w, const std::optional<ElementId>& id) {
  if (id)
    w.integer(*id);
  else
    w.null();
}

// The object's single key names the kind, so Int 12 and Id 12 hash differently. The last branch
// takes whatever the others did not, which is Id; a further alternative needs a branch of its own.
void write_param(json::JsonWriter& w, const ParamValue& param) {
  w.begin_object();
  std::visit(
      [&w](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, ParamValue::Double>) {
          w.key("Double");
          w.number_or_null(v.value);
        } else if constexpr (std::is_same_v<V, ParamValue::Int>) {
          w.key("Int");
          w.integer(v.value);
        } else if constexpr (std::is_same_v<V, ParamValue::Text>) {
          w.key("Text");
          w.string(v.value);
        } else {
          w.key("Id");
          w.integer(v.value);
        }
      },
      param.value);
  w.end_object();
}

// Absent optionals are written as null and not left out, so each element has the same keys in the
// same order.
void write_element(json::JsonWriter& w, const Element& e) {
  w.begin_object();
  w.key("id");
  w.integer(e.id);
  w.key("ifc");
  w.string(e.ifc);
  w.key("name");
  w.string(e.name);
  w.key("level");
  optional_id(w, e.level);
  w.key("parts");
  w.begin_array();
  for (const MeshPlacement& part : e.parts) {
    w.begin_object();
    w.key("mesh_index");
    w.integer(part.mesh_index);
    w.key("transform");
    numbers(w, part.transform);
    w.end_object();
  }
  w.end_array();
  w.key("lo");
  numbers(w, e.lo);
  w.key("hi");
  numbers(w, e.hi);
  w.key("insert");
  if (e.insert)
    numbers(w, *e.insert);
  else
    w.null();
  w.key("wall_line");
  if (e.wall_line) {
    w.begin_object();
    w.key("start");
    numbers(w, e.wall_line->start);
    w.key("end");
    numbers(w, e.wall_line->end);
    w.key("height");
    w.number_or_null(e.wall_line->height);
    w.key("thickness");
    w.number_or_null(e.wall_line->thickness);
    w.end_object();
  } else {
    w.null();
  }
  w.key("params");
  // Pairs in an array keep the order of e.params and leave the ids as integers, where object keys
  // would be text.
  w.begin_array();
  for (const auto& [id, value] : e.params) {
    w.begin_array();
    w.integer(id);
    write_param(w, value);
    w.end_array();
  }
  w.end_array();
  w.key("type_id");
  optional_id(w, e.type_id);
  w.end_object();
}

// Takes the objects' raw bytes, so T must have no padding. A count of 0 adds no bytes.
template <class T>
void feed(json::Sha256Sink& sha, const T* data, std::size_t count) {
  (void)sha.write(std::string_view(reinterpret_cast<const char*>(data), count * sizeof(T)));
}

}  // namespace

bool imported_model_path(const std::filesystem::path& path) {
  // Only the last path component counts: "/m.ifc/model.rvt" is judged by "rvt".
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string extension = name.substr(dot + 1);
  // Folds ASCII letters only, so the answer does not depend on the locale.
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return extension == "gltf" || extension == "glb" || extension == "ifc" || extension == "obj" ||
         extension == "stl";
}

std::expected<std::string, std::string> imported_model_digest(const Model& model) {
  json::Sha256Sink sha;
  // 32 characters and the zero byte. The explicit length keeps that byte; a view built from the
  // pointer alone would end before it.
  constexpr std::string_view kPrefix("DORVEK imported review source v1\0", 33);
  (void)sha.write(kPrefix);
  {
    // The block ends the writer's life before raw mesh bytes go into the same sink.
    json::JsonWriter w(sha, json::JsonLayout::Compact, json::NonFinite::WriteNull);
    w.begin_object();
    // The element map is ordered by id already.
    for (const auto& [id, element] : model.elements) {
      w.key(std::to_string(id));
      write_element(w, element);
    }
    w.end_object();
    if (auto done = w.finish(); !done) return std::unexpected(std::string(done.error().message));
  }
  if (model.catalog.geometry)
    for (const quelmar::GeometryMesh& mesh : model.catalog.geometry->meshes) {
      // The counts mark where each array ends, so bytes cannot move from positions to indices
      // unnoticed. They count single numbers, not vertices: three vertices give 9. The fixed
      // 64-bit type keeps the width independent of size_t.
      const std::uint64_t positions = mesh.positions.size();
      const std::uint64_t indices = mesh.indices.size();
      feed(sha, &positions, 1);
      feed(sha, mesh.positions.data(), mesh.positions.size());
      feed(sha, &indices, 1);
      feed(sha, mesh.indices.data(), mesh.indices.size());
    }
  const std::array<std::uint8_t, 32> digest = sha.finish();
  std::string text;
  // Two digits per byte, leading zero included: 10 becomes "0a". Without the padding the text
  // could be shorter than 64 digits.
  for (std::uint8_t byte : digest) text += fmt::format("{:02x}", byte);
  return text;
}

}  // namespace dorvek
