#include "src/model/model.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include <sys/random.h>

#include "quelmar/grep_mesh/model_geometry.hpp"

namespace dorvek {

Model::Model(const Model& other) = default;
Model::Model(Model&& other) noexcept = default;
Model& Model::operator=(const Model& other) = default;
Model& Model::operator=(Model&& other) noexcept = default;
Model::~Model() = default;

const quelmar::GeometryMesh* Model::mesh(std::uint64_t index) const {
  if (!catalog.geometry || index >= catalog.geometry->meshes.size()) return nullptr;
  return &catalog.geometry->meshes[index];
}

const quelmar::SharedBytes& Model::baseline_bytes() const {
  if (blank_source && blank_prototype && native_additions_empty()) {
    for (const EditCommand& command : journal)
      if (command_element(command) == *blank_prototype) return source;
    return *blank_source;
  }
  return source;
}

std::expected<ElementId, std::string> random_temp_element_id() {
  std::uint64_t r = 0;
  auto* out = reinterpret_cast<unsigned char*>(&r);
  std::size_t got = 0;
  while (got < sizeof r) {
    const ssize_t n = getrandom(out + got, sizeof r - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::error_code(errno, std::generic_category()).message());
    }
    got += static_cast<std::size_t>(n);
  }
  r &= (std::uint64_t{1} << 62) - 1;
  return -static_cast<ElementId>(r) - (ElementId{1} << 62);
}

}  // namespace dorvek
