#pragma once

// Which objects of an element record the element pass's readers take values
// from. A placed element's record holds its whole geometry (a shape's
// facets, a family instance's solids) below a root whose own fields and a
// few small objects (its parameter sets, its instance and shape data) are
// all its facts come from: the rest is read over without its values being
// built. The fields come from the readers' own lists (`NestedFieldRead`):
// an object keeps its values when its class declares a field one of them
// reads, through a pointer the root's class declares or in any object (of
// every record, or of those whose root's class declares a field the read
// names: `NestedFieldRead::where_root_declares`).

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "quelmar/archive/nested_field_read.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/field_name.hpp"

namespace quelmar {

class FactObjectClasses {
 public:
  // The classes are looked at as records ask for them: a table's classes
  // are decoded on demand, and most never head or fill a record read here.
  FactObjectClasses(std::shared_ptr<const ClassTable> table,
                    std::span<const std::span<const NestedFieldRead>> reads);

  // One of the reads' pointers, found among them once: a pass that asks
  // every root whether its class declares the pointer holds this, where the
  // pointer was looked for by its text among the reads' for every record.
  // Its bit is a place among the pointers of the classes that made it, and
  // another's reads may hold another pointer there: a debug build has it
  // name those classes and checks it where a root is asked, which a release
  // one leaves out (the check took some 19 thousand instructions of the 53
  // million of a rich project's element pass).
  class Through {
   private:
    friend class FactObjectClasses;
    Through([[maybe_unused]] const FactObjectClasses& owner, std::uint64_t bit) : bit_(bit) {
#ifndef NDEBUG
      owner_ = &owner;
#endif
    }
    std::uint64_t bit_;
#ifndef NDEBUG
    const FactObjectClasses* owner_ = nullptr;
#endif
  };
  // `name` must be one of the reads' pointers.
  Through through(std::string_view name) const;

  // The classes that declare one of the fields the reads take in any
  // object, found among them once: a reader that looks for that field in
  // every object of a record asks only the objects of these classes (a
  // decoded object holds only the fields its lineage declares), where it
  // walked every field of every object that kept its values.
  class Holders {
   public:
    // Whether an object of class `tag` can hold the field: a class the table
    // cannot tell (or a table missing) may.
    bool may_hold(std::uint16_t tag) const;
    // The same of a class by its facts where they are kept
    // (`ForRoot::kept_facts`): a class of the table told by its lineage.
    bool may_hold_by(std::uint64_t facts) const { return ((facts >> kAnywhereShift) & bit_) != 0; }
    // The table the classes are told by: a reader handed these must read
    // its records with the same one, or a tag would name another class.
    const ClassTable* table() const;

   private:
    friend class FactObjectClasses;
    Holders(const FactObjectClasses& owner, std::uint64_t bit) : owner_(&owner), bit_(bit) {}
    const FactObjectClasses* owner_;
    std::uint64_t bit_;
  };
  // `field` must be one of the fields the reads take in any object.
  Holders holders_of(std::string_view field) const;

  // The objects that keep their values in a record whose root is of
  // `root_tag`'s class.
  class ForRoot final : public ValuedClasses {
   public:
    // Inline: the element pass's decode asks it of every class of every
    // record it reads, and a call of its own was half of what an ask cost.
    bool valued(std::uint16_t tag) const override { return valued_by(classes_->facts_of(tag)); }
    // The same in two steps, for a caller that asks every class of every
    // record and takes its common way without a call (so without the
    // registers a call on the rare way had it save and restore at each
    // ask): the class's facts where they are kept already, null where they
    // must be worked out (`valued` then), and whether facts so kept make
    // the class's objects keep their values.
    const std::uint64_t* kept_facts(std::uint16_t tag) const {
      return classes_->kept_facts_of(tag);
    }
    bool valued_by(std::uint64_t facts) const {
      return ((facts >> kAnswersShift) & throughs_ & 0xFFFF) != 0 ||
             (facts & throughs_ & kAnyObject) != 0;
    }
    // Whether the root's class declares `through`, one of the reads'
    // pointers: a root whose class lacks it holds no field of that name, and
    // a reader that follows it finds nothing, told here once per class where
    // the reader's walk of the root found it out for every record.
    bool declares(Through through) const {
#ifndef NDEBUG
      QUELMAR_CHECK(through.owner_ == classes_, "the pointer asked was found by these classes");
#endif
      return (throughs_ & through.bit_) != 0;
    }
    bool declares(std::string_view through) const;

