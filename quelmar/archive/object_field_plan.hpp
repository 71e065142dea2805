#pragma once

// The steps the record decoder takes through the fields of an object of one
// class: the fields of every class of its lineage, root base first, flat in
// one block, each saying what it reads as. The decoder otherwise looks up
// every class of the lineage and walks each one's field definitions,
// scattered through the table, for every object it reads; a plan is made
// once per class, once the decoder has met enough objects of it, and kept
// with the class for every thread (`ClassDef::decode_plan`). It is held for
// as long as its table, so a step is 8 bytes and a plan one allocation.

#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// What a field reads as when it is one stored scalar whose bytes the step
// alone says, or one embedded object of a known class; `Other` for
// everything else (strings, lists, compounds, blob pointers, types the
// decoder refuses), which takes the full read of its definition.
enum class FieldStepKind : std::uint8_t {
  Other,
  Bool,
  Int8,
  Int16,
  Int32,
  UInt32,
  F32,
  F64,
  UInt16,
  Int64,
  Ref,       // a weak reference
  Ptr,       // an owning pointer, its class tag after a non-null index
  Embedded,  // an object embedded whole, of the class the step names
};

// Whether a step of `kind` is one plain scalar: its bytes the kind alone
// says, none of them a pointer.
constexpr bool is_plain_scalar_step(FieldStepKind kind) {
  return kind >= FieldStepKind::Bool && kind <= FieldStepKind::Int64;
}

// One field: a scalar's kind and the name it is kept under (an embedded
// object's class too), or the definition of any other field (whose name it
// holds), told apart by the low bit, which a definition's address never has.
//
// What a walk that keeps no values may step over at once rides in the bits a
// kind leaves free: a plain scalar's run (this step and the plain scalars
// right after it, their count and their bytes), an embedded object's bytes
// when its class holds plain scalars alone. Read one by one, every such
// field of an object stepped over was a bounds check, and every such object
// a call through the walk's plans.
class FieldStep {
 public:
  static constexpr std::uint32_t kMostRunSteps = 0x7FF;
  static constexpr std::uint32_t kMostRunBytes = 0xFFFF;
  static constexpr std::uint32_t kMostFixedObjectBytes = 0x7FF;

  static FieldStep scalar(FieldStepKind kind, FieldName name) {
    return FieldStep(std::uint64_t{std::bit_cast<std::uint32_t>(name)} << 32 |
                     std::uint64_t{static_cast<std::uint8_t>(kind)} << 1 | 1);
  }
  // `fixed_bytes`: those of every object of `class_tag`, 0 when not fixed.
  static FieldStep embedded(FieldName name, std::uint16_t class_tag,
                            std::uint32_t fixed_bytes = 0) {
    return FieldStep(scalar(FieldStepKind::Embedded, name).bits_ | std::uint64_t{class_tag} << 16 |
                     std::uint64_t{fixed_bytes <= kMostFixedObjectBytes ? fixed_bytes : 0} << 5);
  }
  // A plain scalar's step with its run of `steps` steps and `bytes` bytes.
  FieldStep with_run(std::uint32_t steps, std::uint32_t bytes) const {
    return FieldStep((bits_ & ~std::uint64_t{0xFFFFFFE0}) | std::uint64_t{steps} << 5 |
                     std::uint64_t{bytes} << 16);
  }
  static FieldStep other(const FieldDef& field) {
    return FieldStep(reinterpret_cast<std::uintptr_t>(&field));
  }

  FieldStepKind kind() const {
    return (bits_ & 1) != 0 ? static_cast<FieldStepKind>((bits_ >> 1) & 0xF) : FieldStepKind::Other;
  }
  // For a scalar.
  FieldName name() const {
    return std::bit_cast<FieldName>(static_cast<std::uint32_t>(bits_ >> 32));
  }
  // For `Embedded`.
  std::uint16_t class_tag() const { return static_cast<std::uint16_t>(bits_ >> 16); }
  // For `Other`.
  const FieldDef& field() const { return *reinterpret_cast<const FieldDef*>(bits_); }
  // For a plain scalar: the steps of its run (0 in a plan made without
  // runs) and their bytes.
  std::uint32_t run_steps() const { return static_cast<std::uint32_t>(bits_ >> 5) & 0x7FF; }
  std::uint32_t run_bytes() const { return static_cast<std::uint32_t>(bits_ >> 16) & 0xFFFF; }
  // For `Embedded`: the bytes of every object of its class, 0 when they
  // are not fixed.
  std::uint32_t fixed_object_bytes() const {
    return static_cast<std::uint32_t>(bits_ >> 5) & 0x7FF;
  }

