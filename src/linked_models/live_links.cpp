#include "src/linked_models/live_links.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <unistd.h>

#include "quelmar/base/file_bytes.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/schema/file_records.hpp"
#include "src/files/safe_write.hpp"
#include "src/i18n/app_data_dir.hpp"
#include "src/i18n/unicode_text.hpp"
#include "src/json/sink.hpp"
#include "src/linked_models/link_mesh_edges.hpp"
#include "src/linked_models/link_read_runner.hpp"
#include "src/linked_models/link_reconcile.hpp"
#include "src/linked_models/link_registry.hpp"
#include "src/linked_models/link_snapshot_records.hpp"
#include "src/linked_models/linked_element_fingerprint.hpp"
#include "src/model/ifc_category/ifc_category_label.hpp"
#include "src/model/load_job.hpp"
#include "src/model/model_build.hpp"
#include "src/review_issues/review_store.hpp"
#include "src/view3d/mesh_edges.hpp"

namespace dorvek::links {

namespace fs = std::filesystem;

// What the job thread makes of the read model before it is dropped there,
// so that the interface thread never holds (or frees) the whole linked model.
struct LinkReading {
  LinkedElementList elements;
  Summary summary;
  LinkBirths births;  // from the element table, read beside the lineage
  // Why the reading cannot be taken: the file's digest could not be made,
  // or the model names a mesh it does not have.
  std::optional<std::string> error;
};

struct LinkRead {
  fs::path source;  // the file being read
  std::unique_ptr<LinkReadTicket> ticket;
  std::shared_ptr<LinkReading> reading = std::make_shared<LinkReading>();
};

namespace {

std::string hex_of(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) out += fmt::format("{:02x}", byte);
  return out;
}

// Runs on the job thread with the file's bytes, read once: the digest, the
// lineage and the model all come from the same buffer, so the digest always
// describes the bytes the elements were read from.
std::expected<std::pair<Model, ReadStats>, std::string> open_linked_bytes(
    LinkReading& reading, std::vector<std::uint8_t> bytes, std::string_view name,
    std::stop_token stop) {
  json::Sha256Sink sink;
  (void)sink.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  reading.summary.source_hash = hex_of(sink.finish());
  const quelmar::SharedBytes shared(std::move(bytes));
  // A file the library cannot open is refused by the build below, with its
  // own text.
  if (auto file = quelmar::RvtFile::open(shared))
    if (auto classes = quelmar::class_table(*file)) {
      reading.summary.lineage = read_link_document_history(*file, **classes);
      reading.births = read_link_elem_table(*file, **classes).value_or(LinkBirths{});
    }
  BuildControl control;
  control.stop = std::move(stop);
  return build_model_from_rvt(shared, name, true, control);
}

// The element's meshes placed by each of its instances: its box and its
// drawn edges in the linked project's coordinates (feet). Nothing when no
// vertex is placed; an error for a mesh the model does not have or a vertex
// that is not finite (the link would be drawn and boxed wrongly).
std::expected<std::optional<LinkedElementEntry>, std::string> place_linked_element(
    const Element& element, const quelmar::ModelGeometry& geometry,
    const std::vector<MeshEdgeList>& mesh_edges) {
  LinkedElementEntry entry;
  bool placed = false;
  std::vector<EdgePoint> vertices;
  for (const MeshPlacement& part : element.parts) {
    if (part.mesh_index >= geometry.meshes.size())
      return std::unexpected(std::string("Invalid linked mesh index"));
    const quelmar::GeometryMesh& mesh = geometry.meshes[part.mesh_index];
    const quelmar::Transform placement = quelmar::Transform::from_array(part.transform);
    vertices.clear();
    vertices.reserve(mesh.vertex_count());
    for (std::size_t v = 0; v + 2 < mesh.positions.size(); v += 3) {
      const EdgePoint p =
          placement.apply_point({double{mesh.positions[v]}, double{mesh.positions[v + 1]},
                                 double{mesh.positions[v + 2]}});
      if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
        return std::unexpected(fmt::format("Invalid geometry of linked element {}", element.id));
      for (int axis = 0; axis < 3; ++axis) {
        entry.min_ft[axis] = placed ? std::min(entry.min_ft[axis], p[axis]) : p[axis];
        entry.max_ft[axis] = placed ? std::max(entry.max_ft[axis], p[axis]) : p[axis];
      }
      placed = true;
      vertices.push_back(p);
    }
    if (part.mesh_index < mesh_edges.size())
      (void)append_edge_segments(entry.edges, mesh_edges[part.mesh_index], vertices);
  }
  if (!placed) return std::optional<LinkedElementEntry>();
  return std::optional<LinkedElementEntry>(std::move(entry));
}

// Runs on the job thread once the model is built. Only elements with at
// least one placed vertex are kept: nothing else can be drawn, pointed at or
// anchored to.
void take_model(LinkReading& reading, LoadedModel& loaded) {
  const Model& model = loaded.model;
  const quelmar::ModelGeometry* geometry = model.catalog.geometry.get();
  if (!geometry) {
    loaded.model = Model{};
    return;
  }
  const LinkedModelDigests digests = linked_model_digests(model);
  const std::vector<MeshEdgeList> mesh_edges = derive_mesh_edges(geometry->meshes);
  for (const auto& [id, element] : model.elements) {
    auto placed = place_linked_element(element, *geometry, mesh_edges);
    if (!placed) {
      reading.error = std::move(placed.error());
      break;
    }
    if (!*placed) continue;
    auto content = linked_element_fingerprint(model, element, digests);
    if (!content) {
      reading.error = std::move(content.error());
      break;
    }
    LinkedElementEntry entry = std::move(**placed);
    entry.name = model.element_display_name(element);
    entry.category = std::string(category_label_for_ifc_class(element.ifc));
    reading.elements.emplace(id, std::move(entry));
    Signature signature;
    // The Revit class tells a wall from a curtain wall, which share their
    // IFC class; elements the geometry has no class for keep the IFC one.
    signature.class_name = element.ifc;
    if (const auto found = geometry->classes.find(id); found != geometry->classes.end())
      signature.class_name = found->second;
    signature.ifc_guid = link_ifc_guid(element.params);
    if (const auto birth = reading.births.find(id); birth != reading.births.end())
      signature.birth = birth->second;
    signature.content = hex_of(*content);
    reading.summary.elements.emplace(id, std::move(signature));
  }
  loaded.model = Model{};  // freed here, not on the interface thread
}

void finish_read(LiveLinks& links, LiveLink& link, LoadResult message);

// Starts the reading of `source` for the link `id`; its result is taken in
// only while it is still that link's reading.
std::shared_ptr<LinkRead> start_read(LiveLinks& links, const std::string& id,
                                     const fs::path& source) {
  auto read = std::make_shared<LinkRead>();
  read->source = source;
  LoadHooks hooks;
  hooks.wake = links.wake;
  hooks.finish = [reading = read->reading](LoadedModel& loaded) { take_model(*reading, loaded); };
  hooks.open_revit =
      [reading = read->reading](
          quelmar::SharedBytes bytes, std::string_view name,
          std::stop_token stop) -> std::expected<std::pair<Model, ReadStats>, std::string> {
    // The digest is of every byte: the link is read whole.
    auto whole = quelmar::take_whole(std::move(bytes));
    if (!whole) return std::unexpected(whole.error().display());
    return open_linked_bytes(*reading, std::move(*whole), name, std::move(stop));
  };
  read->ticket = links.runner->start(
      source, std::move(hooks),
      [&links, id, started = std::weak_ptr<LinkRead>(read)](LoadResult message) {
        const auto link = links.links.find(id);
        if (link == links.links.end() || !link->second.read || link->second.read != started.lock())
          return;
        finish_read(links, link->second, std::move(message));
      });
  return read;
}

std::string new_link_id() {
  std::random_device random;
  std::array<std::uint8_t, 32> bytes{};
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return hex_of(bytes);
}

// Why a record was not written. `stale`: another window of the project
// wrote the registry since this one read it, so this reading is not taken.
struct RegistryRefusal {
  std::string text;
  bool stale = false;
};

// Writes `record` unless the registry moved on: its file must still hold
// `known_revision` (none for a link new to the registry), and no other
// record may link the same file.
std::optional<RegistryRefusal> write_record(const fs::path& dir, const Record& record,
                                            std::uint64_t known_revision) {
  auto text = write_live_links_record(record);
  if (!text) return RegistryRefusal{text.error().display()};
  auto lock = RegistryLock::try_take(dir);
  // Busy: another window is changing the registry, so this reading may
  // already be behind it; it is not taken, and a refresh tries again.
  if (!lock) return RegistryRefusal{std::move(lock.error()), true};
  const fs::path target = dir / (record.id + ".json");
  std::error_code ec;
  if (fs::exists(target, ec)) {
    // A damaged file is replaced: it holds nothing to keep.
    auto stored = accept_live_links_record(target);
    if (stored && stored->revision != known_revision)
      return RegistryRefusal{"Список связей обновлён в другом окне. Нажмите «Перечитать список».",
                             true};
  } else if (known_revision != 0) {
    return RegistryRefusal{"Список связей обновлён в другом окне. Нажмите «Перечитать список».",
                           true};
  }
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".json" || it->path() == target) continue;
    auto other = accept_live_links_record(it->path());
    if (other && same_path_components(other->source, record.source))
      return RegistryRefusal{"Этот RVT уже подключён.", true};
  }
  auto written = write_file_atomic(target, as_bytes_of(*text), false);
  if (!written) return RegistryRefusal{std::move(written.error())};
  return std::nullopt;
}