   private:
    friend class FactObjectClasses;
    ForRoot(const FactObjectClasses& classes, std::uint64_t throughs)
        : classes_(&classes), throughs_(throughs) {}
    const FactObjectClasses* classes_;
    std::uint64_t throughs_;  // the pointers the root declares, and any object
  };
  ForRoot for_root(std::uint16_t root_tag) const;

 private:
  // A pass meets some tens or hundreds of a table's thousands of classes,
  // and their facts take few distinct values: a class names one of
  // kMostFacts values by a byte (`number_by_tag_`), where a value a class
  // was a tenth of a small project's file size in the open's peak heap. A
  // class with facts past those values has them worked out each time they
  // are asked for.
  static constexpr std::size_t kMostFacts = 64;
  static constexpr int kAnswersShift = 16;
  static constexpr std::uint64_t kAnyObject = std::uint64_t{1} << 32;
  // The fields read in any object, each a bit of its own above kAnyObject.
  static constexpr int kAnywhereShift = 33;

  // The fields read in any object that class `tag` declares, a bit each as
  // `Holders` names them, with kAnywhereKnown: found once for each class of
  // the table and kept in a byte of its own, as a record's objects are each
  // asked (a search of the facts' entries was most of what an ask cost).
  std::uint8_t anywhere_of(std::uint16_t tag) const;

  // A class's facts: bits [0, 16) the pointers it declares, bits [16, 32)
  // the pointers whose reads it answers, kAnyObject that it declares a field
  // read in any object, and from the next bit on which of those fields.
  // Inline, as `ForRoot::valued` that asks it.
  std::uint64_t facts_of(std::uint16_t tag) const {
    if (const std::uint64_t* kept = kept_facts_of(tag)) [[likely]]
      return *kept;
    // A tag before the table's first wraps past its end; a tag past the
    // table's classes has no lineage, and so no facts.
    const std::size_t at = std::size_t{tag} - kFirstClassTag;
    if (at >= number_by_tag_.size()) return work_out(tag);
    return make_facts(tag);
  }
  // By the class's byte nearly always: a decode asks a class for every class
  // of every record it reads, some seventeen a wall. None for a class whose
  // facts are not kept (yet).
  const std::uint64_t* kept_facts_of(std::uint16_t tag) const {
    const std::size_t at = std::size_t{tag} - kFirstClassTag;
    if (at >= number_by_tag_.size()) [[unlikely]]
      return nullptr;
    // Loaded before the facts it names: stored after them, under the mutex.
    if (const std::uint8_t number = number_by_tag_[at].load(std::memory_order_acquire); number != 0)
        [[likely]]
      return &facts_[number - 1];
    return nullptr;
  }
  // Under the mutex: a class not yet numbered is numbered, where its facts
  // are kept or there is room for them.
  [[gnu::noinline]] std::uint64_t make_facts(std::uint16_t tag) const;
  std::uint64_t work_out(std::uint16_t tag) const;

  std::shared_ptr<const ClassTable> table_;
  std::vector<std::string_view> throughs_;                          // a pointer's bit is its index
  std::vector<std::pair<std::string_view, std::uint64_t>> fields_;  // with the bits they answer
  // The names of both, by number, as a class's lineage is told by them
  // (`work_out`): a bit by each name's number's low bits passes over most of
  // a lineage's hundreds of fields without a look at the names, where each
  // was compared by its text with every name of both.
  std::vector<FieldName> through_names_;
  std::vector<FieldName> field_names_;
  std::uint64_t maybe_named_ = 0;
  std::vector<std::string_view> anywhere_;  // the fields read in any object, by their bit
  // By tag from the table's first: 0 while not found (each finds the same
  // byte, so that a thread may store it over another's).
  mutable std::vector<std::atomic<std::uint8_t>> anywhere_by_tag_;
  // By tag from the table's first: the number of the class's facts plus
  // one; 0 while not found, and for a class whose facts are not kept (past
  // the kMostFacts distinct ones). A byte a class: a search of the facts'
  // entries was asked for every class of every record. The bytes and the
  // facts are written under the mutex, a byte only after the facts it
  // names; read without it.
  mutable std::vector<std::atomic<std::uint8_t>> number_by_tag_;
  mutable std::array<std::uint64_t, kMostFacts> facts_{};
  mutable std::size_t distinct_ = 0;
  mutable std::mutex making_;
};

}  // namespace quelmar