 private:
  explicit FieldStep(std::uint64_t bits) : bits_(bits) {}
  std::uint64_t bits_;
};
static_assert(sizeof(FieldStep) == 8 && alignof(FieldDef) >= 2);

// One piece of the way a walk that keeps no values passes an object: a
// range of the plan's steps, and how its bytes may be passed at once. Every
// object a walk steps over went field by field through the generic reads,
// some 150 ns each for a solid's edges; most of their fields take a size the
// table alone says (an embedded graphics information, a point's pair of
// coordinates), or are lists whose items do. A piece that cannot be passed
// so (it would run past the data, or nest too deep) is read step by step,
// which says where and why it stops. 12 bytes; a piece's first step is
// where the one before it ends.
struct SkipPiece {
  enum class Kind : std::uint8_t {
    Steps,  // read step by step
    Bytes,  // `size` bytes, fixed: scalars, fixed arrays, fixed embedded objects
    // `size` weak references, each noted, between `lead` and `tail` fixed
    // bytes: a solid's edge and loop store a graphics information and a
    // flag beside their references, and passed as pieces of their own they
    // were two more pieces for each of the tens of millions of them a large
    // project's walks step over.
    WeakRefs,
    WeakRefList,  // a counted list of weak references, each noted
    ItemList,     // a counted list of items of `size` bytes each, without pointers
    PointerList,  // a counted list of owning pointers, each noted with its tag
    Pointers,     // `size` owning pointers, each noted with its tag
    // One object embedded whole whose bytes the table does not say (it
    // holds lists, pointers, strings), of the class `size` names, passed by
    // the pieces of that class's plan where the walk holds it. Read as a
    // step, each such field of a wall's geometry steps was the step
    // reader's call and switch, the field's read through its definition
    // and the walk's look-up of the class, before its first piece.
    Object,
    // A counted list of such objects, of the class `size` names: a face's
    // topology and its edges, a history step's tables of tags.
    ObjectList,
  };
  static constexpr std::uint32_t kMostSteps = 0xFFFF;
  // Bounds the bytes (and the references) a piece says at once: far past
  // any record, so that a size never wraps.
  static constexpr std::uint64_t kMostBytes = std::uint64_t{1} << 30;
  static constexpr std::uint32_t kMostAround = 0xFFFF;  // `lead`, `tail`

  std::uint32_t size = 0;
  std::uint16_t steps = 0;
  Kind kind = Kind::Steps;
  // Levels of embedded objects below the object's own that its bytes pass,
  // each of which counts against the walk's depth.
  std::uint8_t depth = 0;
  std::uint16_t lead = 0;  // for `WeakRefs`
  std::uint16_t tail = 0;  // for `WeakRefs`
};
static_assert(sizeof(SkipPiece) == 12);

class ObjectFieldPlan final : public ClassPlanSlot::Held {
 public:
  // A plan of `count` steps and `pieces` skip pieces, in one allocation
  // with them, to be written through `step` and `piece`.
  static std::unique_ptr<ObjectFieldPlan> make(std::uint32_t count, bool usable,
                                               std::uint16_t pieces = 0);
  static void operator delete(void* p) { ::operator delete(p); }

  // False when the table lacks a class of the lineage: the decoder reads
  // such an object through the table, as it would without a plan, and
  // reports what it finds there.
  bool usable() const { return usable_; }
  std::span<const FieldStep> steps() const {
    return {reinterpret_cast<const FieldStep*>(this + 1), count_};
  }
  FieldStep& step(std::size_t i) { return reinterpret_cast<FieldStep*>(this + 1)[i]; }
  // The bytes of every object of the class when its steps are plain
  // scalars alone, one run of them (see `FieldStep::run_steps`); 0 else.
  std::uint32_t plain_object_bytes() const {
    if (count_ == 0) return 0;
    const FieldStep first = steps().front();
    return is_plain_scalar_step(first.kind()) && first.run_steps() == count_ ? first.run_bytes()
                                                                             : 0;
  }
  // How a walk that keeps no values passes the steps, in order, covering
  // them all; none when the steps are read one by one.
  std::span<const SkipPiece> skip_pieces() const {
    return {
        reinterpret_cast<const SkipPiece*>(reinterpret_cast<const FieldStep*>(this + 1) + count_),
        pieces_};
  }
  SkipPiece& piece(std::size_t i) {
    return reinterpret_cast<SkipPiece*>(reinterpret_cast<FieldStep*>(this + 1) + count_)[i];
  }

 private:
  ObjectFieldPlan(std::uint32_t count, bool usable, std::uint16_t pieces)
      : count_(count), pieces_(pieces), usable_(usable) {}