void finish_read(LiveLinks& links, LiveLink& link, LoadResult message) {
  const std::shared_ptr<LinkRead> read = std::move(link.read);
  if (!message) {
    link.error = std::move(message.error());
    return;
  }
  if (read->reading->error) {
    link.error = *read->reading->error;
    return;
  }
  auto reconciled = reconcile_link_record(link.record, read->source, read->reading->summary);
  if (!reconciled) {
    // The registry keeps the old record whole.
    link.error = std::move(reconciled.error());
    return;
  }
  Record record = std::move(*reconciled);
  if (links.registry_dir) {
    if (auto refused = write_record(*links.registry_dir, record, link.record.revision)) {
      if (refused->stale) {
        // The registry holds what another window made of the link: this
        // reading's revision and identities would clash with it.
        link.error = std::move(refused->text);
        return;
      }
      // The reading is kept in the window; the registry keeps the last
      // revision it holds, so nothing on disk is half new.
      links.registry_error = std::move(refused->text);
    }
  }
  link.record = std::move(record);
  link.revision = link.record.revision;
  link.identities = link.record.identities;
  link.elements = std::move(read->reading->elements);
  link.error.reset();
  ++links.drawn_generation;
}

// Whether two spellings of a path (relative, through a symbolic link) name
// one file.
bool same_file_path(const fs::path& a, const fs::path& b) {
  if (same_path_components(a, b)) return true;
  std::error_code ec_a;
  std::error_code ec_b;
  const fs::path left = fs::weakly_canonical(fs::absolute(a, ec_a), ec_a);
  const fs::path right = fs::weakly_canonical(fs::absolute(b, ec_b), ec_b);
  return !ec_a && !ec_b && left == right;
}

