#include "src/model/model.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/task_arena.h>
#include <sys/random.h>

#include "quelmar/base/map_runs.hpp"
#include "quelmar/base/pool_threads.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"

namespace dorvek {

Model::Model(const Model& other) = default;
Model::Model(Model&& other) noexcept = default;
Model& Model::operator=(const Model& other) = default;

namespace {

// Below this many elements a model is freed where it ends: starting the
// pool would cost more than the frees.
constexpr std::size_t kFreedOnPool = std::size_t{1} << 12;

// The elements' own texts, lists and parameters, run by run on the pool,
// then the emptied nodes.
void free_elements(std::map<ElementId, Element>& elements) {
  if (elements.empty()) return;
  constexpr std::size_t kRun = 1024;
  // The runs' bounds as the map's own (writable) entries: the erasure of
  // nothing gives the entry it is asked at.
  std::vector<std::map<ElementId, Element>::iterator> bounds;
  for (const auto at : quelmar::map_run_bounds(elements, kRun))
    bounds.push_back(elements.erase(at, at));
  tbb::parallel_for(std::size_t{0}, bounds.size() - 1, [&](std::size_t r) {
    for (auto at = bounds[r]; at != bounds[r + 1]; ++at) Element gone = std::move(at->second);
  });
  std::map<ElementId, Element>().swap(elements);
}

}  // namespace

Model::~Model() {
  // A large document's parts are freed side by side on the pool: one after
  // another, the elements, their copy as read, the building model and the
  // geometry of a project of 330,000 elements took half a second on one
  // thread whenever the document was closed or replaced.
  if (quelmar::pool_threads() <= 1 || elements.size() < kFreedOnPool) return;
  // Isolated: a document may end where its owner holds a lock, and a
  // thread waiting here must not take up another task that asks for it.
  tbb::this_task_arena::isolate([this] {
    tbb::parallel_invoke([this] { free_elements(elements); }, [this] { base.reset(); },
                         [this] { ifc.reset(); }, [this] { catalog.geometry.reset(); },
                         [this] {
                           free_elements(historical_elements);
                           source_file.reset();
                           mesh_boxes.reset();
                         });
  });
}

Model& Model::operator=(Model&& other) noexcept {
  // The document replaced ends as a closed one does, its large parts freed
  // side by side on the pool: assigned member by member, the old parts
  // were freed one after another on this thread whenever a document took
  // another's place (an open, a staged edit taken, a linked model dropped).
  if (this != &other) {
    std::destroy_at(this);
    std::construct_at(this, std::move(other));
  }
  return *this;
}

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