  std::uint32_t count_;
  std::uint16_t pieces_;
  bool usable_;
};
static_assert(alignof(SkipPiece) <= alignof(FieldStep));
static_assert(sizeof(ObjectFieldPlan) == 16, "a plan's head is its pointer to its type and a word");

// An Extensible Storage blob pointer: an owning pointer (kind 1) of a field
// with no class of its own (`has_class`: the field's, or for an embedded
// element the outer field's), named `m_blob`, whose index a schema GUID
// follows instead of a class tag. Through the name's own text, read inline:
// the definition's was a call, for every item of a list of pointers.
inline bool is_blob_pointer(unsigned pointer_kind, bool has_class, FieldName name) {
  return pointer_kind == 1 && !has_class && std::string_view(name.text()) == "m_blob";
}

// A field of owning pointers that are each an index and, after one that is
// not null, the target's class tag: of kind 1, 2 or 4, not a compound, not
// a blob pointer.
inline bool owns_with_tags(const FieldDef& fd) {
  const unsigned pointer = pointer_kind(fd.type_code);
  return (pointer == 1 || pointer == 2 || pointer == 4) && base_code(fd.type_code) != 13 &&
         !is_blob_pointer(pointer, fd.class_ref.has_value(), fd.name);
}

class FieldKeepMask;  // wanted_fields.hpp

// One run of the steps of an object read with a reader's mask (see
// `masked_runs`): the steps `first` .. `first + piece.steps`, kept, or left
// and passed as `piece` says (its kind `Steps`, or where it cannot be passed
// at once: read step by step without values). Asked of every step, the
// mask's bit was a load and a test, and each step it leaves a read of its
// own, for the some hundred million steps of a large project's objects that
// keep some of their fields. 20 bytes.
struct MaskedRun {
  SkipPiece piece;  // a kept run's: `Steps`, its steps counted
  std::uint32_t first = 0;
  bool kept = false;
};
static_assert(sizeof(MaskedRun) == 20);

// The runs of an object of class `tag`, a usable plan's, read keeping the
// fields `mask` keeps: kept steps side by side in one run, left ones in the
// skip pieces they make together (as `ObjectFieldPlan::skip_pieces` merges
// them), covering every step in order.
std::vector<MaskedRun> masked_runs(const ClassTable& table, std::uint16_t tag,
                                   const FieldKeepMask& mask);

// How one field, read as a field of its object, is stepped.
FieldStepKind field_step_kind(const FieldDef& field);

// The bytes a plain scalar step reads: 0 for a pointer, a reference, an
// embedded object and `Other`, whose bytes the data says.
// Inline: the record decoder asks it of steps it keeps.
constexpr std::uint32_t plain_scalar_bytes(FieldStepKind kind) {
  switch (kind) {
    case FieldStepKind::Bool:
    case FieldStepKind::Int8: return 1;
    case FieldStepKind::Int16:
    case FieldStepKind::UInt16: return 2;
    case FieldStepKind::Int32:
    case FieldStepKind::UInt32:
    case FieldStepKind::F32: return 4;
    case FieldStepKind::F64:
    case FieldStepKind::Int64: return 8;
    default: return 0;
  }
}

// Makes the plan of class `tag`, whose definition is `cd`, and keeps it with
// the class; a plan another thread kept first is the one given.
const ObjectFieldPlan& make_object_field_plan(const ClassTable& table, std::uint16_t tag,
                                              const ClassDef& cd);

// The objects of a class read through the table before it gets a plan. A
// plan is held as long as its table: made for every class an open meets,
// some 300 of them, the plans were 28 KB of a rich project's peak heap and
// 36 KB of a template project's; made from the 64th object on, 7 KB and
// 11 KB: most objects are of the few classes met thousands of times. Since
// the planned read has grown far quicker than the read through the table,
// the objects read so before the plan cost more than their plans hold:
// from the 16th object on, a small project's open took some 1.5 % fewer
// instructions than from the 64th, for 8 to 11 KB more of its peak heap
// (from the 4th, 2 % fewer, for 20 to 36 KB).
inline constexpr std::uint32_t kObjectsBeforePlan = 16;

// The plan of class `tag`, whose definition is `cd`: none until the class
// has been met kObjectsBeforePlan times, made then. Only for a table whose
// classes are indexed (a parsed one): they never change, so neither does
// the plan.
inline const ObjectFieldPlan* object_field_plan(const ClassTable& table, std::uint16_t tag,
                                                const ClassDef& cd) {
  if (const ClassPlanSlot::Held* held = cd.decode_plan.get()) [[likely]]
    return static_cast<const ObjectFieldPlan*>(held);
  if (!cd.decode_plan.count_use(kObjectsBeforePlan)) return nullptr;
  return &make_object_field_plan(table, tag, cd);
}

}  // namespace quelmar