bool has_rvt_extension(const fs::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".rvt";
}

}  // namespace

std::optional<std::uint8_t> LiveLink::progress() const {
  if (!read) return std::nullopt;
  return read->ticket->progress();
}

LiveLinks::LiveLinks() : runner(thread_link_reads()) {}
// The links go first: dropping their tickets stops the readings before the
// runner goes.
LiveLinks::~LiveLinks() { links.clear(); }

std::optional<fs::path> link_registry_dir(const fs::path& host) {
  fs::path base;
  if (const char* own = std::getenv("DORVEK_LINKS_DIR"); own && *own)
    base = own;
  else if (fs::path data = app_data_dir(); !data.empty())
    base = data / "links";
  else
    return std::nullopt;
  auto normal = normalize_review_path(host);
  if (!normal) return std::nullopt;
  json::Sha256Sink sink;
  static constexpr char kPrefix[] = "DORVEK link host v1";
  (void)sink.write(std::string_view(kPrefix, sizeof kPrefix));  // with its zero byte
  (void)sink.write(*normal);
  return base / hex_of(sink.finish());
}

void LiveLinks::rebind(const fs::path& host) {
  ++drawn_generation;
  links.clear();  // readings under way are dropped and stop on their own
  shown.reset();
  registry_error.reset();
  host_path = host;
  registry_dir = link_registry_dir(host);
  if (!registry_dir) return;
  // No lock: a record file is only ever replaced whole.
  RegistryListing listing = list_link_records(*registry_dir);
  if (!listing.errors.empty()) registry_error = listing.errors.back();
  for (Record& record : listing.records) {
    LiveLink link;
    link.revision = record.revision;
    link.identities = record.identities;
    link.record = std::move(record);
    const std::string id = link.record.id;
    LiveLink& placed = links.emplace(id, std::move(link)).first->second;
    placed.read = start_read(*this, id, placed.record.source);
  }
}

