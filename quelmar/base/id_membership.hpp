#pragma once

// Which elements a walk of records reads, asked by a record's unsigned id:
// a view of a set of ids the caller keeps for as long as the walk, either
// one of unsigned ids it made of the records, or one of signed ones: the
// element table's own (ElementIdSet::members) or another. Taken as it is,
// the table's set serves every walk of an open, where each walk made an
// unsigned copy of it first: a heap block and some forty bytes for each of
// a large project's few hundred thousand ids, in a hash set.
//
// An unsigned id past the signed range is asked of a signed set as the
// negative number it reads as, which no listed (positive) id is.

#include <cstdint>
#include <unordered_set>

#include "quelmar/base/sorted_id_set.hpp"

namespace quelmar {

class IdMembership {
 public:
  // Implicit, so that a set is given where the view is, as a reference to it was.
  IdMembership(const std::unordered_set<std::uint64_t>& ids)  // NOLINT(google-explicit-constructor)
      : unsigned_(&ids) {}
  IdMembership(const std::unordered_set<std::int64_t>& ids)  // NOLINT(google-explicit-constructor)
      : signed_(&ids) {}
  IdMembership(const SortedIdSet& ids)  // NOLINT(google-explicit-constructor)
      : listed_(&ids) {}
  // A view of a set made for the one call: it would be gone before the walk.
  IdMembership(std::unordered_set<std::uint64_t>&&) = delete;
  IdMembership(std::unordered_set<std::int64_t>&&) = delete;
  IdMembership(SortedIdSet&&) = delete;

  bool contains(std::uint64_t id) const {
    if (unsigned_ != nullptr) return unsigned_->contains(id);
    if (listed_ != nullptr) return listed_->contains(static_cast<std::int64_t>(id));
    return signed_->contains(static_cast<std::int64_t>(id));
  }

 private:
  const std::unordered_set<std::uint64_t>* unsigned_ = nullptr;
  const std::unordered_set<std::int64_t>* signed_ = nullptr;
  const SortedIdSet* listed_ = nullptr;
};

}  // namespace quelmar
