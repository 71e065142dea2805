#pragma once

// Type records that nothing shown at open needs: the styles of dimensions,
// leaders, spot elevations, text and tags, the view and system types; and
// the views and families, of which the open needs only what their roots
// hold (decoded alone for the root reader). A project holds hundreds of
// them, each decoded whole for a name, its stored parameters and its
// element information, and together they were a fifth of an open's
// instructions. A walk that can find its records again notes where
// each copy lies instead (`HeldTypeCopies`); the model's finish hands the
// notes to a `HeldTypeFacts`, and a type's facts are read, decoded and kept
// on the first ask for them (element_facts_lookup.hpp asks it). What comes
// out is what the walk would have decoded: the same decode, the same "last
// copy that gives a fact wins".

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/grep_mesh/element_info.hpp"
#include "quelmar/partitions/record_place.hpp"

namespace quelmar {

struct ClassTable;
struct ModelGeometry;
class RvtFile;

// What a type record gives the catalogue; each fact none when the record
// did not give it.
struct TypeRecordFacts {
  std::optional<std::string> name;
  std::optional<ElementInfo> info;
  std::optional<std::vector<std::pair<std::int64_t, TypeParamRaw>>> type_params;
  std::optional<std::int64_t> family;

  friend bool operator==(const TypeRecordFacts&, const TypeRecordFacts&) = default;
};

// A held type's copies in record order: the facts of a copy decoded at once
// (a walk that could not note it), or where a held copy lies. The facts are
// boxed: a note is a tenth of their size, and a project notes hundreds of
// records for the few copies decoded at once.
using HeldTypeCopy = std::variant<std::shared_ptr<const TypeRecordFacts>, StreamRecordPlace>;
using HeldTypeCopies = std::map<std::int64_t, std::vector<HeldTypeCopy>>;

// The facts a type record's body gives, decoded as the element pass decodes
// an information record without graphics. None when its root does not decode
// (the walk then kept nothing of it either).
std::optional<TypeRecordFacts> type_facts_of_body(const ClassTable& table,
                                                  std::optional<std::uint16_t> wall_tag,
                                                  std::uint64_t id,
                                                  std::span<const std::uint8_t> body);

// Folds `copy` over `into` as the walk's merges do: a fact `copy` gives
// replaces the one before.
void fold_type_facts(TypeRecordFacts& into, TypeRecordFacts&& copy);

// The held types of one model. Safe to ask from any thread; a type's copies
// are read and decoded once, on its first ask, and kept.
class HeldTypeFacts {
 public:
  // `reopen` opens again the file the walk read (on the first ask, and
  // once); `wall_tag` is the class "VWall", as the element pass has it.
  using Reopen = std::function<RvtResult<RvtFile>()>;
  HeldTypeFacts(Reopen reopen, std::shared_ptr<const ClassTable> table,
                std::optional<std::uint16_t> wall_tag, HeldTypeCopies copies);
  ~HeldTypeFacts();
  HeldTypeFacts(const HeldTypeFacts&) = delete;
  HeldTypeFacts& operator=(const HeldTypeFacts&) = delete;

  bool holds(std::int64_t id) const;
  // The ids held, ascending.
  const std::vector<std::int64_t>& ids() const { return ids_; }
  // The type's facts; null when it is not held. A copy that no longer reads
  // or decodes gives nothing, as one that did not decode in the walk.
  const TypeRecordFacts* facts(std::int64_t id) const;
  // The facts of the held types among `ids` read at once, each stream once
  // for all of them: for a reader about to ask for many.
  void read(std::span<const std::int64_t> ids) const;
  // Every held type's facts at once.
  void read_all() const;
  // Held copies that did not read again so far (a damaged frame, a file
  // that is not the one walked).
  std::uint64_t unread() const;
  // `model`'s stored facts with every held one among them: the catalogue a
  // reader of every fact walks (element_facts_lookup.hpp's `all_facts`).
  // Made on the first ask and kept while the same model asks; `model` is
  // the model that holds this, its tables not changed since (a model that
  // holds types is not edited: its copies are).
  const ModelGeometry& with_held(const ModelGeometry& model) const;
  // The same catalogue for a reader that walks it once (the snapshot's
  // body): the kept one when there is one, else a copy of its own that is
  // not kept. Kept, a copy of every element's facts would stay beside the
  // model for its life after every open that stores a snapshot.
  std::shared_ptr<const ModelGeometry> with_held_once(const ModelGeometry& model) const;
  // Whether a catalogue made by `with_held` is kept.
  bool keeps_with_held() const;

 private:
  struct Reader;
  void read_positions(std::span<const std::size_t> positions) const;
  // The catalogue `with_held` keeps, made afresh; under the lock.
  std::shared_ptr<const ModelGeometry> made_with_held(const ModelGeometry& model) const;

  std::vector<std::int64_t> ids_;
  std::vector<std::vector<HeldTypeCopy>> copies_;  // by position in `ids_`
  std::unique_ptr<Reader> reader_;
  mutable std::mutex mutex_;
  mutable std::vector<std::unique_ptr<const std::optional<TypeRecordFacts>>> read_;
  mutable std::shared_ptr<const ModelGeometry> with_held_;
  mutable const ModelGeometry* with_held_for_ = nullptr;
};

}  // namespace quelmar