void LiveLinks::unbind() {
  ++drawn_generation;
  links.clear();
  shown.reset();
  registry_error.reset();
  host_path.reset();
  registry_dir.reset();
}

std::optional<std::string> LiveLinks::carry_to(const fs::path& new_host) {
  if (!host_path) {
    rebind(new_host);
    return std::nullopt;
  }
  if (link_registry_dir(*host_path) == link_registry_dir(new_host)) return std::nullopt;
  host_path = new_host;
  registry_dir = link_registry_dir(new_host);
  if (!registry_dir) return std::string("Хранилище связей недоступно.");
  std::vector<Record> records;
  for (const auto& [id, link] : links)
    if (link.record.revision != 0)
      records.push_back(link.record);  // else its first reading has not finished
  return replace_link_records(*registry_dir, records);
}

bool LiveLinks::any_loading() const {
  return std::ranges::any_of(links, [](const auto& entry) { return entry.second.loading(); });
}

std::optional<std::string> LiveLinks::detach(const std::string& id) {
  const auto found = links.find(id);
  if (found == links.end()) return std::string("Unknown link_id.");
  if (found->second.loading()) return std::string("Связь уже обновляется.");
  if (!registry_dir) return std::string("Хранилище связей недоступно.");
  {
    auto lock = RegistryLock::try_take(*registry_dir);
    if (!lock) return std::move(lock.error());
    const fs::path target = *registry_dir / (id + ".json");
    std::error_code ec;
    if (fs::exists(target, ec)) {
      // What another window made of the link since this one read it is not
      // thrown away unseen.
      auto stored = accept_live_links_record(target);
      if (stored && stored->revision != found->second.record.revision)
        return std::string("Список связей обновлён в другом окне. Нажмите «Перечитать список».");
      if (!fs::remove(target, ec) && ec) return target.string() + ": " + ec.message();
    }
  }
  // A link whose first reading failed has no record file: it only leaves
  // the window.
  links.erase(found);
  ++drawn_generation;
  if (shown && shown->first == id) shown.reset();
  return std::nullopt;
}

std::expected<std::string, std::string> LiveLinks::attach(std::optional<std::string> id,
                                                          const fs::path& source) {
  if (!host_path) return std::unexpected(std::string("Сначала сохраните проект RVT на диске."));
  if (!registry_dir) return std::unexpected(std::string("Хранилище связей недоступно."));
  LiveLink* existing = nullptr;
  if (id) {
    const auto found = links.find(*id);
    if (found == links.end()) return std::unexpected(std::string("Unknown link_id."));
    existing = &found->second;
    if (existing->loading()) return std::unexpected(std::string("Связь уже обновляется."));
  }
  if (source.empty() || !has_rvt_extension(source))
    return std::unexpected(std::string("Выберите файл RVT."));
  // Its record could never be stored: refused before anything is read.
  if (!is_valid_utf8(source.native()))
    return std::unexpected(std::string("path contains invalid UTF-8 characters"));
  if (same_file_path(source, *host_path))
    return std::unexpected(std::string("Выбран текущий проект. Выберите другой RVT."));
  for (const auto& [other_id, other] : links)
    if ((!id || other_id != *id) && same_file_path(other.record.source, source))
      return std::unexpected(std::string("Этот RVT уже подключён."));
  if (!existing) {
    LiveLink link;
    link.record.id = new_link_id();
    // Identity numbers start at 1: an agent reads 0 as no identity.
    link.record.next_identity = 1;
    const std::string new_id = link.record.id;
    existing = &links.emplace(new_id, std::move(link)).first->second;
  }
  // A re-pointed link keeps its stored source until the new file is read:
  // the comparison tells a re-pointing from a re-reading by it.
  if (existing->record.revision == 0) existing->record.source = source;
  existing->read = start_read(*this, existing->record.id, source);
  return existing->record.id;
}

void LiveLinks::poll() { runner->collect_ended(); }

void LiveLinks::wait_idle() {
  runner->wait_all(std::chrono::minutes(5));
  // A reading that did not end in time is given up.
  for (auto& [id, link] : links)
    if (link.read)
      finish_read(*this, link,
                  LoadResult(std::unexpected(std::string("Чтение связанного RVT прервано."))));
}

}  // namespace dorvek::links
