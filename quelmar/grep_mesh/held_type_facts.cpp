/*
 * Gives the facts of types whose records were held back, reading them from the reopened file when
 * they are first asked for. `ids_`, `copies_` and `read_` run in parallel: a search in the sorted
 * ids gives the position of a type's copies and of its result. Under `mutex_`, the lookups pass
 * positions without a result to `read_positions`, which reads, decodes and folds the copies. A
 * request for a whole model reads everything left and adds it to a copy of that model's stored
 * facts.
 */
#include "quelmar/grep_mesh/held_type_facts.hpp"

#include <algorithm>
#include <map>

#include "quelmar/container/reader.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "quelmar/grep_mesh/record_pass_support.hpp"
#include "quelmar/partitions/records_on_demand.hpp"

namespace quelmar {

// Goes field by field, and a field the later copy lacks keeps its earlier value: name A with
// family 5, then name B alone, gives name B with family 5. Copies must therefore be folded in
// record order.
void fold_type_facts(TypeRecordFacts& into, TypeRecordFacts&& copy) {
  if (copy.name) into.name = std::move(copy.name);
  if (copy.info) into.info = std::move(copy.info);
  if (copy.type_params) into.type_params = std::move(copy.type_params);
  if (copy.family) into.family = copy.family;
}

// The file opened again and the records read from it, made on the first
// read.
struct HeldTypeFacts::Reader {
  Reopen reopen;
  std::shared_ptr<const ClassTable> table;
  std::optional<std::uint16_t> wall_tag;
  // Empty until the first read; after that it holds the opened file or the failure to open it.
  std::optional<RvtResult<RvtFile>> file;
  // Held copies whose body could not be read. One that was read but gave no facts is not counted.
  std::uint64_t unread = 0;
};

HeldTypeFacts::HeldTypeFacts(Reopen reopen, std::shared_ptr<const ClassTable> table,
                             std::optional<std::uint16_t> wall_tag, HeldTypeCopies copies)
    : reader_(std::make_unique<Reader>(
          Reader{std::move(reopen), std::move(table), wall_tag, std::nullopt, 0})) {
  // The lookups search `ids_` by halves, so `copies` has to come in ascending order of id.
  ids_.reserve(copies.size());
  copies_.reserve(copies.size());
  for (auto& [id, held] : copies) {
    ids_.push_back(id);
    copies_.push_back(std::move(held));
  }
  // A null slot means not read yet; a slot holding an empty optional means read and without facts.
  read_.resize(ids_.size());
}

// Defined here because destroying the `unique_ptr` needs `Reader` complete.
HeldTypeFacts::~HeldTypeFacts() = default;

bool HeldTypeFacts::holds(std::int64_t id) const { return std::ranges::binary_search(ids_, id); }

// The caller holds `mutex_` and passes distinct positions whose slots are null; a repeated one
// would have its copies read and counted twice.
void HeldTypeFacts::read_positions(std::span<const std::size_t> positions) const {
  Reader& r = *reader_;
  // A failed opening is kept as well, so it is not tried again on later reads.
  if (!r.file) r.file.emplace(r.reopen());
  // Every held copy of the types asked for, by stream: each stream is read
  // once for all of them, and the bodies are let go once decoded.
  struct Asked {
    std::size_t position;
    const StreamRecordPlace* place;
  };
  // Filled by position and then by copy; the folding below relies on this order.
  std::vector<Asked> asked;
  for (const std::size_t p : positions)
    for (const HeldTypeCopy& copy : copies_[p])
      if (const auto* place = std::get_if<StreamRecordPlace>(&copy)) asked.push_back({p, place});
  // If the file did not open, all of these stay empty and each counts as unread.
  std::vector<std::optional<RecordBody>> bodies(asked.size());
  if (*r.file) {
    std::map<const WalkedStream*, std::vector<std::size_t>> by_stream;
    for (std::size_t i = 0; i < asked.size(); ++i)
      by_stream[asked[i].place->stream.get()].push_back(i);
    // `numbers` leads from a stream's results back to the common order: where a stream has copies
    // 0 and 2, its second result goes to `bodies[2]`.
    for (const auto& [stream, numbers] : by_stream) {
      std::vector<RecordPlace> places;
      places.reserve(numbers.size());
      for (const std::size_t i : numbers) places.push_back(asked[i].place->place);
      auto read = read_records_again(**r.file, *stream, places);
      for (std::size_t k = 0; k < numbers.size(); ++k)
        if (read[k]) bodies[numbers[k]] = std::move(*read[k]);
    }
  }
  for (const auto& body : bodies)
    if (!body) ++r.unread;
  auto decoded = record_pass::indexed_map<std::optional<TypeRecordFacts>>(
      asked.size(), [&](std::size_t i) -> std::optional<TypeRecordFacts> {
        if (!bodies[i]) return std::nullopt;
        return type_facts_of_body(*r.table, r.wall_tag,
                                  static_cast<std::uint64_t>(ids_[asked[i].position]), *bodies[i]);
      });
  bodies.clear();
  // Moves on with each copy that has a place, whether or not it gave facts, and not for one
  // decoded at once: [place, decoded, place] uses results 0 and 1.
  std::size_t next = 0;
  for (const std::size_t p : positions) {
    TypeRecordFacts facts;
    bool any = false;
    for (const HeldTypeCopy& copy : copies_[p]) {
      if (const auto* at_once = std::get_if<std::shared_ptr<const TypeRecordFacts>>(&copy)) {
        fold_type_facts(facts, TypeRecordFacts(**at_once));
        any = true;
        continue;
      }
      std::optional<TypeRecordFacts>& read = decoded[next++];
      if (read) {
        fold_type_facts(facts, std::move(*read));
        any = true;
      }
    }
    // Filled even when no copy gave facts, so that the type is not read again.
    read_[p] = std::make_unique<const std::optional<TypeRecordFacts>>(
        any ? std::optional(std::move(facts)) : std::nullopt);
  }
}

const TypeRecordFacts* HeldTypeFacts::facts(std::int64_t id) const {
  const auto at = std::ranges::lower_bound(ids_, id);
  if (at == ids_.end() || *at != id) return nullptr;
  const std::size_t position = static_cast<std::size_t>(at - ids_.begin());
  const std::lock_guard lock(mutex_);
  if (!read_[position]) read_positions(std::span(&position, 1));
  // The pointer stays good after the lock is released, because a filled slot is not replaced.
  return *read_[position] ? &**read_[position] : nullptr;
}

// Reads many types in one go, so that a stream they share is read once and not once per type. Ids
// that are not held or already read are passed over.
void HeldTypeFacts::read(std::span<const std::int64_t> ids) const {
  const std::lock_guard lock(mutex_);
  std::vector<std::size_t> positions;
  for (const std::int64_t id : ids)
    if (const auto at = std::ranges::lower_bound(ids_, id); at != ids_.end() && *at == id)
      if (const auto p = static_cast<std::size_t>(at - ids_.begin()); !read_[p])
        positions.push_back(p);
  // Ids may repeat: positions 3, 1, 3 become 1, 3.
  std::ranges::sort(positions);
  const auto [first, last] = std::ranges::unique(positions);
  positions.erase(first, last);
  if (!positions.empty()) read_positions(positions);
}

void HeldTypeFacts::read_all() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::size_t> positions;
  for (std::size_t p = 0; p < read_.size(); ++p)
    if (!read_[p]) positions.push_back(p);
  if (!positions.empty()) read_positions(positions);
}

