#pragma once

// Checks of a project the DirectShape writers committed, as a user of the
// file would see it: the element's records as our reader decodes them, its
// triangles as the geometry extraction meshes them, and the streams as an
// independent compound-file reader (olefile) lists them.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/direct_shape/olefile_stream_digests.hpp"
#include "quelmar/direct_shape/partition_records.hpp"
#include "quelmar/element_index/record_locations.hpp"
#include "quelmar/grep_mesh/partition_feed.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar::testing {

namespace fs = std::filesystem;

// A folder of its own under the system's temporary folder, removed with it.
struct TempFolder {
  fs::path path;
  explicit TempFolder(const std::string& name)
      : path(fs::temp_directory_path() /
             ("dorvek-" + name + "-" + std::to_string(std::rand()) + std::to_string(::getpid()))) {
    fs::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

inline void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// olefile's digests of `bytes`, written to `path` for it. A sweep compares
// many saves with one original (an edit of each kind, each a save of its own):
// olefile reads each distinct file once per program, found again by the
// SHA-256 of its bytes. A file olefile cannot read is not remembered.
inline std::map<std::string, std::string> olefile_stream_digests_of(
    const std::vector<std::uint8_t>& bytes, const fs::path& path, std::string& failure) {
  static std::mutex mutex;
  static std::map<std::string, std::map<std::string, std::string>> read;
  const std::string key = corpus::sha256_hex(bytes);
  {
    const std::lock_guard lock(mutex);
    if (const auto it = read.find(key); it != read.end()) return it->second;
  }
  write_file(path, bytes);
  std::string failed;
  auto streams = olefile_stream_digests(path, failed);
  if (!failed.empty()) {
    failure = failed;
    return streams;
  }
  const std::lock_guard lock(mutex);
  read.emplace(key, streams);
  return streams;
}

// The streams olefile reads differently in the two files (or in one only).
inline std::vector<std::string> changed_streams(const std::vector<std::uint8_t>& before,
                                                const std::vector<std::uint8_t>& after,
                                                const std::string& name, std::string& failure) {
  TempFolder folder(name);
  const auto a = olefile_stream_digests_of(before, folder.path / "before.rvt", failure);
  const auto b = olefile_stream_digests_of(after, folder.path / "after.rvt", failure);
  std::vector<std::string> changed;
  for (const auto& [stream, digest] : a)
    if (!b.contains(stream) || b.at(stream) != digest) changed.push_back(stream);
  for (const auto& [stream, digest] : b)
    if (!a.contains(stream)) changed.push_back(stream);
  return changed;
}

// Every stored record of element `id`: (frame kind, body), in stream order.
inline std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> element_records(
    const RvtFile& file, std::int64_t id) {
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> out;
  const std::array<std::uint32_t, 3> kinds = {kPlainFrameKind, kElementFrameKind,
                                              kGraphicsFrameKind};
  (void)for_each_partition_record(
      file, commit_id_width(file), kinds, [&](const PartitionRecord& r) {
        if (r.id == static_cast<std::uint64_t>(id))
          out.emplace_back(r.frame_kind, std::vector<std::uint8_t>(r.body.begin(), r.body.end()));
        return true;
      });
  return out;
}

inline std::optional<DecodedRecord> decode_element_record(const RvtFile& file, std::int64_t id) {
  auto table = class_table(file);
  if (!table) return std::nullopt;
  for (const auto& [kind, body] : element_records(file, id)) {
    if (kind != kElementFrameKind || body.size() < 2) continue;
    const OverrideLengths none;
    const auto root = static_cast<std::uint16_t>(body[0] | body[1] << 8);
    DecodedRecord record = decode_record(**table, none, body, 2, root, kElementRootIndex);
    if (record.complete()) return record;
  }
  return std::nullopt;
}

using Triangle = std::array<std::array<float, 3>, 3>;

// The element's triangles as the geometry extraction places them (feet),
// each with its corners rotated to start at the smallest, then sorted. The
// extraction reads the element's records alone, as a caller looking at a
// few elements does (decoding the whole model cost the sweeps most of their
// time); the whole file is read when the element is placed through a symbol
// it does not hold, or is not found alone.
inline std::optional<std::vector<Triangle>> meshed_triangles(const RvtFile& file, std::int64_t id) {
  const std::unordered_set<std::int64_t> only{id};
  auto geometry = extract_file_geometry(file, &only);
  if (!geometry || !geometry->model.unresolved_ids.empty() ||
      !geometry->model.instances.contains(id))
    geometry = extract_file_geometry(file);
  if (!geometry) return std::nullopt;
  const ModelGeometry& model = geometry->model;
  const auto placed = model.instances.find(id);
  if (placed == model.instances.end()) return std::nullopt;
  std::vector<Triangle> out;
  for (const MeshInstance& instance : placed->second) {
    if (instance.mesh_index >= model.meshes.size()) return std::nullopt;
    const GeometryMesh& mesh = model.meshes[instance.mesh_index];
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
      Triangle tri{};
      for (std::size_t c = 0; c < 3; ++c) {
        const std::uint32_t v = mesh.indices[t + c];
        const Vec3 p = instance.transform.apply_point(
            {mesh.positions[3 * v], mesh.positions[3 * v + 1], mesh.positions[3 * v + 2]});
        tri[c] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
      }
      std::rotate(tri.begin(), std::min_element(tri.begin(), tri.end()), tri.end());
      out.push_back(tri);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The triangles a request describes, in the same normal form.
template <class Request>
std::vector<Triangle> request_triangles(const Request& request) {
  std::vector<Triangle> out;
  for (const auto& t : request.triangles) {
    Triangle tri{request.vertices[t[0]], request.vertices[t[1]], request.vertices[t[2]]};
    std::rotate(tri.begin(), std::min_element(tri.begin(), tri.end()), tri.end());
    out.push_back(tri);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace quelmar::testing