std::uint64_t HeldTypeFacts::unread() const {
  const std::lock_guard lock(mutex_);
  return reader_->unread;
}

const ModelGeometry& HeldTypeFacts::with_held(const ModelGeometry& model) const {
  // Takes `mutex_` itself, so it has to come before the lock below.
  read_all();
  const std::lock_guard lock(mutex_);
  // Made for the model that asks: a model moved since is made for again.
  if (with_held_ && with_held_for_ == &model) return *with_held_;
  // One made model is kept at a time, so asking for another model replaces it, and a reference
  // from an earlier call should not be relied on past that point.
  with_held_ = made_with_held(model);
  with_held_for_ = &model;
  return *with_held_;
}

// Shares a kept result if it was made for this model, and otherwise makes one that belongs to the
// caller alone and is not kept.
std::shared_ptr<const ModelGeometry> HeldTypeFacts::with_held_once(
    const ModelGeometry& model) const {
  read_all();
  const std::lock_guard lock(mutex_);
  if (with_held_ && with_held_for_ == &model) return with_held_;
  return made_with_held(model);
}

bool HeldTypeFacts::keeps_with_held() const {
  const std::lock_guard lock(mutex_);
  return with_held_ != nullptr;
}

// Needs the lock held and every slot filled, as it looks into each without a null check; both
// callers run `read_all` first.
std::shared_ptr<const ModelGeometry> HeldTypeFacts::made_with_held(
    const ModelGeometry& model) const {
  auto out = std::make_shared<ModelGeometry>();
  // Copies the `StoredGeometryFacts` part alone; whatever else a `ModelGeometry` has stays as it
  // is when newly made.
  static_cast<StoredGeometryFacts&>(*out) = static_cast<const StoredGeometryFacts&>(model);
  // A held id is in none of the model's own tables (the finish took any
  // entry it had into its copies), so each fact is only added.
  for (std::size_t p = 0; p < ids_.size(); ++p) {
    if (!*read_[p]) continue;
    const std::int64_t id = ids_[p];
    const TypeRecordFacts& facts = **read_[p];
    if (facts.name) out->names.emplace(id, *facts.name);
    if (facts.info) out->infos.emplace(id, *facts.info);
    if (facts.type_params) out->type_params.emplace(id, *facts.type_params);
    if (facts.family) out->type_family.emplace(id, *facts.family);
  }
  return out;
}

}  // namespace quelmar
