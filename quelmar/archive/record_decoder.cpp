#include "quelmar/archive/record_decoder.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/format.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "quelmar/archive/field_step_integer.hpp"
#include "quelmar/archive/object_field_plan.hpp"
#include "quelmar/archive/wanted_fields.hpp"
#include "quelmar/base/check.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/schema/text_decoding.hpp"

namespace quelmar {

namespace {

template <class T>
using Decoded = std::expected<T, DecodeError>;

// A working list of the record walk of plain items (the queue of objects to
// read, what is known of each archive index, the pointers of the object
// being read): its first `N` items in the walk's own frame, as most
// records are a few objects and a heap block taken and given back for each
// list of every one was a tenth of the walk's own cost; more on the heap,
// doubled as a vector grows. Its append tests no room where the walk made
// room for a run of appends once (`make_room`): the walk appends to three
// of them for every pointer of every object it reads, and as vectors each
// append loaded and tested their room again. The noted pointers are one too: left a vector of the
// same type as the known indexes' once those were not, its append was no
// longer inlined where a kept field notes one.
template <class T, std::size_t N>
class FrameList {
  static_assert(std::is_trivially_copyable_v<T>, "items are copied as bytes when the list grows");

 public:
  FrameList() = default;
  FrameList(const FrameList&) = delete;
  FrameList& operator=(const FrameList&) = delete;
  ~FrameList() {
    if (data_ != frame_items()) std::allocator<T>().deallocate(data_, capacity_);
  }

  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  std::span<const T> items() const { return {data_, size_}; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  void clear() { size_ = 0; }
  // Back to its first `n` items, no more than it holds.
  void truncate(std::size_t n) { size_ = std::min(size_, n); }

  // Room for `n` appends more, by `append_in_room` or `put_in_room`.
  void make_room(std::size_t n) {
    if (n > capacity_ - size_) [[unlikely]]
      grow(size_ + n);
  }
  void push_back(const T& item) {
    make_room(1);
    append_in_room(item);
  }
  void append_in_room(const T& item) {
#ifndef NDEBUG
    // The promise of room is the caller's alone (see `make_room`).
    QUELMAR_CHECK(size_ < capacity_, "an append in room has the room");
#endif
    data_[size_++] = item;
  }
  // An item put at `at`, in room made for it, past the items: a run of
  // appends whose caller counts them itself, and ends the list past them
  // once, by `end_at`. Appended one by one, each loaded the size again and
  // stored it, after a store into a list of the same type that might have
  // changed it (the walk's known indexes beside its pointer targets).
  void put_in_room(std::size_t at, const T& item) {
#ifndef NDEBUG
    QUELMAR_CHECK(at >= size_ && at < capacity_, "an item put in room has the room");
#endif
    data_[at] = item;
  }
  // The list ends at `n`, within its room, the items past its end put there.
  void end_at(std::size_t n) {
#ifndef NDEBUG
    QUELMAR_CHECK(n >= size_ && n <= capacity_, "a list ends within its room");
#endif
    size_ = n;
  }
  void assign(std::size_t n, const T& item) {
    size_ = 0;
    make_room(n);
    std::fill_n(data_, n, item);
    size_ = n;
  }

 private:
  T* frame_items() { return reinterpret_cast<T*>(frame_); }
  // Out of line and cold: inlined, the walk's loop outgrew what the
  // inliner lets it take in.
  [[gnu::noinline, gnu::cold]] void grow(std::size_t least) {
    const std::size_t room = std::max(least, 2 * capacity_);
    T* fresh = std::allocator<T>().allocate(room);
    std::copy_n(data_, size_, fresh);
    if (data_ != frame_items()) std::allocator<T>().deallocate(data_, capacity_);
    data_ = fresh;
    capacity_ = room;
  }

  alignas(T) std::byte frame_[N * sizeof(T)];
  T* data_ = frame_items();
  std::size_t size_ = 0;
  std::size_t capacity_ = N;
};

// The plans of the classes one walk has met, found by tag in a few
// instructions: reached through the table (the class, its decoded
// definition, the plan kept with it, whether it is usable), a plan was a
// chain of dependent loads and tests, some thirty instructions, for every
// object read, most of them small embedded ones read in some hundred
// instructions each. Direct-mapped by the tag's low bits; a tag
// that meets another's slot takes it over. Tag 0 is no class's: it marks an
// empty slot, whose plan is none, so that a tag 0 read from a record (a
// damaged one, or one whose objects a table lacks) finds no plan rather
// than whatever an unset slot held. Holds only usable plans, which never
// change once made. One thread's (see `HeldWalkPlans`).
//
// Beside each plan, the masks of the fields the walk's reader keeps of the
// class's objects, asked of its `WantedFields` the first time an object
// needs one: looked up by tag in the reader's shared table for every
// object, they were a hash and an atomic load each. And the runs each mask
// reads the plan's steps in (`masked_runs`), made once per mask and kept
// apart from the slots, by mask, until the masks are forgotten: a slot
// taken over while an object of its class is read leaves them in place,
// and a class that takes its slot back finds them again.
class WalkPlans {
 public:
  // The bytes of every object of a class whose plan passes them as one
  // piece of fixed bytes (a plane, a point, a face's graphics) when the
  // record walk steps over one: tested against the bytes left alone, they
  // are passed without the loop over the pieces, its tests of their kinds
  // and the depth they nest, some fifteen instructions for each of the
  // four million such objects of a large project's walks. 0 for any other
  // plan, and for sizes past the slot's.
  static std::uint16_t fixed_walked_bytes(const ObjectFieldPlan& plan) {
    const std::span<const SkipPiece> pieces = plan.skip_pieces();
    if (pieces.size() != 1) return 0;
    const SkipPiece& piece = pieces.front();
    if (piece.kind != SkipPiece::Kind::Bytes || piece.depth > kMaxEmbeddedDepth ||
        piece.size > 0xFFFF)
      return 0;
    return static_cast<std::uint16_t>(piece.size);
  }

  // A class whose plan passes its objects as fixed bytes, weak references
  // among them, around at most one counted list of weak references or of
  // items of fixed bytes (a solid's edge: its references, the numbers of
  // its curve, its flags), as `pass_walked_shape` passes them: the pieces'
  // kinds, where they lie and the depth they nest, tested once per class,
  // left one test of the bytes for each of the three pieces, where the
  // loop over them switched on each one's kind and worked its bytes out
  // again, for each of the twelve million such objects of a large
  // project's walks.
  struct Shape {
    // Words, as a piece's bytes are (`SkipPiece::kMostBytes` bounds the
    // references, their lead and their tail), so that an entry of the walk's
    // plans keeps its reader's answer for the class (`Entry::valued`) in
    // the room it took without it.
    std::uint32_t before = 0;  // the fixed bytes before the list
    std::uint32_t after = 0;   // and after it
    std::uint32_t item = 0;    // the bytes of the list's items
    std::uint32_t refs = 0;    // the weak references among the bytes before
    std::uint16_t lead = 0;    // the bytes before those
    bool list = false;
    bool list_refs = false;  // the list's items are weak references
    bool usable = false;
  };
  // The shape of a plan of that kind whose pieces nest no deeper than the
  // record walk's objects may; not usable for any other, nor for one piece
  // of fixed bytes alone (see `fixed_walked_bytes`).
  static Shape walked_shape(const ObjectFieldPlan& plan) {
    using Kind = SkipPiece::Kind;
    const std::span<const SkipPiece> pieces = plan.skip_pieces();
    Shape shape;
    std::size_t i = 0;
    const auto next_is = [&](std::initializer_list<Kind> kinds) {
      return i < pieces.size() && pieces[i].depth <= kMaxEmbeddedDepth &&
             std::ranges::find(kinds, pieces[i].kind) != kinds.end();
    };
    if (next_is({Kind::Bytes, Kind::WeakRefs})) {
      const SkipPiece& piece = pieces[i++];
      if (piece.kind == Kind::WeakRefs) {
        shape.lead = piece.lead;
        shape.refs = piece.size;
        shape.before = static_cast<std::uint32_t>(std::uint64_t{piece.lead} +
                                                  std::uint64_t{piece.size} * 4 + piece.tail);
      } else {
        shape.before = piece.size;
      }
    }
    if (next_is({Kind::ItemList, Kind::WeakRefList})) {
      const SkipPiece& piece = pieces[i++];
      shape.list = true;
      shape.list_refs = piece.kind == Kind::WeakRefList;
      shape.item = shape.list_refs ? 4 : piece.size;
    }
    if (next_is({Kind::Bytes})) shape.after = pieces[i++].size;
    shape.usable = i == pieces.size() && (shape.list || shape.refs != 0);
    return shape;
  }

  struct Runs {
    const FieldKeepMask* mask = nullptr;
    std::uint16_t tag = 0;  // the class the runs were made for
    std::vector<MaskedRun> runs;
  };
  struct Entry {
    const ObjectFieldPlan* plan = nullptr;
    const FieldKeepMask* top = nullptr;    // a record's own object's (`of_class`)
    const FieldKeepMask* below = nullptr;  // one embedded in a kept field's
    const Runs* top_runs = nullptr;        // for `top`, once asked
    const Runs* below_runs = nullptr;      // for `below`, once asked
    std::uint16_t tag = 0;
    bool top_asked = false;
    bool below_asked = false;
    // `top`, once asked, keeps no field: a record's own object of the class
    // is passed as one whose values are not kept (see `read_walked_object`).
    bool top_keeps_none = false;
    // The bytes of every object of the class, where its plan passes them as
    // one piece of fixed bytes that nests no deeper than the record walk's
    // objects may (see `fixed_walked_bytes`); 0 else.
    std::uint16_t walked_bytes = 0;
    std::span<const SkipPiece> pieces;  // the plan's (see `pass_planned_fields`)
    Shape shape;                        // see `walked_shape`
    // The reader's `ValuedClasses` answer for the class, good for the walk
    // numbered `valued_walk` alone (see `ValuedAnswers`): 0, which no walk
    // is numbered, until it is asked.
    std::uint32_t valued_walk = 0;
    bool valued = false;
  };
  static_assert(sizeof(Entry) == 96, "the answer's room is the entry's padding");

  Entry* find(std::uint16_t tag) {
    Entry& entry = entries_[tag % kSlots];
    return entry.tag == tag ? &entry : nullptr;
  }
  Entry& keep(std::uint16_t tag, const ObjectFieldPlan* plan) {
    Entry& entry = entries_[tag % kSlots];
    entry = Entry{};
    entry.plan = plan;
    entry.tag = tag;
    entry.walked_bytes = fixed_walked_bytes(*plan);
    entry.pieces = plan->skip_pieces();
    entry.shape = walked_shape(*plan);
    return entry;
  }
  // The number of a walk that asks its reader's `ValuedClasses`, whose
  // answers its entries keep until the next: any other walk's reader may
  // answer otherwise. A count run round starts again from 1 with every
  // entry's answer forgotten, so that no answer outlives its walk.
  std::uint32_t begin_valued_walk() {
    if (++valued_walks_ == 0) [[unlikely]] {
      for (Entry& entry : entries_) entry.valued_walk = 0;
      valued_walks_ = 1;
    }
    return valued_walks_;
  }
  // For a reader of other masks. Only between walks: the runs go with them.
  void forget_masks() {
    for (Entry& entry : entries_) {
      entry.top_asked = entry.below_asked = entry.top_keeps_none = false;
      entry.top_runs = entry.below_runs = nullptr;
    }
    runs_.clear();
  }
  // The runs of `mask`, of class `tag`'s objects, made on the first ask:
  // every one of its plan's `steps`, in order.
  [[gnu::noinline]] const Runs& runs_of(const ClassTable& table, std::uint16_t tag,
                                        const FieldKeepMask& mask, std::size_t steps) {
    const auto [it, made] = runs_.try_emplace(&mask);
    Runs& held = it->second;
    // Kept by mask alone: a mask shared by two classes would read the
    // second through the first's runs, silently where their steps count
    // alike.
    QUELMAR_CHECK(made || held.tag == tag, "a mask's runs are its class's");
    if (made) {
      held = Runs{&mask, tag, masked_runs(table, tag, mask)};
      std::size_t next = 0;
      for (const MaskedRun& run : held.runs) {
        QUELMAR_CHECK(run.first == next && run.piece.steps != 0, "a mask's runs follow each other");
        next += run.piece.steps;
      }
      QUELMAR_CHECK(next == steps, "a mask's runs cover its plan's steps");
    }
    return held;
  }

 private:
  // Kept across records, the plans of the some hundred classes an open
  // meets: in 64 slots, classes met in turn took each other's slots, and
  // the look-ups through the table that followed were 0.6 % of a large
  // open's time (a tenth of that in 256).
  static constexpr std::size_t kSlots = 256;
  static_assert(kFirstClassTag != 0, "tag 0 marks an empty slot");
  std::array<Entry, kSlots> entries_{};
  std::uint32_t valued_walks_ = 0;  // see `begin_valued_walk`
  // A mask is one class's of one reader's: as many as the classes it meets.
  // A map's values keep their places as it grows: entries point at them.
  std::unordered_map<const FieldKeepMask*, Runs> runs_;
};

// The walk plans of the records (and the objects read alone) one thread
// decodes, kept from one record to the next: made anew for every record, a
// walk found each of its classes through the table once more, and asked once
// more for its masks, some twenty classes for each of a large project's
// 330,000 graphics records. They are the plans of one table and the masks
// of one `WantedFields`, known by address and by number (a table's parse, a
// `WantedFields`'s serial), so that one made where another was is never
// taken for it; any other table starts them afresh, any other
// `WantedFields` forgets the masks. A walk begun while another is under way
// on the same thread keeps plans of its own, as every walk did.
class HeldWalkPlans {
 public:
  HeldWalkPlans(const ClassTable& table, const WantedFields* wanted) {
    Held& held = thread_held;
    if (held.busy) {
      plans_ = &own_.emplace();
      return;
    }
    held.busy = true;
    held_ = &held;
    if (held.table != &table || held.table_id != table.id) {
      held.plans = WalkPlans();
      held.table = &table;
      held.table_id = table.id;
      held.wanted = nullptr;
      held.wanted_serial = 0;
    }
    if (wanted && (held.wanted != wanted || held.wanted_serial != wanted->serial())) {
      held.plans.forget_masks();
      held.wanted = wanted;
      held.wanted_serial = wanted->serial();
    }
    plans_ = &held.plans;
  }
  HeldWalkPlans(const HeldWalkPlans&) = delete;
  HeldWalkPlans& operator=(const HeldWalkPlans&) = delete;
  ~HeldWalkPlans() {
    if (held_) held_->busy = false;
  }

  WalkPlans* plans() const { return plans_; }

 private:
  struct Held {
    bool busy = false;
    const ClassTable* table = nullptr;
    std::uint64_t table_id = 0;
    const WantedFields* wanted = nullptr;
    std::uint64_t wanted_serial = 0;
    WalkPlans plans;
  };
  static thread_local Held thread_held;

  Held* held_ = nullptr;
  std::optional<WalkPlans> own_;
  WalkPlans* plans_ = nullptr;
};

thread_local HeldWalkPlans::Held HeldWalkPlans::thread_held;

// What a string holds without storage of its own.
const std::size_t kInlineTextCapacity = std::string().capacity();

struct Reader {
  const ClassTable& table;
  const OverrideLengths& overrides;
  std::span<const std::uint8_t> data;
  std::uint64_t pos = 0;
  int depth = 0;
  FrameList<PointerEntry, 64>* pointers = nullptr;  // of the object being read, when tracked
  std::size_t owning_pointers = 0;                  // of those, counted while tracked
  // Weak references to an index below this one are left out of `pointers`:
  // the record walk, which sets it to the next index it expects, has
  // nothing to do for them, and they are most of the pointers of a solid's
  // edges and loops.
  std::uint64_t weak_refs_kept_from = 0;
  bool leave_out_long_byte_lists = false;
  bool left_out_byte_list = false;
  // Off while walking an object whose values the caller does not want: every
  // byte is read and checked as before, nothing is kept.
  bool keep_values = true;
  bool pack_number_lists = false;
  // Where the objects' field lists go; the heap when none.
  BlockArena* arena = nullptr;
  // A refusal met inside an object a piece passes (`pass_embedded_objects`),
  // handed up to the pass of the pieces that asked, which gives it as its
  // own: left to the field's read to find again, every such object above it
  // read what lies below it once more, twice as often at each level up.
  std::optional<DecodeError> refusal = std::nullopt;
  // Set once a kept value holds storage outside the arena: a string too
  // long to be held inline, a list that outgrew its room there, the items
  // read on the pool. Until then the record's teardown may let go of its
  // values without visiting them (`ArenaDecodedRecord`).
  bool storage_outside_arena = false;
  // Objects are read through their class's plan of field steps: a table
  // whose classes never change (a parsed one), and no override bytes,
  // which fall between the classes of a lineage the plan runs through.
  bool use_plans = false;
  // The plans this walk has met, when it keeps them (see `WalkPlans`).
  WalkPlans* plans = nullptr;
  // The next object read keeps only the fields `wanted` names for its class,
  // when the caller wants only some of the record's objects' fields: the
  // others are stepped over as though their values were not kept. Taken by
  // that object alone, before any embedded in it is read: values embedded
  // in a kept field are kept whole.
  bool mask_next = false;
  const WantedFields* wanted = nullptr;
  // Given, objects embedded in kept fields keep the fields it leaves them
  // (`WantedFields::of_embedded_class`) rather than all of theirs.
  const WantedFields* below = nullptr;

  // One pointer of the object being read, when its pointers are tracked:
  // the owning ones are counted as they come, where the record walk counted
  // them again in every object's list.
  void note_owning_pointer(std::uint32_t index, std::uint16_t tag) {
    if (!pointers) return;
    pointers->push_back(make_pointer_entry(index, true, tag));
    ++owning_pointers;
  }
  void note_weak_ref(std::uint32_t index) {
    if (!pointers || index < weak_refs_kept_from) return;
    pointers->push_back(make_pointer_entry(index, false, 0));
  }

  void plan_if_fixed() { use_plans = overrides.empty() && table.classes.indexed(); }
  // The thread's plans, to a walk that may read through them: the plans
  // hold no override bytes, so a walk given some never sees one (a list's
  // items passed by a plan would leave their override bytes unread).
  void take_plans(WalkPlans* held) { plans = use_plans ? held : nullptr; }

  void note_storage(const std::string& text) {
    if (text.capacity() > kInlineTextCapacity) storage_outside_arena = true;
  }
  template <class T>
  void note_storage(const ArenaVector<T>& items) {
    if (items.capacity() != 0 && !items.in_arena()) storage_outside_arena = true;
  }
  void note_storage(const av::Numbers& numbers) {
    if (numbers.size() > av::Numbers::kInline && !numbers.in_arena()) storage_outside_arena = true;
  }
  // A list that held no storage, sized by `reserve` for `n` items that it
  // never outgrows: where its storage lies is known without reading the
  // list back, a load of what was stored a moment before, for every object
  // read and each of its lists. (A list emptied but keeping its heap room
  // would be reserved on the heap again: not one for this.)
  void note_reserved(std::size_t n) {
    if (!arena && n != 0) storage_outside_arena = true;
  }

  std::uint64_t left() const { return pos <= data.size() ? data.size() - pos : 0; }

  // Room for `n` fields or items in the record's arena, or on the heap
  // when it has none.
  template <class T>
  void reserve(ArenaVector<T>& v, std::size_t n) const {
    if (arena)
      v.reserve_in(*arena, n);
    else
      v.reserve(n);
  }

  std::unexpected<DecodeError> fail_at(std::uint64_t at, std::string msg) const {
    return std::unexpected(DecodeError{at, std::move(msg)});
  }
  std::unexpected<DecodeError> fail(std::string msg) const { return fail_at(pos, std::move(msg)); }

  // A read of `n` bytes at the current position into `p`; false, with
  // nothing read, where fewer are left, and the caller returns `eof(n)`.
  // A plain flag rather than an expected pointer: that one carried the
  // error's string, built and destroyed around each of the few reads of
  // every field decoded. The error is made out of line, so that the read
  // itself is inlined where it is called.
  bool take(std::uint64_t n, const std::uint8_t*& p) {
    if (left() < n) [[unlikely]]
      return false;
    p = data.data() + pos;
    pos += n;
    return true;
  }
  [[gnu::noinline, gnu::cold]] std::unexpected<DecodeError> eof(std::uint64_t n) const {
    return fail(fmt::format("eof reading {} bytes", n));
  }
  // The refusal held in `refusal`, given up.
  [[gnu::noinline, gnu::cold]] std::unexpected<DecodeError> take_refusal() {
    std::unexpected<DecodeError> refused(std::move(*refusal));
    refusal.reset();
    return refused;
  }
};

struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
};

Decoded<Object> read_object(Reader& r, std::uint16_t tag);
Decoded<void> read_object_in_place(Reader& r, std::uint16_t tag, Object& obj);

// Pointers are read alike wherever they are met: a field read through its
// definition (`read_scalar_as`), an item of a list of them, a planned
// step. Each kind is read by one of these, handed to `emit` as
// `read_scalar_as` hands a scalar, and inlined where it is read: a call for
// each was much of what an item of a large list of pointers cost.

// What a pointer read hands back to a caller that keeps the value itself
// (a list's item, a planned step): the bytes it wanted where fewer were
// left, 0 once read. Plain, where an expected error, destroyed after every
// pointer read, was a call for each.
struct PointerRead {
  std::uint32_t short_of = 0;
};

// The result of a read that ran out of bytes, wanting `n`.
template <class Result>
[[gnu::always_inline]] inline Result short_read(const Reader& r, std::uint32_t n) {
  if constexpr (std::is_same_v<Result, PointerRead>)
    return PointerRead{n};
  else
    return r.eof(n);
}

// A weak reference: its index.
template <class Emit>
[[gnu::always_inline]] inline auto read_ref_as(Reader& r, Emit&& emit)
    -> decltype(emit(av::Null{})) {
  const std::uint8_t* p;
  if (!r.take(4, p)) [[unlikely]]
    return short_read<decltype(emit(av::Null{}))>(r, 4);
  const std::uint32_t index = load_u32le(p);
  r.note_weak_ref(index);
  return emit(av::Ref{index});
}

// An owning pointer: its index and, after one that is not null, its
// target's class tag.
template <class Emit>
[[gnu::always_inline]] inline auto read_owning_pointer_as(Reader& r, Emit&& emit)
    -> decltype(emit(av::Null{})) {
  const std::uint8_t* p;
  if (!r.take(4, p)) [[unlikely]]
    return short_read<decltype(emit(av::Null{}))>(r, 4);
  const std::uint32_t index = load_u32le(p);
  if (index == 0) return emit(av::Null{});
  if (!r.take(2, p)) [[unlikely]]
    return short_read<decltype(emit(av::Null{}))>(r, 2);
  const std::uint16_t tag = load_u16le(p);
  r.note_owning_pointer(index, tag);
  return emit(av::Ptr{index, tag});
}

// An Extensible Storage blob pointer (`is_blob_pointer`): its index and,
// after one that is not null, the blob's schema GUID, which is not kept.
template <class Emit>
[[gnu::always_inline]] inline auto read_blob_pointer_as(Reader& r, Emit&& emit)
    -> decltype(emit(av::Null{})) {
  const std::uint8_t* p;
  if (!r.take(4, p)) [[unlikely]]
    return short_read<decltype(emit(av::Null{}))>(r, 4);
  const std::uint32_t index = load_u32le(p);
  if (index == 0) return emit(av::Null{});
  if (!r.take(16, p)) [[unlikely]]
    return short_read<decltype(emit(av::Null{}))>(r, 16);
  r.note_owning_pointer(index, kBlobPointerTag);
  return emit(av::Ptr{index, kBlobPointerTag});
}
Decoded<void> step_over_object(Reader& r, std::uint16_t tag, Object& obj);
template <class Emit>
auto read_field_value_as(Reader& r, const FieldDef& fd, int level,
                         std::optional<std::uint16_t> class_ref, Emit& emit)
    -> decltype(emit(av::Null{}));

// The emitters a value is handed to. Named types, not lambdas: a list's
// items and a compound's element are read by the same two templates again,
// and a lambda made in one of them would be a new type, and so a new
// instantiation, at every level.
//
// An embedded object is read where it is kept (`object`): the emitter puts
// an empty object in its place and the read fills that one. Read into an
// object of its own and moved into its place, every embedded object (most
// of the objects a record holds: element ids, points) cost a move of its
// value and the teardown of the one moved from. A list's items are read
// into their place so too (`items`, handed the list to fill). On a refusal
// the half-read value stays where it was put, in one the caller drops.
//
// Gives the value back.
struct ReturnValue {
  template <class V>
  Decoded<ArchiveValue> operator()(V&& value) const {
    return Decoded<ArchiveValue>(std::in_place, std::forward<V>(value));
  }
  Decoded<ArchiveValue> object(Reader& r, std::uint16_t tag) const {
    Decoded<ArchiveValue> result(std::in_place, std::in_place_type<av::Obj>);
    if (auto read = read_object_in_place(r, tag, *result->get_if<av::Obj>()); !read)
      return std::unexpected(std::move(read.error()));
    return result;
  }
  template <class Fill>
  Decoded<ArchiveValue> items(Fill&& fill) const {
    Decoded<ArchiveValue> result(std::in_place, std::in_place_type<av::List>);
    if (auto filled = fill(*result->get_if<av::List>()); !filled)
      return std::unexpected(std::move(filled.error()));
    return result;
  }
  template <class Fill>
  Decoded<ArchiveValue> numbers(av::Numbers::Kind kind, std::size_t n, BlockArena* arena,
                                Fill&& fill) const {
    Decoded<ArchiveValue> result(std::in_place, std::in_place_type<av::Numbers>, kind, n, arena);
    fill(*result->get_if<av::Numbers>());
    return result;
  }
};
// Appends the value to a list's items.
struct AppendItem {
  av::List& list;
  template <class V>
  Decoded<void> operator()(V&& value) const {
    list.items.emplace_back(std::forward<V>(value));
    return {};
  }
  Decoded<void> object(Reader& r, std::uint16_t tag) const {
    ArchiveValue& item = list.items.emplace_back(std::in_place_type<av::Obj>);
    return read_object_in_place(r, tag, *item.get_if<av::Obj>());
  }
  template <class Fill>
  Decoded<void> items(Fill&& fill) const {
    ArchiveValue& item = list.items.emplace_back(std::in_place_type<av::List>);
    return fill(*item.get_if<av::List>());
  }
  template <class Fill>
  Decoded<void> numbers(av::Numbers::Kind kind, std::size_t n, BlockArena* arena,
                        Fill&& fill) const {
    ArchiveValue& item = list.items.emplace_back(std::in_place_type<av::Numbers>, kind, n, arena);
    fill(*item.get_if<av::Numbers>());
    return {};
  }
};
// Appends the value to an object's fields under `name`.
struct AppendField {
  FieldList& fields;
  FieldName name;
  template <class V>
  Decoded<void> operator()(V&& value) const {
    fields.emplace_back(name, std::forward<V>(value));
    return {};
  }
  Decoded<void> object(Reader& r, std::uint16_t tag) const {
    ObjectField& field = fields.emplace_back(name, std::in_place_type<av::Obj>);
    return read_object_in_place(r, tag, *field.value.get_if<av::Obj>());
  }
  template <class Fill>
  Decoded<void> items(Fill&& fill) const {
    ObjectField& field = fields.emplace_back(name, std::in_place_type<av::List>);
    return fill(*field.value.get_if<av::List>());
  }
  template <class Fill>
  Decoded<void> numbers(av::Numbers::Kind kind, std::size_t n, BlockArena* arena,
                        Fill&& fill) const {
    // Made in place over the empty value it starts as: a field holds no
    // constructor for an alternative of several arguments. The name, which
    // lies in the value's padding, is written again after the value is made
    // over as a whole object.
    ObjectField& field = fields.emplace_back(name, av::Null{});
    av::Numbers& numbers = field.value.variant().emplace<av::Numbers>(kind, n, arena);
    field.name = name;
    fill(numbers);
    return {};
  }
};

// Lets the value go: a value stepped over (`Reader::keep_values` off) is
// never built, where one returned was built and torn down again.
struct DropValue {
  template <class V>
  Decoded<void> operator()(V&&) const {
    return {};
  }
  Decoded<void> object(Reader& r, std::uint16_t tag) const {
    Object stepped;
    return step_over_object(r, tag, stepped);
  }
  template <class Fill>
  Decoded<void> items(Fill&& fill) const {
    av::List stepped;
    return fill(stepped);
  }
  template <class Fill>
  Decoded<void> numbers(av::Numbers::Kind kind, std::size_t n, BlockArena* arena,
                        Fill&& fill) const {
    av::Numbers stepped(kind, n, arena);
    fill(stepped);
    return {};
  }
};

Decoded<ArchiveValue> read_field_value(Reader& r, const FieldDef& fd, int level,
                                       std::optional<std::uint16_t> class_ref) {
  ReturnValue give;
  return read_field_value_as(r, fd, level, class_ref, give);
}

// One stored value of the field `fd` of an object, stepped over: read and
// checked as it is decoded, nothing kept. For a reader whose values are off.
Decoded<void> step_over_field(Reader& r, const FieldDef& fd) {
  DropValue drop;
  return read_field_value_as(r, fd, 0, fd.class_ref, drop);
}

Decoded<std::string> read_utf16(Reader& r, std::uint64_t units) {
  const std::uint8_t* p;
  if (!r.take(units * 2, p)) [[unlikely]]
    return r.eof(units * 2);
  if (!r.keep_values) return std::string();
  std::string text = utf16_to_string({p, static_cast<std::size_t>(units * 2)});
  r.note_storage(text);
  return text;
}

// One scalar of `fd`, handed to `emit` as the alternative it reads as, which
// gives the result: a field or a list item is built from the alternative in
// place, where a value returned and then moved into its place was a visit of
// the variant for the move and another for the moved-from value, for every
// field of every object decoded.
template <class Emit>
auto read_scalar_as(Reader& r, const FieldDef& fd, int level,
                    std::optional<std::uint16_t> class_ref, Emit& emit)
    -> decltype(emit(av::Null{})) {
  const std::uint32_t type = fd.type_code;
  const unsigned code = base_code(type);
  if (code == 13) {
    if (!fd.element) return r.fail("compound without element");
    // The class of an embedded element is stored on the outermost field.
    const auto element_class = fd.element->class_ref ? fd.element->class_ref : class_ref;
    return read_field_value_as(r, *fd.element, level + 1, element_class, emit);
  }
  const unsigned kind = pointer_kind(type);
  if (kind > 4)
    return r.fail(fmt::format("pointer kind {} in {} not decoded yet", kind, fd.name_text()));
  if (kind != 0) {
    if (kind == 3) return read_ref_as(r, emit);
    if (is_blob_pointer(kind, class_ref.has_value(), fd.name)) return read_blob_pointer_as(r, emit);
    return read_owning_pointer_as(r, emit);
  }
  switch (code) {
    case 1: {
      const std::uint8_t* p;
      if (!r.take(1, p)) [[unlikely]]
        return r.eof(1);
      return emit(av::Bool{*p != 0});
    }
    case 2: {
      const std::uint8_t* p;
      if (!r.take(1, p)) [[unlikely]]
        return r.eof(1);
      return emit(av::Int{step_integer(p, FieldStepKind::Int8)});
    }
    case 3: {
      const std::uint8_t* p;
      if (!r.take(2, p)) [[unlikely]]
        return r.eof(2);
      return emit(av::Int{step_integer(p, FieldStepKind::Int16)});
    }
    case 4: {
      const std::uint8_t* p;
      if (!r.take(4, p)) [[unlikely]]
        return r.eof(4);
      return emit(av::Int{step_integer(p, FieldStepKind::Int32)});
    }
    case 5: {
      const std::uint8_t* p;
      if (!r.take(4, p)) [[unlikely]]
        return r.eof(4);
      return emit(av::Int{step_integer(p, FieldStepKind::UInt32)});
    }
    case 6: {
      const std::uint8_t* p;
      if (!r.take(4, p)) [[unlikely]]
        return r.eof(4);
      float f;
      std::memcpy(&f, p, 4);
      return emit(av::F32{f});
    }
    case 7: {
      const std::uint8_t* p;
      if (!r.take(8, p)) [[unlikely]]
        return r.eof(8);
      double d;
      std::memcpy(&d, p, 8);
      return emit(av::F64{d});
    }
    case 8: {
      const std::uint8_t* p;
      if (!r.take(4, p)) [[unlikely]]
        return r.eof(4);
      const std::uint32_t n = load_u32le(p);
      if (n > kMaxArchiveStringUnits) return r.fail(fmt::format("implausible string length {}", n));
      auto s = read_utf16(r, n);
      if (!s) return std::unexpected(std::move(s.error()));
      return emit(av::Str{std::move(*s)});
    }
    case 9: {
      const std::uint8_t* p;
      if (!r.take(16, p)) [[unlikely]]
        return r.eof(16);
      if (!r.keep_values) return emit(av::Str{});
      std::string text = hex_lower({p, 16});
      r.note_storage(text);
      return emit(av::Str{std::move(text)});
    }
    case 10: {
      const std::uint8_t* p;
      if (!r.take(2, p)) [[unlikely]]
        return r.eof(2);
      return emit(av::Int{step_integer(p, FieldStepKind::UInt16)});
    }
    case 11: {
      const std::uint8_t* p;
      if (!r.take(8, p)) [[unlikely]]
        return r.eof(8);
      return emit(av::Int{step_integer(p, FieldStepKind::Int64)});
    }
    case 0:
    case 12: return r.fail(fmt::format("unsupported data type {:#x} in {}", code, fd.name_text()));
    default: {
      if (!class_ref) return r.fail(fmt::format("embedded {} without class", fd.name_text()));
      DepthGuard nested(r.depth);
      return emit.object(r, *class_ref);
    }
  }
}

Decoded<ArchiveValue> read_scalar(Reader& r, const FieldDef& fd, int level,
                                  std::optional<std::uint16_t> class_ref) {
  ReturnValue give;
  return read_scalar_as(r, fd, level, class_ref, give);
}

// By base type code: the bytes a stored item takes at least (a string: its
// unit count), and the compact form's kind of plain numbers (-1: none).
// Tables inlined where a list is read, rather than a switch called for each
// list: every list field of every object decoded asks both.
constexpr std::array<std::uint8_t, 16> kLeastBytesByCode = {0, 1,  1, 2, 4, 4, 4, 8,
                                                            4, 16, 2, 8, 0, 0, 0, 0};
constexpr std::array<std::int8_t, 16> kPackedKindByCode = [] {
  std::array<std::int8_t, 16> kinds{};
  kinds.fill(-1);
  for (const std::size_t code : {2, 3, 4, 5, 10, 11})
    kinds[code] = static_cast<std::int8_t>(av::Numbers::Kind::Int);
  kinds[6] = static_cast<std::int8_t>(av::Numbers::Kind::F32);
  kinds[7] = static_cast<std::int8_t>(av::Numbers::Kind::F64);
  return kinds;
}();

// The bytes every stored item of a list of `fd` takes at least, or 0 when
// that is not fixed (embedded objects, compounds).
[[gnu::always_inline]] inline std::uint64_t least_item_bytes(const FieldDef& fd) {
  if (pointer_kind(fd.type_code) != 0) return 4;
  const unsigned code = base_code(fd.type_code);
  return code < kLeastBytesByCode.size() ? kLeastBytesByCode[code] : 0;
}

// The compact form's kind for the items of a list of `fd`, when they are
// plain numbers.
[[gnu::always_inline]] inline std::optional<av::Numbers::Kind> packed_kind(const FieldDef& fd) {
  if (pointer_kind(fd.type_code) != 0) return std::nullopt;
  const unsigned code = base_code(fd.type_code);
  if (code >= kPackedKindByCode.size() || kPackedKindByCode[code] < 0) return std::nullopt;
  return static_cast<av::Numbers::Kind>(kPackedKindByCode[code]);
}

// `n` stored numbers of `fd` at `p` into `out`, each as `read_scalar` would
// decode it.
void read_numbers(const FieldDef& fd, const std::uint8_t* p, std::size_t n, std::uint64_t* out) {
  const auto each = [&](std::size_t width, auto load) {
    for (std::size_t i = 0; i < n; ++i) out[i] = load(p + i * width);
  };
  switch (base_code(fd.type_code)) {
    case 2:
      each(1, [](const std::uint8_t* q) {
        return static_cast<std::uint64_t>(std::int64_t{static_cast<std::int8_t>(*q)});
      });
      break;
    case 3:
      each(2, [](const std::uint8_t* q) {
        return static_cast<std::uint64_t>(std::int64_t{static_cast<std::int16_t>(load_u16le(q))});
      });
      break;
    case 4:
      each(4, [](const std::uint8_t* q) {
        return static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(load_u32le(q))});
      });
      break;
    case 5:
    case 6: each(4, [](const std::uint8_t* q) { return std::uint64_t{load_u32le(q)}; }); break;
    case 10: each(2, [](const std::uint8_t* q) { return std::uint64_t{load_u16le(q)}; }); break;
    default: each(8, [](const std::uint8_t* q) { return load_u64le(q); }); break;  // 7, 11
  }
}

bool is_byte_item(const FieldDef& fd) {
  const unsigned code = base_code(fd.type_code);
  return pointer_kind(fd.type_code) == 0 && (code == 1 || code == 2);
}

// The bytes one stored scalar of `fd` takes when every one takes the same:
// what `least_item_bytes` gives, but for a string (its units follow its
// count) and a pointer (a class tag may follow its index); 0 for those,
// compounds and embedded objects.
std::uint64_t fixed_scalar_bytes(const FieldDef& fd) {
  if (pointer_kind(fd.type_code) != 0 || base_code(fd.type_code) == 8) return 0;
  return least_item_bytes(fd);
}

// A compound of at most this many scalars counts as fixed in size (a point,
// a facet's corners); a longer one is no list item worth splitting for.
constexpr std::uint32_t kFixedCompoundScalars = 64;

// The bytes every item of a list of `fd` takes when they are the same for
// all of them and an item holds no pointer: a fixed scalar, or a compound
// of one fixed scalar or a short fixed-count list of them; else 0.
std::uint64_t fixed_item_bytes(const FieldDef& fd) {
  if (pointer_kind(fd.type_code) != 0) return 0;
  if (base_code(fd.type_code) != 13) return fixed_scalar_bytes(fd);
  if (!fd.element) return 0;
  const FieldDef& element = *fd.element;
  switch (container_kind(element.type_code)) {
    case 0: return fixed_scalar_bytes(element);
    case 1:
      if (!element.count || *element.count > kFixedCompoundScalars) return 0;
      return std::uint64_t{*element.count} * fixed_scalar_bytes(element);
    default: return 0;
  }
}

// Lists of this many items of fixed size or more are decoded on the pool,
// in ranges of kItemsPerTask: a large mesh's points and facets are most of
// its records, and one record is otherwise read on one thread.
constexpr std::uint64_t kItemsOnPoolFrom = 16384;
constexpr std::uint64_t kItemsPerTask = 4096;

// `n` items of `fixed` bytes each, all within the data: each item's place
// is known from its index, so ranges of them are read on the pool, each by
// a reader of its own, exactly as one reader reads them in turn; the first
// refusal in item order is the one reported.
Decoded<ArchiveValue> read_fixed_items(Reader& r, const FieldDef& fd, int level,
                                       std::optional<std::uint16_t> class_ref, std::uint64_t n,
                                       std::uint64_t fixed) {
  const std::uint64_t start = r.pos;
  const std::uint64_t ranges = (n + kItemsPerTask - 1) / kItemsPerTask;
  av::List list;
  // Taken here, on the record's own thread: an arena serves one thread.
  r.reserve(list.items, static_cast<std::size_t>(n));
  list.items.resize(static_cast<std::size_t>(n));
  std::vector<std::optional<DecodeError>> refused(static_cast<std::size_t>(ranges));
  // Isolated: a thread waiting here for the ranges others took reads only
  // this list, never another record, which would hold a second decoded
  // record beside this one.
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(std::uint64_t{0}, ranges, [&](std::uint64_t k) {
      Reader own = r;
      own.pointers = nullptr;  // fixed items hold no pointer
      own.plans = nullptr;     // the walk's plans serve its own thread
      own.arena = nullptr;     // an arena serves one thread: a compound item's own
                               // items go to the heap
      const std::uint64_t first = k * kItemsPerTask;
      const std::uint64_t end = std::min(n, first + kItemsPerTask);
      own.pos = start + first * fixed;
      for (std::uint64_t i = first; i < end; ++i) {
        auto item = read_scalar(own, fd, level, class_ref);
        if (!item) {
          refused[k] = std::move(item.error());
          return;
        }
        list.items[i] = std::move(*item);
      }
      QUELMAR_CHECK(own.pos == start + end * fixed, "a fixed-size item takes its size");
    });
  });
  for (auto& refusal : refused)
    if (refusal) return std::unexpected(std::move(*refusal));
  r.pos = start + n * fixed;
  return ArchiveValue(std::move(list));
}

// How each of `n` items of a list of `fd` is read when every one is a
// compound of a fixed count of plain numbers (a point, a pair) and the whole
// list lies within the data: as one packed list each, which is what the
// item-by-item read makes of each (`read_field_value_as` of the element,
// one level down), without going through the element's definition again
// for every item. `count` 0: read item by item.
struct PackedCompound {
  av::Numbers::Kind kind = av::Numbers::Kind::F64;
  std::size_t count = 0;
  std::uint64_t bytes = 0;  // of one item
};

PackedCompound packed_compound_items(const Reader& r, const FieldDef& fd, int level,
                                     std::uint64_t n) {
  if (!r.pack_number_lists || base_code(fd.type_code) != 13 || !fd.element) return {};
  const FieldDef& element = *fd.element;
  if (container_kind(element.type_code) != 1 || level + 1 > kMaxCompoundLevel) return {};
  const std::uint64_t count = element.count.value_or(0);
  const std::uint64_t item_bytes = least_item_bytes(element);
  const auto kind = packed_kind(element);
  if (!kind || count == 0 || count > kFixedCompoundScalars || item_bytes == 0) return {};
  // Below 2^32 items of at most 64 numbers of at most 8 bytes: no overflow.
  if (n * count * item_bytes > r.left()) return {};
  return {*kind, static_cast<std::size_t>(count), count * item_bytes};
}

// The plan of the items of a list of `fd` when each is an object embedded
// whole of a class whose plan the walk has met, and the items are not
// nested too deep to be read; else none.
const ObjectFieldPlan* embedded_items_plan(const Reader& r, const FieldDef& fd,
                                           std::optional<std::uint16_t> class_ref) {
  if (!r.plans || !class_ref || pointer_kind(fd.type_code) != 0 || base_code(fd.type_code) <= 13 ||
      r.depth >= kMaxEmbeddedDepth)
    return nullptr;
  const WalkPlans::Entry* entry = r.plans->find(*class_ref);
  return entry ? entry->plan : nullptr;
}

Decoded<void> step_over_planned_items(Reader& r, const ObjectFieldPlan& plan, std::uint64_t n);

// The `n` items of a kept list of references (`kind` 3) or owning pointers,
// read at once where the bytes of every one of them lie within the data (an
// owning pointer takes six at most) and the list has room for them all: the
// same values, noted in the same order, as the item-by-item read gives,
// which then tested the bytes left twice and the list's room once for each
// of the some thirteen million pointers a large project's walks keep in
// lists. False, with nothing read, where the list is to be read item by
// item, which says where it ends.
[[gnu::always_inline]] inline bool keep_pointer_items(Reader& r, unsigned kind, std::uint64_t n,
                                                      av::List& list) {
  const std::uint64_t most = kind == 3 ? 4 : 6;
  if (n > r.left() / most || list.items.capacity() - list.items.size() < n) return false;
  const std::uint8_t* p = r.data.data() + r.pos;
  if (kind == 3) {
    for (std::uint64_t i = 0; i < n; ++i, p += 4) {
      const std::uint32_t index = load_u32le(p);
      r.note_weak_ref(index);
      list.items.emplace_back_in_room(av::Ref{index});
    }
  } else {
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint32_t index = load_u32le(p);
      p += 4;
      if (index == 0) {
        list.items.emplace_back_in_room(av::Null{});
        continue;
      }
      const std::uint16_t tag = load_u16le(p);
      p += 2;
      r.note_owning_pointer(index, tag);
      list.items.emplace_back_in_room(av::Ptr{index, tag});
    }
  }
  r.pos = static_cast<std::uint64_t>(p - r.data.data());
  return true;
}

// One stored value of `fd`, handed to `emit` as `read_scalar_as` hands a
// scalar: a list, a string or a packed list is built in its field's (or
// its list's) place, not returned and moved there, which took a visit of
// the variant for the move and another for the value moved from.
template <class Emit>
auto read_field_value_as(Reader& r, const FieldDef& fd, int level,
                         std::optional<std::uint16_t> class_ref, Emit& emit)
    -> decltype(emit(av::Null{})) {
  if (level > kMaxCompoundLevel) return r.fail("field nesting too deep");
  const unsigned container = container_kind(fd.type_code);
  if (container == 0) return read_scalar_as(r, fd, level, class_ref, emit);
  if (container == 6) {
    const std::uint8_t* p;
    if (!r.take(4, p)) [[unlikely]]
      return r.eof(4);
    const std::uint32_t n = load_u32le(p);
    if (n > kMaxArchiveStringUnits)
      return r.fail(fmt::format("implausible string length {} for {}", n, fd.name_text()));
    auto s = read_utf16(r, n);
    if (!s) return std::unexpected(std::move(s.error()));
    return emit(av::Str{std::move(*s)});
  }
  std::uint64_t n = 0;
  if (container == 1) {
    n = fd.count.value_or(0);
    // A fixed count comes from the class table, not the record; elements of
    // zero bytes are possible, so only a count far beyond the data is refused.
    if (n > r.left() && n > kMaxListPresize)
      return r.fail(fmt::format("implausible count {} for {}", n, fd.name_text()));
  } else {
    const std::uint8_t* p;
    if (!r.take(4, p)) [[unlikely]]
      return r.eof(4);
    n = load_u32le(p);
    if (n > r.left()) return r.fail(fmt::format("implausible count {} for {}", n, fd.name_text()));
  }
  if (r.leave_out_long_byte_lists && n > kLongByteListItems && is_byte_item(fd)) {
    const std::uint8_t* p;
    if (!r.take(n, p)) [[unlikely]]
      return r.eof(n);
    r.left_out_byte_list = true;
    return emit(av::List{});
  }
  // A list of embedded objects stepped over, of a class whose plan the walk
  // has met: passed whole where the class holds plain scalars alone (each
  // item, read one level down, cannot fail once the list fits), else item
  // by item through the plan, as `read_scalar_as` steps over each. Nothing
  // below takes such a list (its items have no fixed or least size): taken
  // there, each of the some two and a half million lists a large project's
  // walks step over so asked twice more for its items' sizes, and each of
  // its items went through the field's definition and the walk's look-up
  // of its class again.
  if (!r.keep_values && !r.mask_next) {
    if (const ObjectFieldPlan* items = embedded_items_plan(r, fd, class_ref)) {
      if (const std::uint32_t plain = items->plain_object_bytes();
          plain != 0 && n * plain <= r.left()) {
        r.pos += n * plain;
        return emit(av::List{});
      }
      if (auto stepped = step_over_planned_items(r, *items, n); !stepped)
        return std::unexpected(std::move(stepped.error()));
      return emit(av::List{});
    }
  }
  const std::uint64_t item_bytes = least_item_bytes(fd);
  // A list that runs past the data is left to the item-by-item read, which
  // reports where it ends; one that fits is built in its field's (or its
  // list's) place. The count is below 2^32 and an item at most 16 bytes:
  // their product, not a division, says whether the list fits.
  if (r.pack_number_lists && r.keep_values && item_bytes && n * item_bytes <= r.left()) {
    if (const auto kind = packed_kind(fd)) {
      const std::uint8_t* p = r.data.data() + r.pos;
      r.pos += n * item_bytes;
      return emit.numbers(*kind, static_cast<std::size_t>(n), r.arena, [&](av::Numbers& numbers) {
        read_numbers(fd, p, numbers.size(), numbers.data());
        r.note_storage(numbers);
      });
    }
  }
  // A walk that keeps no values steps over a list of plain numbers at once:
  // its items have one fixed size each and cannot fail once the list fits.
  if (!r.keep_values && item_bytes && n * item_bytes <= r.left() &&
      (packed_kind(fd) || is_byte_item(fd))) {
    r.pos += n * item_bytes;
    return emit(av::List{});
  }
  // So too a list of items of one fixed size and no pointer (points, pairs):
  // each item, a compound one level down, cannot fail once the list fits.
  if (!r.keep_values && level + 1 <= kMaxCompoundLevel) {
    const std::uint64_t fixed = fixed_item_bytes(fd);
    if (fixed != 0 && n * fixed <= r.left()) {
      r.pos += n * fixed;
      return emit(av::List{});
    }
  }
  if (r.keep_values && n >= kItemsOnPoolFrom) {
    const std::uint64_t fixed = fixed_item_bytes(fd);
    if (fixed != 0 && n <= r.left() / fixed) {
      auto list = read_fixed_items(r, fd, level, class_ref, n, fixed);
      if (!list) return std::unexpected(std::move(list.error()));
      // Its items' own values were read on the pool, on the heap.
      r.storage_outside_arena = true;
      return emit(std::move(*list));
    }
  }
  // Sized once where the bytes left bound the items: a list grown item by
  // item holds up to three times its size while it moves. A list that fits
  // is sized for its count without the division (the count is below 2^32,
  // an item at most 16 bytes), which was some 4 % of this read's own time.
  const std::uint64_t presize = !item_bytes ? std::min<std::uint64_t>(n, kMaxListPresize)
                                : n * item_bytes <= r.left() ? n
                                                             : r.left() / item_bytes;
  if (!r.keep_values) {
    DropValue drop;
    for (std::uint64_t i = 0; i < n; ++i) {
      auto item = read_scalar_as(r, fd, level, class_ref, drop);
      if (!item) return std::unexpected(std::move(item.error()));
    }
    return emit(av::List{});
  }
  return emit.items([&](av::List& list) -> Decoded<void> {
    r.reserve(list.items, static_cast<std::size_t>(presize));
    // A list of pointers or references: each item read as `read_scalar_as`
    // reads one, with what it asks of the field's type asked once for the
    // list. Read one by one, an item of the lists of owning pointers a large
    // project's records keep was some ninety instructions.
    if (const unsigned kind = pointer_kind(fd.type_code);
        kind != 0 && kind <= 4 && base_code(fd.type_code) != 13 &&
        !is_blob_pointer(kind, class_ref.has_value(), fd.name)) {
      const auto append = [&](auto value) {
        list.items.emplace_back(value);
        return PointerRead{};
      };
      if (!keep_pointer_items(r, kind, n, list)) {
        if (kind == 3) {
          for (std::uint64_t i = 0; i < n; ++i)
            if (const PointerRead read = read_ref_as(r, append); read.short_of != 0) [[unlikely]]
              return r.eof(read.short_of);
        } else {
          for (std::uint64_t i = 0; i < n; ++i)
            if (const PointerRead read = read_owning_pointer_as(r, append); read.short_of != 0)
                [[unlikely]]
              return r.eof(read.short_of);
        }
      }
      r.note_storage(list.items);
      return {};
    }
    if (const PackedCompound packed = packed_compound_items(r, fd, level, n); packed.count != 0) {
      // Doubles and 64-bit integers are kept as their stored bits: most
      // such lists are points, whose numbers were a call and a switch on
      // their type for every point.
      const unsigned code = base_code(fd.element->type_code);
      const bool stored_bits = code == 7 || code == 11;
      for (std::uint64_t i = 0; i < n; ++i) {
        ArchiveValue& item = list.items.emplace_back(std::in_place_type<av::Numbers>, packed.kind,
                                                     packed.count, r.arena);
        auto& numbers = *item.get_if<av::Numbers>();
        const std::uint8_t* stored = r.data.data() + r.pos;
        if (stored_bits) {
          std::uint64_t* out = numbers.data();
          for (std::size_t k = 0; k < packed.count; ++k) out[k] = load_u64le(stored + 8 * k);
        } else {
          read_numbers(*fd.element, stored, packed.count, numbers.data());
        }
        r.note_storage(numbers);
        r.pos += packed.bytes;
      }
      r.note_storage(list.items);
      return {};
    }
    AppendItem append{list};
    for (std::uint64_t i = 0; i < n; ++i) {
      auto item = read_scalar_as(r, fd, level, class_ref, append);
      if (!item) return std::unexpected(std::move(item.error()));
    }
    r.note_storage(list.items);
    return {};
  });
}

// The plain scalar of `step` stored at `p`, known to lie within the data,
// appended to `fields`, whose room for it is made, as the step by step read
// keeps it (`step_integer` for the integers); the position after it.
[[gnu::always_inline]] inline const std::uint8_t* keep_plain_scalar(FieldStep step,
                                                                    const std::uint8_t* p,
                                                                    FieldList& fields) {
  const FieldName name = step.name();
  switch (step.kind()) {
    case FieldStepKind::Bool: fields.emplace_back_in_room(name, av::Bool{*p != 0}); return p + 1;
    case FieldStepKind::Int8:
      fields.emplace_back_in_room(name, av::Int{step_integer(p, FieldStepKind::Int8)});
      return p + 1;
    case FieldStepKind::Int16:
      fields.emplace_back_in_room(name, av::Int{step_integer(p, FieldStepKind::Int16)});
      return p + 2;
    case FieldStepKind::UInt16:
      fields.emplace_back_in_room(name, av::Int{step_integer(p, FieldStepKind::UInt16)});
      return p + 2;
    case FieldStepKind::Int32:
      fields.emplace_back_in_room(name, av::Int{step_integer(p, FieldStepKind::Int32)});
      return p + 4;
    case FieldStepKind::UInt32:
      fields.emplace_back_in_room(name, av::Int{step_integer(p, FieldStepKind::UInt32)});
      return p + 4;
    case FieldStepKind::F32: {
      float f;
      std::memcpy(&f, p, 4);
      fields.emplace_back_in_room(name, av::F32{f});
      return p + 4;
    }
    case FieldStepKind::F64: {
      double d;
      std::memcpy(&d, p, 8);
      fields.emplace_back_in_room(name, av::F64{d});
      return p + 8;
    }
    case FieldStepKind::Int64:
      fields.emplace_back_in_room(name, av::Int{step_integer(p, FieldStepKind::Int64)});
      return p + 8;
    default: QUELMAR_CHECK(false, "a plain scalar step"); return p;
  }
}

// An object embedded whole in a kept field (`step`), of a class whose plan
// holds plain scalars alone, kept as `read_object_in_place` keeps it (the
// same fields, the same room for them) where it lies within the data, is
// not nested too deep and keeps all its fields: read here with one check
// of its bytes, where the general read was a call, its tests and a check
// of every field's bytes for each of them (element ids, points, the
// category of a face's graphics). False, with nothing read, where it is
// to be read the general way, which says where and why it stops.
[[gnu::noinline]] bool keep_plain_object(Reader& r, FieldStep step, FieldList& fields) {
  if (!r.plans || r.below || r.mask_next || r.depth >= kMaxEmbeddedDepth) return false;
  const std::uint16_t tag = step.class_tag();
  const WalkPlans::Entry* entry = r.plans->find(tag);
  if (!entry || !entry->plan) return false;
  const std::uint32_t bytes = entry->plan->plain_object_bytes();
  if (bytes == 0 || r.left() < bytes) return false;
  const std::span<const FieldStep> steps = entry->plan->steps();
  ObjectField& field = fields.emplace_back(step.name(), std::in_place_type<av::Obj>);
  Object& object = *field.value.get_if<av::Obj>();
  object.tag = tag;
  r.reserve(object.fields, steps.size());
  QUELMAR_CHECK(object.fields.capacity() >= steps.size(), "room for every step's field");
  const std::uint8_t* p = r.data.data() + r.pos;
  for (const FieldStep s : steps) p = keep_plain_scalar(s, p, object.fields);
  r.pos += bytes;
  r.note_reserved(steps.size());
  return true;
}

// The fields of an object read step by step from its class's plan, each
// exactly as `read_field_value_as` reads its definition (the same bytes, the
// same value, the same refusal): a step of a plain scalar reads its bytes
// at once, any other goes through that read. `Keep`: the values are kept;
// `Masked`: only those of the steps `mask` keeps.
//
// Steps `first` .. `end` of them: the fields of a skip piece read one by one.
template <bool Keep, bool Masked = false>
Decoded<void> read_planned_steps(Reader& r, std::span<const FieldStep> steps, std::size_t first,
                                 std::size_t end, Object& obj,
                                 const FieldKeepMask* mask = nullptr) {
  for (std::size_t i = first; i < end; ++i) {
    const FieldStep step = steps[i];
    if constexpr (!Keep) {
      // A run of plain scalars within the data is stepped over at once:
      // none of them can fail, and none holds a pointer. One that runs
      // past the data is read step by step, which says where it ends.
      if (is_plain_scalar_step(step.kind())) {
        const std::uint32_t run = step.run_steps();
        if (run > 1 && i + run <= end && r.left() >= step.run_bytes()) {
          r.pos += step.run_bytes();
          i += run - 1;
          continue;
        }
      }
    }
    bool kept = Keep;
    if constexpr (Keep && Masked) kept = mask->keeps(i);
    const auto keep = [&](auto&& value) {
      if constexpr (Keep)
        if (kept) obj.fields.emplace_back(step.name(), std::forward<decltype(value)>(value));
    };
    // As `keep`, for the pointer reads, which hand on what they read.
    const auto keep_read = [&](auto value) {
      keep(value);
      return PointerRead{};
    };
    const std::uint8_t* p;
    switch (step.kind()) {
      case FieldStepKind::Bool:
        if (!r.take(1, p)) [[unlikely]]
          return r.eof(1);
        keep(av::Bool{*p != 0});
        break;
      case FieldStepKind::Int8:
        if (!r.take(1, p)) [[unlikely]]
          return r.eof(1);
        keep(av::Int{step_integer(p, FieldStepKind::Int8)});
        break;
      case FieldStepKind::Int16:
        if (!r.take(2, p)) [[unlikely]]
          return r.eof(2);
        keep(av::Int{step_integer(p, FieldStepKind::Int16)});
        break;
      case FieldStepKind::Int32:
        if (!r.take(4, p)) [[unlikely]]
          return r.eof(4);
        keep(av::Int{step_integer(p, FieldStepKind::Int32)});
        break;
      case FieldStepKind::UInt32:
        if (!r.take(4, p)) [[unlikely]]
          return r.eof(4);
        keep(av::Int{step_integer(p, FieldStepKind::UInt32)});
        break;
      case FieldStepKind::F32: {
        if (!r.take(4, p)) [[unlikely]]
          return r.eof(4);
        float f;
        std::memcpy(&f, p, 4);
        keep(av::F32{f});
        break;
      }
      case FieldStepKind::F64: {
        if (!r.take(8, p)) [[unlikely]]
          return r.eof(8);
        double d;
        std::memcpy(&d, p, 8);
        keep(av::F64{d});
        break;
      }
      case FieldStepKind::UInt16:
        if (!r.take(2, p)) [[unlikely]]
          return r.eof(2);
        keep(av::Int{step_integer(p, FieldStepKind::UInt16)});
        break;
      case FieldStepKind::Int64:
        if (!r.take(8, p)) [[unlikely]]
          return r.eof(8);
        keep(av::Int{step_integer(p, FieldStepKind::Int64)});
        break;
      case FieldStepKind::Ref:
        if (const PointerRead read = read_ref_as(r, keep_read); read.short_of != 0) [[unlikely]]
          return r.eof(read.short_of);
        break;
      case FieldStepKind::Ptr:
        if (const PointerRead read = read_owning_pointer_as(r, keep_read); read.short_of != 0)
            [[unlikely]]
          return r.eof(read.short_of);
        break;
      case FieldStepKind::Embedded: {
        // As `read_scalar_as` reads an embedded object, without its way
        // through the field's definition.
        if constexpr (Keep) {
          if (kept) {
            if (step.fixed_object_bytes() != 0 && keep_plain_object(r, step, obj.fields)) break;
            DepthGuard nested(r.depth);
            const AppendField keep_object{obj.fields, step.name()};
            auto read = keep_object.object(r, step.class_tag());
            if (!read) return std::unexpected(std::move(read.error()));
            break;
          }
        }
        // An object of plain scalars alone, stepped over, within the data
        // and not nested too deep, cannot fail: its bytes are passed at
        // once (an element id, the category of a face's graphics).
        if (const std::uint32_t fixed = step.fixed_object_bytes();
            fixed != 0 && r.depth < kMaxEmbeddedDepth && r.left() >= fixed) {
          r.pos += fixed;
          break;
        }
        DepthGuard nested(r.depth);
        if constexpr (Keep)
          r.keep_values = false;  // stepped over, as an object whose values are not kept
        auto stepped = DropValue{}.object(r, step.class_tag());
        if constexpr (Keep) r.keep_values = true;
        if (!stepped) return std::unexpected(std::move(stepped.error()));
        break;
      }
      case FieldStepKind::Other: {
        const FieldDef& fd = step.field();
        if constexpr (Keep) {
          if (kept) {
            const AppendField keep_read{obj.fields, fd.name};
            auto read = read_field_value_as(r, fd, 0, fd.class_ref, keep_read);
            if (!read) return std::unexpected(std::move(read.error()));
            break;
          }
          r.keep_values = false;  // stepped over, as an object whose values are not kept
        }
        auto stepped = step_over_field(r, fd);
        if constexpr (Keep) r.keep_values = true;
        if (!stepped) return std::unexpected(std::move(stepped.error()));
        break;
      }
    }
  }
  return {};
}

// The `n` weak references stored at `p`, each noted as `note_weak_ref`
// notes it. Out of line: a large project's walks list some tens of the
// hundred and fifty million references they pass so, and inlined in the
// record walk, the appends here left it too large to inline its own.
[[gnu::noinline, gnu::cold]] void note_each_weak_ref(Reader& r, const std::uint8_t* p,
                                                     std::uint64_t n) {
  for (std::uint64_t k = 0; k < n; ++k) r.note_weak_ref(load_u32le(p + 4 * k));
}

// The `n` weak references stored at `p`, noted in turn as `note_weak_ref`
// notes each. Most lead below the walk's next index and are not listed (a
// solid's edges and loops point back at what came before): all are looked
// at first, with one branch for every four, and the run is passed where
// none is to be listed.
[[gnu::always_inline]] inline void note_weak_refs(Reader& r, const std::uint8_t* p,
                                                  std::uint64_t n) {
  if (!r.pointers) return;
  const std::uint64_t kept_from = r.weak_refs_kept_from;
  // A reference is a word: none reaches an index past the largest.
  if (kept_from > 0xFFFFFFFF) return;
  // Four at a time, the last four of a run that does not end on a fourth
  // looked at whole, some of them again; a run of two or three as its
  // first two and its last two. A solid's edge holds six, its loop three:
  // one at a time, the loop's own count and test were as much as the looks.
  // As a number, so that the looks are or-ed without a branch between them.
  const auto kept = [&](std::uint64_t k) -> unsigned {
    return load_u32le(p + 4 * k) >= kept_from ? 1u : 0u;
  };
  unsigned any_kept = 0;
  if (n >= 4) {
#if defined(__SSE2__)
    // Four in one compare: the six of each of the some twelve million
    // edges a large project's walks step over were two dozen loads,
    // compares and ors one by one. Compared as signed words with their
    // top bits turned over, which orders them as unsigned ones; a word
    // reaches `kept_from` where it passes the one below it, and every word
    // reaches 0 (a walk of one object alone lists them all).
    const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i below = _mm_xor_si128(
        _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(kept_from - 1))), flip);
    const auto four_kept = [&](std::uint64_t k) {
      const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * k));
      return _mm_cmpgt_epi32(_mm_xor_si128(words, flip), below);
    };
    __m128i any = _mm_setzero_si128();
    std::uint64_t k = 0;
    for (; k + 4 <= n; k += 4) any = _mm_or_si128(any, four_kept(k));
    if (k < n) any = _mm_or_si128(any, four_kept(n - 4));
    any_kept = static_cast<unsigned>(_mm_movemask_epi8(any));
    if (kept_from == 0) any_kept = 1;
#else
    const auto four_kept = [&](std::uint64_t k) {
      return kept(k) | kept(k + 1) | kept(k + 2) | kept(k + 3);
    };
    std::uint64_t k = 0;
    for (; k + 4 <= n; k += 4) any_kept |= four_kept(k);
    if (k < n) any_kept |= four_kept(n - 4);
#endif
  } else if (n >= 2) {
    any_kept = kept(0) | kept(1) | kept(n - 2) | kept(n - 1);
  } else if (n == 1) {
    any_kept = kept(0);
  }
  if (any_kept != 0) [[unlikely]]
    note_each_weak_ref(r, p, n);
}

// The `n` owning pointers stored from `p` on, before `end`, passed and
// noted as `note_owning_pointer` notes each, counted once all are passed:
// called for each, it was a call and a reload of the reader's list for every
// pointer. Each is an index, and a class tag after one that is not null, so
// their bytes are known only as they are read; false, with what was noted
// taken back and `p` where it was, where they run past `end`.
//
// `InRoom`: the list has room for every pointer that can be noted, which
// the caller made, and each is put there by a count of its own, the list
// ended past them once: appended one by one, each tested the list's room
// and loaded and stored its size again.
//
// `Bounded`: each pointer's bytes are tested against `end` as it is read.
// Not where the caller found six bytes before `end` for each of the `n`,
// which is what one that is not null takes: none of those tests can fail
// there, and they were two compares and branches for each of the tens of
// millions of owning pointers a large project's walks pass.
template <bool InRoom, bool Bounded = true>
[[gnu::always_inline]] inline bool pass_owning_pointers_noted(Reader& r, const std::uint8_t*& p,
                                                              const std::uint8_t* const end,
                                                              std::uint64_t n) {
  FrameList<PointerEntry, 64>* const noted_in = r.pointers;
  // Room is made only in a list that is there (`InRoom`): its test, made
  // again for every pointer not null (the room's making, out of line where
  // it grows, might have changed the reader's list), goes.
  const bool noting = InRoom || noted_in != nullptr;
  const std::size_t noted = noting ? noted_in->size() : 0;
  std::size_t put = noted;
  const std::uint8_t* at = p;
  for (std::uint64_t k = 0; k < n; ++k) {
    if (Bounded && end - at < 4) [[unlikely]] {
      if (noting) noted_in->truncate(noted);
      return false;
    }
    const std::uint32_t index = load_u32le(at);
    at += 4;
    if (index == 0) continue;
    if (Bounded && end - at < 2) [[unlikely]] {
      if (noting) noted_in->truncate(noted);
      return false;
    }
    if (noting) {
      const PointerEntry entry = make_pointer_entry(index, true, load_u16le(at));
      if constexpr (InRoom)
        noted_in->put_in_room(put, entry);
      else
        noted_in->push_back(entry);
      ++put;
    }
    at += 2;
  }
  if constexpr (InRoom)
    if (noting) noted_in->end_at(put);
  p = at;
  r.owning_pointers += put - noted;
  return true;
}

[[gnu::always_inline]] inline bool pass_owning_pointers(Reader& r, const std::uint8_t*& p,
                                                        const std::uint8_t* const end,
                                                        std::uint64_t n) {
  // Room for every pointer of a run no longer than a list is first sized
  // for, whatever the bytes left hold: bounded so, a count that claims more
  // than they hold costs no more than a list of that size. A longer run
  // grows as it is noted. Bounded by the bytes left as well (six bytes for
  // each pointer noted), which lie far past the run in any record read, the
  // room took a division for every run of pointers a walk passes.
  if (r.pointers && n <= kMaxListPresize) {
    r.pointers->make_room(static_cast<std::size_t>(n));
    // Six bytes at most for each pointer: a run of no more is read without
    // a test of its bytes. The count times six, which a count so bounded
    // never wraps: the bytes over six were a multiplication by its inverse,
    // a shift and their moves, for every run of pointers a walk passes.
    if (n * 6 <= static_cast<std::uint64_t>(end - p)) [[likely]]
      return pass_owning_pointers_noted<true, false>(r, p, end, n);
    return pass_owning_pointers_noted<true>(r, p, end, n);
  }
  return pass_owning_pointers_noted<false>(r, p, end, n);
}

bool pass_embedded_objects(Reader& r, std::uint16_t tag, const std::uint8_t* at, std::uint64_t n);

// A skip piece at `p`, before `stop`, passed at once where it can be: what
// the table says of its bytes holds, they lie within the data, and the
// embedded objects they pass are not nested deeper than the `room` the
// walk's depth leaves (kMaxEmbeddedDepth less that depth: worked out once
// for all of an object's pieces, not added again for each). Noted are the
// references it holds, as reading its steps notes them; false, with `p`
// where it was and nothing noted, where the piece is to be read step by
// step, which says where and why it stops (or, where an object it passes
// is refused, with the refusal held in the reader's `refusal`). Through a
// cursor of its caller's, not the reader's position: kept there, the
// position and the data's bounds were stored and loaded again around every
// piece, each of the some four pieces of every object a walk steps over.
[[gnu::always_inline]] inline bool pass_piece_at(Reader& r, const SkipPiece& piece,
                                                 const std::uint8_t*& p,
                                                 const std::uint8_t* const stop, int room) {
  const auto left = static_cast<std::uint64_t>(stop - p);
  // A counted list: its count, no more items than bytes left after it.
  // Read in each list's own case: told apart after a first test of the kind
  // that sent all three here, each list piece was tested for its kind twice.
  std::uint64_t n = 0;
  std::uint64_t after = 0;
  const auto counted = [&] {
    if (left < 4) return false;
    n = load_u32le(p);
    after = left - 4;
    return n <= after;
  };
  switch (piece.kind) {
    case SkipPiece::Kind::Steps: return false;
    case SkipPiece::Kind::Bytes:
      if (left < piece.size || piece.depth > room) return false;
      p += piece.size;
      return true;
    case SkipPiece::Kind::WeakRefs: {
      const std::uint64_t bytes =
          std::uint64_t{piece.lead} + std::uint64_t{piece.size} * 4 + piece.tail;
      if (left < bytes || piece.depth > room) return false;
      note_weak_refs(r, p + piece.lead, piece.size);
      p += bytes;
      return true;
    }
    case SkipPiece::Kind::Pointers: return pass_owning_pointers(r, p, stop, piece.size);
    case SkipPiece::Kind::WeakRefList:
      if (!counted() || n * 4 > after) return false;
      note_weak_refs(r, p + 4, n);
      p += 4 + n * 4;
      return true;
    case SkipPiece::Kind::ItemList:
      if (!counted() || n * piece.size > after || piece.depth > room) return false;
      p += 4 + n * piece.size;
      return true;
    case SkipPiece::Kind::PointerList: {
      if (!counted()) return false;
      const std::uint8_t* items = p + 4;
      if (!pass_owning_pointers(r, items, stop, n)) return false;
      p = items;
      return true;
    }
    // Each object one level down, which the depth must leave room for.
    case SkipPiece::Kind::Object:
      if (room < 1 || !pass_embedded_objects(r, static_cast<std::uint16_t>(piece.size), p, 1))
        return false;
      p = r.data.data() + r.pos;
      return true;
    case SkipPiece::Kind::ObjectList:
      if (!counted()) return false;
      // No item to read, at any depth, of a class the walk may not have
      // met: most of a wall's lists of backups and of edges' tags.
      if (n == 0) {
        p += 4;
        return true;
      }
      if (room < 1 || !pass_embedded_objects(r, static_cast<std::uint16_t>(piece.size), p + 4, n))
        return false;
      p = r.data.data() + r.pos;
      return true;
  }
  return false;
}

// `pass_piece_at` from the reader's position, which moves past the piece
// where it is passed. Past the data's end every piece is read step by step.
[[gnu::always_inline]] inline bool pass_piece(Reader& r, const SkipPiece& piece) {
  if (r.pos > r.data.size()) [[unlikely]]
    return false;
  const std::uint8_t* const base = r.data.data();
  const std::uint8_t* p = base + r.pos;
  if (!pass_piece_at(r, piece, p, base + r.data.size(), kMaxEmbeddedDepth - r.depth)) return false;
  r.pos = static_cast<std::uint64_t>(p - base);
  return true;
}

// The fields of an object stepped over, piece by piece (see `SkipPiece`),
// through one cursor for them all, given back to the reader where a piece
// is read step by step and once they are passed. Inlined in the record
// walk, which steps over most of a large record's objects so: called, each
// was a call, a frame and a result handed back through memory
// (`skip_planned_fields` for every other caller). `room`: the embedded
// levels the reader's depth leaves, which the walk knows without asking the
// reader (its objects are read at depth 0): worked out from the reader's,
// it was a load and a subtraction for every object, and a load for every
// piece, where a constant is part of the piece's test.
//
// `pieces`: the plan's (`skip_pieces`), which the record walk keeps with
// the class (`WalkPlans::Entry::pieces`): taken from the plan, they were
// loads of its counts, and the sum of where they lie, for every object.
[[gnu::always_inline]] inline Decoded<void> pass_planned_fields(Reader& r,
                                                                const ObjectFieldPlan& plan,
                                                                std::span<const SkipPiece> pieces,
                                                                Object& obj, const int room) {
  if (pieces.empty() || r.pos > r.data.size()) [[unlikely]] {
    const std::span<const FieldStep> steps = plan.steps();
    return read_planned_steps<false>(r, steps, 0, steps.size(), obj);
  }
  const std::uint8_t* const base = r.data.data();
  const std::uint8_t* const stop = base + r.data.size();
  const std::uint8_t* p = base + r.pos;
  // The depth is the same again after any piece read by its steps.
  for (const SkipPiece& piece : pieces) {
    if (!pass_piece_at(r, piece, p, stop, room)) [[unlikely]] {
      if (r.refusal) return r.take_refusal();
      r.pos = static_cast<std::uint64_t>(p - base);
      // Where its steps begin, counted only here: counted as the pieces
      // passed, it was an add for each of them.
      std::size_t first = 0;
      for (const SkipPiece* before = pieces.data(); before != &piece; ++before)
        first += before->steps;
      if (auto read = read_planned_steps<false>(r, plan.steps(), first, first + piece.steps, obj);
          !read)
        return read;
      p = base + r.pos;
    }
  }
  r.pos = static_cast<std::uint64_t>(p - base);
  return {};
}

// The fields of an object of a class of `shape` (see
// `WalkPlans::walked_shape`), passed and their references noted, where
// every one of the tests its pieces' passes make holds; false, with the
// reader where it was and nothing noted, where any fails: the pieces are
// then passed one by one, which tell where and why they stop. Each of
// those tests is made here, before anything is noted, so that what is
// passed is what the pieces' passes would pass.
[[gnu::always_inline]] inline bool pass_walked_shape(Reader& r, const WalkPlans::Shape& shape) {
  if (r.pos > r.data.size()) [[unlikely]]
    return false;
  const std::uint8_t* const p = r.data.data() + r.pos;
  const std::uint64_t left = r.data.size() - r.pos;
  if (left < shape.before) return false;
  std::uint64_t bytes = shape.before;
  std::uint64_t n = 0;
  if (shape.list) {
    // As `pass_piece_at` passes a counted list: its count, no more items
    // than bytes left after it.
    if (left - shape.before < 4) return false;
    n = load_u32le(p + shape.before);
    const std::uint64_t rest = left - shape.before - 4;
    if (n > rest || n * shape.item > rest) return false;
    bytes += 4 + n * shape.item;
  }
  if (left - bytes < shape.after) return false;
  note_weak_refs(r, p + shape.lead, shape.refs);
  if (shape.list_refs) note_weak_refs(r, p + shape.before + 4, n);
  r.pos += bytes + shape.after;
  return true;
}

// `n` objects embedded whole of class `tag`, stored from `at` on (one
// object, or a list's items after its count), stepped over one level down
// by the pieces of the plan the walk holds of the class, as the field's read
// steps over them (the same end, the same pointers noted, the same
// refusal), the reader's position left past them. False, with the reader
// where it was and nothing noted, where the walk holds no plan of the class
// (the field's read looks it up through the table); false too, with the
// refusal held in the reader's `refusal`, where one of them is refused.
// The plan, not the walk's entry for the class, which an object read may
// take over. Out of line: the pieces it passes may hold such objects again.
[[gnu::noinline]] bool pass_embedded_objects(Reader& r, std::uint16_t tag, const std::uint8_t* at,
                                             std::uint64_t n) {
  const WalkPlans::Entry* entry = r.plans ? r.plans->find(tag) : nullptr;
  if (!entry || !entry->plan) [[unlikely]]
    return false;
  const ObjectFieldPlan& plan = *entry->plan;
  const std::span<const SkipPiece> pieces = entry->pieces;
  r.pos = static_cast<std::uint64_t>(at - r.data.data());
  // As a list's items of plain scalars alone are passed (`read_field_value_as`).
  if (const std::uint64_t plain = plan.plain_object_bytes(); plain != 0 && n * plain <= r.left()) {
    r.pos += n * plain;
    return true;
  }
  // Passed as the values of a field not kept are, whatever the object's.
  const bool keep = std::exchange(r.keep_values, false);
  DepthGuard nested(r.depth);
  const int room = kMaxEmbeddedDepth - r.depth;
  Object stepped;  // keeps nothing: no field of a stepped-over object is kept
  for (std::uint64_t i = 0; i < n; ++i)
    if (auto passed = pass_planned_fields(r, plan, pieces, stepped, room); !passed) [[unlikely]] {
      r.refusal = std::move(passed.error());
      break;
    }
  r.keep_values = keep;
  return !r.refusal;
}

Decoded<void> skip_planned_fields(Reader& r, const ObjectFieldPlan& plan, Object& obj) {
  return pass_planned_fields(r, plan, plan.skip_pieces(), obj, kMaxEmbeddedDepth - r.depth);
}

// The runs `mask` reads an object of class `tag` in, kept in the walk's
// `entry` for the class (as `kept_fields` keeps the mask): a record's own
// object's, or one embedded in a kept field's.
[[gnu::always_inline]] inline const WalkPlans::Runs* runs_for(Reader& r, std::uint16_t tag,
                                                              const FieldKeepMask& mask,
                                                              bool embedded,
                                                              WalkPlans::Entry& entry) {
  const WalkPlans::Runs*& held = embedded ? entry.below_runs : entry.top_runs;
  if (held && held->mask == &mask) [[likely]]
    return held;
  held = &r.plans->runs_of(r.table, tag, mask, entry.plan->steps().size());
  return held;
}

// The fields of an object kept as its reader's mask says, run by run (see
// `MaskedRun`): a kept run's plain scalars and pointers read here, its
// other steps as `read_planned_steps<true, true>` reads them, a left run
// passed at once where its piece can be, else read step by step without
// values. Every value, end and refusal is that of `read_planned_steps<true,
// true>` over all the steps, which asks the mask of each one. Apart from the
// planned read, which it would leave too large to inline what it calls.
[[gnu::noinline]] Decoded<void> read_masked_runs(Reader& r, std::span<const FieldStep> steps,
                                                 std::span<const MaskedRun> runs,
                                                 const FieldKeepMask& mask, Object& obj) {
  for (const MaskedRun& run : runs) {
    const std::size_t end = run.first + run.piece.steps;
    if (run.kept) {
      for (std::size_t i = run.first; i < end; ++i) {
        const FieldStep step = steps[i];
        const auto keep_read = [&](auto value) {
          obj.fields.emplace_back(step.name(), value);
          return PointerRead{};
        };
        const FieldStepKind kind = step.kind();
        if (kind == FieldStepKind::Ref) {
          if (const PointerRead read = read_ref_as(r, keep_read); read.short_of != 0) [[unlikely]]
            return r.eof(read.short_of);
        } else if (kind == FieldStepKind::Ptr) {
          if (const PointerRead read = read_owning_pointer_as(r, keep_read); read.short_of != 0)
              [[unlikely]]
            return r.eof(read.short_of);
        } else if (is_plain_scalar_step(kind) && obj.fields.size() < obj.fields.capacity()) {
          const std::uint32_t bytes = plain_scalar_bytes(kind);
          const std::uint8_t* p;
          if (!r.take(bytes, p)) [[unlikely]]
            return r.eof(bytes);
          keep_plain_scalar(step, p, obj.fields);
        } else if (auto read = read_planned_steps<true, true>(r, steps, i, i + 1, obj, &mask);
                   !read) {
          return read;
        }
      }
      continue;
    }
    if (pass_piece(r, run.piece)) continue;
    if (r.refusal) [[unlikely]]
      return r.take_refusal();
    r.keep_values = false;  // stepped over, as an object whose values are not kept
    auto stepped = read_planned_steps<false>(r, steps, run.first, end, obj);
    r.keep_values = true;
    if (!stepped) return stepped;
  }
  return {};
}

// An object's fields through its class's plan, sized for its steps (the
// fields of its lineage, as the table counts them), or for those `mask`
// keeps, in the runs the walk keeps for it in its `entry` for the class (of
// a record's own object, or one `embedded` in a kept field) where it has
// one. Where the field list's storage lies is noted here, where it is
// known: an object stepped over keeps no field and holds none.
Decoded<void> read_planned_fields(Reader& r, std::uint16_t tag, const ObjectFieldPlan& plan,
                                  Object& obj, const FieldKeepMask* mask, bool embedded,
                                  WalkPlans::Entry* entry) {
  obj.tag = tag;
  const std::span<const FieldStep> steps = plan.steps();
  if (!r.keep_values) return skip_planned_fields(r, plan, obj);
  // Kept without any field, as one whose values are not kept: stepped
  // over at once rather than field by field.
  if (mask && mask->kept() == 0) {
    r.keep_values = false;
    auto skipped = skip_planned_fields(r, plan, obj);
    r.keep_values = true;
    return skipped;
  }
  if (mask) {
    r.reserve(obj.fields, mask->kept());
    const WalkPlans::Runs* runs = entry ? runs_for(r, tag, *mask, embedded, *entry) : nullptr;
    if (auto read = runs ? read_masked_runs(r, steps, runs->runs, *mask, obj)
                         : read_planned_steps<true, true>(r, steps, 0, steps.size(), obj, mask);
        !read)
      return read;
    r.note_storage(obj.fields);  // a mask may keep more than it counts (`FieldKeepMask::keeps`)
    return {};
  }
  // A step keeps one field at most: the list never outgrows its room.
  r.reserve(obj.fields, steps.size());
  // Handed back as it is: tested and then dropped here, the read's result
  // was a call of its out-of-line teardown for every object kept.
  Decoded<void> read = read_planned_steps<true>(r, steps, 0, steps.size(), obj);
  if (read) [[likely]]
    r.note_reserved(steps.size());
  return read;
}

// The usable plan of class `tag`, kept with the walk's plans (its entry
// there, when the walk keeps them, in `entry`); none while the class has
// none, or when its plan is not usable.
[[gnu::noinline]] const ObjectFieldPlan* usable_plan(Reader& r, std::uint16_t tag,
                                                     WalkPlans::Entry*& entry) {
  const ClassDef* cd = r.table.class_def(tag);
  if (!cd) return nullptr;
  const ObjectFieldPlan* plan = object_field_plan(r.table, tag, *cd);
  if (!plan || !plan->usable()) return nullptr;
  if (r.plans) entry = &r.plans->keep(tag, plan);
  return plan;
}

// The fields an object of class `tag` keeps: those its reader wants of a
// record's own object (`top`), or of one embedded in a kept field
// (`embedded`); all of them (none) else. Asked once per class of the walk's
// `entry`, when it has one.
[[gnu::noinline]] const FieldKeepMask* kept_fields_slow(const Reader& r, std::uint16_t tag,
                                                        bool embedded, WalkPlans::Entry* entry) {
  if (embedded) {
    const FieldKeepMask* mask = r.below->of_embedded_class(tag);
    if (entry) {
      entry->below = mask;
      entry->below_asked = true;
    }
    return mask;
  }
  const FieldKeepMask* mask = r.wanted->of_class(tag);
  if (entry) {
    entry->top = mask;
    entry->top_asked = true;
    entry->top_keeps_none = mask && mask->kept() == 0;
  }
  return mask;
}

[[gnu::always_inline]] inline const FieldKeepMask* kept_fields(const Reader& r, std::uint16_t tag,
                                                               bool top, bool embedded,
                                                               WalkPlans::Entry* entry) {
  if (embedded) {
    if (entry && entry->below_asked) [[likely]]
      return entry->below;
  } else if (top) {
    if (entry && entry->top_asked) [[likely]]
      return entry->top;
  } else {
    return nullptr;
  }
  return kept_fields_slow(r, tag, embedded, entry);
}

Decoded<void> read_object_through_table(Reader& r, std::uint16_t tag, Object& obj,
                                        const FieldKeepMask* mask);

// The fields of an object of class `tag`, read into `obj`; its one caller
// is `read_object_in_place`, which it is part of.
[[gnu::always_inline]] inline Decoded<void> read_object_into(Reader& r, std::uint16_t tag,
                                                             Object& obj) {
  if (r.depth > kMaxEmbeddedDepth) return r.fail("embedded objects nested too deep");
  const bool top = std::exchange(r.mask_next, false);
  const bool embedded = r.below && r.depth > 0 && r.keep_values;
  if (r.use_plans) {
    WalkPlans::Entry* entry = r.plans ? r.plans->find(tag) : nullptr;
    const ObjectFieldPlan* plan = entry ? entry->plan : nullptr;
    if (!plan) [[unlikely]]
      plan = usable_plan(r, tag, entry);
    if (plan) {
      const FieldKeepMask* mask = kept_fields(r, tag, top, embedded, entry);
      return read_planned_fields(r, tag, *plan, obj, mask, embedded, entry);
    }
  }
  return read_object_through_table(r, tag, obj, kept_fields(r, tag, top, embedded, nullptr));
}

// The fields of an object of class `tag` read through the table's
// definitions of its lineage, for a class without a usable plan, or a walk
// that takes none. Apart from the planned read, which nearly every object
// takes: inline there, it left the compiler no room to inline the steps of
// a kept object, and they were a call more for every one.
[[gnu::noinline]] Decoded<void> read_object_through_table(Reader& r, std::uint16_t tag, Object& obj,
                                                          const FieldKeepMask* mask) {
  const std::optional<ClassLineage> lineage = r.table.lineage_of(tag);
  if (!lineage || !r.table.class_def(tag))
    return r.fail(fmt::format("unknown class tag {:#x}", tag));
  obj.tag = tag;
  if (r.keep_values) {
    r.reserve(obj.fields, mask ? mask->kept() : static_cast<std::size_t>(lineage->total_fields));
  }
  std::size_t at = 0;  // in the lineage, as the mask numbers its fields
  for (const std::uint16_t d : lineage->ancestry) {
    const ClassDef* cd = r.table.class_def(d);
    if (!cd) return r.fail(fmt::format("unknown class tag {:#x}", d));
    for (std::size_t i = 0; i < cd->fields.size(); ++i, ++at) {
      const FieldDef& fd = cd->fields[i];
      if (mask && !mask->keeps(at)) {
        r.keep_values = false;  // stepped over, as an object whose values are not kept
        auto stepped = step_over_field(r, fd);
        r.keep_values = true;
        if (!stepped) return std::unexpected(std::move(stepped.error()));
        continue;
      }
      // Each field is built from the value it reads as, in place.
      if (r.keep_values) {
        const AppendField keep{obj.fields, fd.name};
        auto kept = read_field_value_as(r, fd, 0, fd.class_ref, keep);
        if (!kept) return std::unexpected(std::move(kept.error()));
        continue;
      }
      auto stepped = step_over_field(r, fd);
      if (!stepped) return std::unexpected(std::move(stepped.error()));
    }
    if (!r.overrides.empty()) {
      auto it = r.overrides.find(d);
      if (it != r.overrides.end()) {
        const std::uint8_t* p;
        if (!r.take(it->second, p)) [[unlikely]]
          return r.eof(it->second);
        if (r.keep_values) {
          std::string text = hex_lower({p, it->second});
          r.note_storage(text);
          obj.fields.push_back({FieldName::of(cd->name + "#raw"), av::Str{std::move(text)}});
        }
      }
    }
  }
  r.note_storage(obj.fields);
  return {};
}

// The object of class `tag` read into `obj`, an empty one already in its
// place (see the emitters).
Decoded<void> read_object_in_place(Reader& r, std::uint16_t tag, Object& obj) {
  return read_object_into(r, tag, obj);
}

// The `n` items of a list of objects embedded whole, of the class of
// `plan`, stepped over one level down, each as `step_over_object` steps
// over one of a class whose plan the walk has met (the same end, the same
// refusal). The plan, not the walk's entry for the class: the entry may be
// taken over by another class's while an item is read, and a plan never
// changes once made.
[[gnu::noinline]] Decoded<void> step_over_planned_items(Reader& r, const ObjectFieldPlan& plan,
                                                        std::uint64_t n) {
  DepthGuard nested(r.depth);
  const std::span<const SkipPiece> pieces = plan.skip_pieces();
  const bool one_piece = pieces.size() == 1 && pieces.front().kind == SkipPiece::Kind::Bytes;
  const int room = kMaxEmbeddedDepth - r.depth;
  Object stepped;  // keeps nothing: no field of a stepped-over object is kept
  for (std::uint64_t i = 0; i < n; ++i) {
    if (one_piece && pass_piece(r, pieces.front())) continue;
    if (auto passed = pass_planned_fields(r, plan, pieces, stepped, room); !passed) return passed;
  }
  return {};
}

// `read_object_in_place` of an object whose values are not kept: one of a
// class the walk has the plan of is passed piece by piece at once. Most of
// the objects of a large record are stepped over so (a solid's edges and
// loops, the graphics of faces no reader looks at), and the way through
// the general read, which a kept object takes, was a call and a frame more
// and its tests for every one.
//
// An object whose fields all take sizes the table says (one piece of fixed
// bytes: a graphics information with the element id it embeds, a point)
// is passed here at once where it can be, without the call of the pass:
// a large project's walks step over some fourteen million such objects,
// embedded in kept objects and in lists.
Decoded<void> step_over_object(Reader& r, std::uint16_t tag, Object& obj) {
  if (!r.keep_values && r.use_plans && r.plans && !r.mask_next && r.depth <= kMaxEmbeddedDepth) {
    if (const WalkPlans::Entry* entry = r.plans->find(tag); entry && entry->plan) [[likely]] {
      obj.tag = tag;
      const std::span<const SkipPiece> pieces = entry->plan->skip_pieces();
      if (pieces.size() == 1 && pieces.front().kind == SkipPiece::Kind::Bytes &&
          pass_piece(r, pieces.front()))
        return {};
      return skip_planned_fields(r, *entry->plan, obj);
    }
  }
  return read_object_in_place(r, tag, obj);
}

// An object the record walk reads, with the pieces passed inline where its
// values are not kept, or where its reader's mask for its class keeps none
// of its fields: a solid's edges, which the face loops read from their
// bytes, are a third of a large project's objects, and each went through
// the kept object's read, its mask's test and a call of the pass, to come
// out as one stepped over does (its class tag, no field, nothing noted of
// its storage). Asked of `entry` only once the walk has asked it for the
// mask (`WalkPlans::Entry::top_keeps_none`); before that, and for any
// other object kept, the general read.
//
// Told by the walk what it set the reader up with, at its own level (depth
// 0): the `entry` its plans hold for the class (none where it reads through
// none, as `take_plans` leaves the reader's, or they hold none yet), whether
// it `keep`s the object's values and whether a reader's mask is asked for
// them (`masked`). Read back from the reader, they were loads of what the
// walk had stored a moment before, for every object, which the stores of
// its entry between them might have changed. The reader's `mask_next` is
// off as each object comes (the general read takes it back, a pass never
// sets it), and set here for the general read alone: set by the walk, it
// was set again, off, for every object passed.
[[gnu::always_inline]] inline Decoded<void> read_walked_object(Reader& r,
                                                               const WalkPlans::Entry* entry,
                                                               std::uint16_t tag, Object& obj,
                                                               bool keep, bool masked) {
#ifndef NDEBUG
  QUELMAR_CHECK(!r.mask_next, "the walk's objects come with the mask off");
#endif
  if (entry && entry->plan) [[likely]] {
    const bool keeps_none = keep && masked && entry->top_keeps_none;
    if (keeps_none || !keep) {
      obj.tag = tag;
#ifndef NDEBUG
      QUELMAR_CHECK(r.depth == 0, "the walk reads its objects at depth 0");
#endif
      // As `pass_planned_fields` passes its one piece: its depth was
      // tested once for the class (see `WalkPlans::fixed_walked_bytes`).
      if (const std::uint16_t fixed = entry->walked_bytes; fixed != 0 && r.left() >= fixed) {
        r.pos += fixed;
        return {};
      }
      if (entry->shape.usable && pass_walked_shape(r, entry->shape)) return {};
      r.keep_values = false;
      Decoded<void> passed =
          pass_planned_fields(r, *entry->plan, entry->pieces, obj, kMaxEmbeddedDepth);
      r.keep_values = keeps_none;
      return passed;
    }
  }
  r.mask_next = masked && keep;
  return read_object_in_place(r, tag, obj);
}

// Built where it is returned: an object moved out of a local one was read
// back just after its field count was stored, a store the load could not
// be served from, once for every object decoded.
Decoded<Object> read_object(Reader& r, std::uint16_t tag) {
  Decoded<Object> result(std::in_place);
  if (auto read = read_object_in_place(r, tag, *result); !read)
    result = std::unexpected(std::move(read.error()));
  return result;
}

// An object to be read, as the pointer that put it in the queue names it.
// Which object that pointer lies in is asked only where a reader names
// quiet subtrees, of the objects outside them, and the children listed by
// then say it (`OwnerCursor`): kept here, every pointer queued wrote a word
// more, and the queue took twice the room (16 bytes an entry, 8 now).
// One word, made and stored at once: as four fields it was four stores for
// every pointer queued.
//
// Where a reader names quiet subtrees (`QuietSubtrees`), the entry holds
// too what the walk knows of its object: whether it lies in one
// (`kQuiet`), begins one (`kQuietRoot`), or is owned a second time from
// outside them (`kPointedAt`, a pointer to an object another introduced).
// The queue's entries are the objects' positions in turn (each object read
// takes the next one), so that the entry is where these are found by
// position: kept in a list of their own, beside the queue, they were a
// test and a load for every object read, and a store for every one queued.
struct QueueEntry {
  // The index in bits 0-31, the class tag in 32-47, then whether the
  // object has an index and whether it is owned through an Extensible
  // Storage blob pointer, then its marks.
  std::uint64_t word = 0;

  static QueueEntry of(std::uint32_t index, std::uint16_t tag, bool has_index, bool blob,
                       bool quiet) {
    return of_marked(index, tag, blob, owner_marks(has_index, quiet));
  }
  // The bits all the objects one object owns under an index (or all those
  // it owns without one) share, made once for its pointers: made for each,
  // they were a third of the some ten instructions of every entry queued.
  static std::uint64_t owner_marks(bool has_index, bool quiet) {
    return (std::uint64_t{has_index} << kHasIndexBit) | (std::uint64_t{quiet} << kQuietBit);
  }
  static QueueEntry of_marked(std::uint32_t index, std::uint16_t tag, bool blob,
                              std::uint64_t marks) {
    return {std::uint64_t{index} | (std::uint64_t{tag} << 32) | (std::uint64_t{blob} << kBlobBit) |
            marks};
  }
  std::uint32_t index() const { return static_cast<std::uint32_t>(word); }
  std::uint16_t tag() const { return static_cast<std::uint16_t>(word >> 32); }
  bool has_index() const { return ((word >> kHasIndexBit) & 1) != 0; }
  bool blob() const { return ((word >> kBlobBit) & 1) != 0; }
  bool has(std::uint64_t mark) const { return (word & mark) != 0; }

  static constexpr int kHasIndexBit = 48;
  static constexpr int kBlobBit = 49;
  static constexpr int kQuietBit = 50;
  static constexpr std::uint64_t kQuiet = std::uint64_t{1} << kQuietBit;
  static constexpr std::uint64_t kQuietRoot = std::uint64_t{1} << 51;
  static constexpr std::uint64_t kPointedAt = std::uint64_t{1} << 52;
};
static_assert(sizeof(QueueEntry) == 8);

// What is known of an archive index below the next expected one: not used
// (yet), referenced by a weak pointer ahead of its object, or the position
// of the object owned under it. One word an index: kept as a state and a
// position apart, every owned pointer met grew two lists.
inline constexpr std::uint64_t kUnusedIndex = kNoPosition;
inline constexpr std::uint64_t kPendingIndex = kNoPosition - 1;

std::string pending_set_text(std::span<const std::uint64_t> known) {
  std::string out = "{";
  bool first = true;
  for (std::size_t i = 0; i < known.size(); ++i) {
    if (known[i] != kPendingIndex) continue;
    out += fmt::format("{}{}", first ? "" : ", ", i);
    first = false;
  }
  return out + "}";
}

// The most objects a record's lists are first sized for. A record of more
// is a large one, and only its lists grow by the rate of its bytes (and give
// spare room back); smaller ones grow by doubling as before. Sized so, every
// record's lists took sizes of their own, and under glibc's allocator a
// run of small commits took four times the page faults (11.5k to 51k) and
// a third longer.
constexpr std::size_t kManyObjects = 256;

// The most objects a record's lists are first sized for in its arena
// (`reserve_objects_in`). Their growth there leaves the room they held
// behind until the record goes (the heap took it back at once), which the
// first guess makes rare. Other lists grow, and give spare room back, on
// the heap.
constexpr std::size_t kArenaObjects = kManyObjects;

// The first guess of a record's objects, by its bytes after the root's tag,
// and whether its lists lie in its arena. In an arena, which goes with the
// record, about one object for every 64 bytes: a large project's graphics
// records take some 90 bytes an object, its element records as many or
// fewer, and guessed at one for every 128, nine records in ten outgrew
// their lists, each of the five moving once. On the heap, where a record
// may be kept long after its decode, one for every 128, as its room is held
// as long as the record (`shed_spare_room` gives back only a large one's).
struct ObjectGuess {
  std::size_t capacity = 0;
  bool in_arena = false;
};

ObjectGuess first_object_guess(std::uint64_t body, bool root_only, bool arena) {
  if (root_only) return {8, arena && 8 < kArenaObjects};
  const auto guess = [body](std::uint64_t bytes_per_object) {
    return static_cast<std::size_t>(
        std::clamp<std::uint64_t>(body / bytes_per_object, 4, kManyObjects));
  };
  if (arena)
    if (const std::size_t capacity = guess(64); capacity < kArenaObjects) return {capacity, true};
  return {guess(128), false};
}

// What the lists of a record first sized as `guess` says take in its arena
// (`reserve_objects_in`; their entries' sizes keep each list aligned for
// the next), with the room its first block keeps for the slots by archive
// index made once the walk ends (`fill_slots`); none for lists on the heap.
std::size_t object_list_bytes(ObjectGuess guess, std::uint32_t root_index) {
  if (!guess.in_arena) return 0;
  return guess.capacity * (sizeof(ObjectEntry) + 2 * sizeof(PositionList) + sizeof(ByteRange)) +
         (std::size_t{root_index} + 1 + guess.capacity) * sizeof(std::uint64_t);
}

// The per-object lists of a record share one capacity, sized together (the
// slots by archive index are made once the walk ends, at their size: see
// `fill_slots`). Only ever grown together (here and in
// `reserve_objects_in`), the lists of objects, children, pointer targets
// and spans have the room the objects' list has, which the record walk
// tests alone.
// The record walk appends to the children, pointer targets and spans
// without a test of their room, on the strength of the objects' list's: a
// list grown apart from the others (a reserve of its own, a list sized by
// what it held) would break that promise, in any build, out of sight.
void check_object_lists_room(const DecodedRecord& rec) {
  const std::size_t room = rec.objects.capacity();
  QUELMAR_CHECK(rec.children.capacity() >= room && rec.pointer_targets.capacity() >= room &&
                    rec.spans.capacity() >= room,
                "a record's per-object lists have the objects' room");
}

void reserve_objects(DecodedRecord& rec, std::size_t capacity) {
  rec.objects.reserve(capacity);
  rec.children.reserve(capacity);
  rec.pointer_targets.reserve(capacity);
  rec.spans.reserve(capacity);
  check_object_lists_room(rec);
}

// The room for a small record's objects once they fill what it has: twice
// as much, as a list appended to grows (`ArenaVector::emplace_back`).
std::size_t doubled_object_capacity(std::size_t capacity) {
  return ArenaVector<ObjectEntry>::doubled_room(capacity, capacity);
}

// The same room in the record's arena, for a record of fewer than
// kArenaObjects objects: what its lists held before stays behind there.
void reserve_objects_in(BlockArena& arena, DecodedRecord& rec, std::size_t capacity) {
  rec.objects.grow_in(arena, capacity);
  rec.children.grow_in(arena, capacity);
  rec.pointer_targets.grow_in(arena, capacity);
  rec.spans.grow_in(arena, capacity);
  check_object_lists_room(rec);
}

// The room for a record's objects once `count` of them, which took
// `consumed` of the `body` bytes, fill what was reserved: the count the
// rest of the bytes would hold at the same rate and an eighth more, at
// least a quarter more than now and at most twice as many (objects without
// fields take no bytes of their own, so the rate may promise any number).
// Doubling left a large record (thousands of small objects) with up to
// twice the room it used, in four lists, and held the old and the new room
// of each at once while it moved.
std::size_t grown_object_capacity(std::size_t count, std::uint64_t consumed, std::uint64_t body) {
  const std::uint64_t least = std::uint64_t{count} + count / 4 + 1;
  const std::uint64_t most = 2 * std::uint64_t{count} + 1;
  if (consumed == 0) return static_cast<std::size_t>(most);
  const double rate = static_cast<double>(body) / static_cast<double>(consumed);
  const double expected =
      std::min(static_cast<double>(count) * rate * 1.125, static_cast<double>(most));
  return static_cast<std::size_t>(std::max(least, static_cast<std::uint64_t>(expected)));
}

// The room for a small record's objects, in its arena, once `count` of
// them, which took `consumed` of the `body` bytes, fill the first guess:
// at least the objects already queued, each of which will be read, and an
// eighth more for those they may own (read breadth-first, most of a
// record's objects are queued well before its lists fill); else what the
// bytes left promise, as for a large record.
std::size_t arena_object_capacity(std::size_t count, std::size_t queued, std::uint64_t consumed,
                                  std::uint64_t body) {
  return std::max(queued + queued / 8 + 1, grown_object_capacity(count, consumed, body));
}

// A record whose objects were fewer than their bytes promised gives the
// spare room back: it is held as long as the record is read.
void shed_spare_room(DecodedRecord& rec) {
  const std::size_t count = rec.objects.size();
  if (rec.objects.capacity() < kManyObjects ||
      rec.objects.capacity() - count <= std::max<std::size_t>(64, count / 4))
    return;
  rec.objects.shrink_to_fit();
  rec.children.shrink_to_fit();
  rec.pointer_targets.shrink_to_fit();
  rec.spans.shrink_to_fit();
}

// The slots of a walked record, from what the walk knew of each index:
// the position its object was queued at, which is where it was decoded,
// if it was. Set as each object was read, they were a test of their room
// and two stores for every object, and their room grew with the other
// lists'; made here, in one pass over the indexes, they take their own
// size. Up to the last index whose object was decoded, as `set_slot`
// grows them, and where the record's other lists lie.
void fill_slots(DecodedRecord& rec, std::span<const std::uint64_t> known, BlockArena* arena) {
  const std::uint64_t decoded = rec.objects.size();
  std::size_t n = known.size();
  while (n != 0 && known[n - 1] >= decoded) --n;
  if (rec.objects.in_arena())
    rec.slots.grow_in(*arena, std::max<std::size_t>(n, 1));
  else
    rec.slots.reserve(n);
  // Indexes not used, or referenced and never owned, are known by values
  // no decoded position reaches.
  rec.slots.append_made(
      n, [known, decoded](std::size_t i) { return known[i] < decoded ? known[i] : kNoPosition; });
}

// The object that owns each object read, asked in the order they are read:
// the objects before it are read and list their children, and as the walk
// queues what each owns in turn, one after the other's, those lists hold
// 1, 2, 3, ... in order. The owner of one is found from the last one's.
class OwnerCursor {
 public:
  // The owner of the object at `position` (kNoPosition for the root), no
  // earlier than the one asked before it. Asked of a position below one
  // asked before, the cursor would have passed its owner and named a later
  // object; the checks say so rather than hand a wrong owner to a reader.
  std::uint64_t owner(const DecodedRecord& so_far, std::uint64_t position) {
    QUELMAR_CHECK(position >= next_, "owners are asked in the order the objects are read");
    next_ = position + 1;
    if (position == 0) return kNoPosition;
    while (so_far.children[at_].empty() || so_far.children[at_].back() < position) {
      ++at_;
      QUELMAR_CHECK(at_ < position, "an object read is owned by one read before it");
    }
    QUELMAR_CHECK(so_far.children[at_].front() <= position,
                  "the owner found lists the object among its children");
    return at_;
  }

 private:
  std::uint64_t at_ = 0;
  std::uint64_t next_ = 0;  // the lowest position that may be asked next
};

// A reader's `ValuedClasses` answers for the classes one record walk meets,
// asked once for each: the answer is the class's alone, and asked for every
// object it was a virtual call and a look-up in the reader's shared facts,
// for the some eighty objects of each of a large project's graphics records,
// which hold twenty classes between them. Direct-mapped by the tag's low
// bits; which slots are filled is one word of bits beside them, so that no
// tag (0 among them) is taken for an empty slot and the slots themselves
// are never cleared: cleared for every record, they were a quarter of the
// record walk's set-up.
class ValuedAnswers {
 public:
  explicit ValuedAnswers(const ValuedClasses* valued) : valued_(valued) {}

  // As `valued(tag)`, kept in the walk's `entry` for the class (when its
  // plans hold one), for the walk numbered `walk` (`begin_valued_walk`):
  // there it is a load and a test beside the entry the walk finds anyway,
  // where the slots here were a dozen more instructions for each object.
  bool valued(std::uint16_t tag, WalkPlans::Entry* entry, std::uint32_t walk) {
    if (entry && entry->valued_walk == walk) [[likely]]
      return entry->valued;
    const bool answer = valued(tag);
    if (entry) {
      entry->valued_walk = walk;
      entry->valued = answer;
    }
    return answer;
  }

  bool valued(std::uint16_t tag) {
    const std::size_t at = tag % kSlots;
    const std::uint64_t bit = std::uint64_t{1} << at;
    if ((filled_ & bit) == 0 || (slots_[at] & kTagBits) != tag) [[unlikely]] {
      slots_[at] = std::uint32_t{tag} | (valued_->valued(tag) ? kValued : 0);
      filled_ |= bit;
    }
    return (slots_[at] & kValued) != 0;
  }

 private:
  // A slot: the tag in the low bits, then the answer.
  static constexpr std::uint32_t kTagBits = 0xFFFF;
  static constexpr std::uint32_t kValued = std::uint32_t{1} << 16;
  static constexpr std::size_t kSlots = 64;
  static_assert(kSlots <= 64, "one bit of `filled_` a slot");
  const ValuedClasses* valued_;
  std::uint64_t filled_ = 0;
  // Read only once filled (see `filled_`).
  std::array<std::uint32_t, kSlots> slots_;
};

// The children, pointer targets and spans of a walked record's objects,
// each made as the object's entry is, are counted by the objects' list
// alone while the walk runs: stored for each of them too, the sizes were
// three stores more for every object. They take that count wherever the
// record is shown to a reader or its lists move, and once the walk ends
// (again as the walk's frame goes, which an exception may end early).
// Where an object is refused, the objects' list gives its entry up, and
// the others leave theirs, empty, past their end.
struct ObjectListsInStep {
  DecodedRecord& rec;

  void end_at(std::size_t n) {
    rec.pointer_targets.end_at(n);
    rec.children.end_at(n);
    rec.spans.end_at(n);
  }
  ~ObjectListsInStep() { end_at(rec.objects.size()); }
};

// `crossed`: a quiet object was owned a second time from outside its
// subtree, and the walk stopped there.
DecodedRecord decode_objects_once(const ClassTable& table, const OverrideLengths& overrides,
                                  std::span<const std::uint8_t> data, std::uint64_t start,
                                  std::uint16_t root_tag, std::uint32_t root_index, bool root_only,
                                  LongByteLists byte_lists, ObjectValues values,
                                  NumberLists number_lists, BlockArena* arena,
                                  bool* storage_outside_arena, const WantedFields* wanted,
                                  const ValuedClasses* valued, const QuietSubtrees* quiet,
                                  bool& crossed) {
  crossed = false;
  DecodedRecord rec;
  rec.root_index = root_index;
  rec.values = wanted && values == ObjectValues::All ? ObjectValues::Some : values;
  rec.end = start;
  if (root_index > kMaxRootIndex) {
    rec.error = DecodeError{start, fmt::format("root index {} too large", root_index)};
    return rec;
  }
  Reader r{table, overrides, data, start};
  r.leave_out_long_byte_lists = byte_lists == LongByteLists::LeftOut;
  r.pack_number_lists = number_lists == NumberLists::Packed;
  r.arena = arena;
  r.wanted = wanted;
  if (wanted && wanted->leaves_out_below()) r.below = wanted;
  r.plan_if_fixed();
  const HeldWalkPlans plans(table, wanted);
  r.take_plans(plans.plans());

  const std::uint64_t body = start <= data.size() ? data.size() - start : 0;
  const ObjectGuess guess = first_object_guess(body, root_only, arena != nullptr);
  if (guess.in_arena)
    reserve_objects_in(*arena, rec, guess.capacity);
  else
    reserve_objects(rec, guess.capacity);

  // Each list's first block in this frame (see `FrameList`). Room for the
  // queue and the indexes of the some hundred objects of a large project's
  // graphics record: sized for sixty-four, the queue of nearly every one of
  // them moved to the heap.
  FrameList<QueueEntry, 256> queue;
  std::size_t head = 0;
  queue.push_back(QueueEntry::of(root_index, root_tag, true, false, false));
  std::uint64_t next = std::uint64_t{root_index} + 1;
  // What is known of indexes 0 .. next-1: for an owned one, the position
  // its object is predicted at.
  FrameList<std::uint64_t, 256> known;
  known.assign(static_cast<std::size_t>(next), kUnusedIndex);
  known[root_index] = 0;
  std::size_t pending = 0;

  FrameList<PointerEntry, 64> pointers;
  // Only then are the queue's entries marked.
  const bool quiet_named = quiet != nullptr;
  OwnerCursor owners;
  bool quiet_roots = false;  // some object begins a quiet subtree
  const bool by_class = values == ObjectValues::RootAndClasses && valued;
  ValuedAnswers valued_answers(valued);  // asked only `by_class`
  WalkPlans* const walk_plans = r.plans;
  // The number its plans' entries keep their answers for this walk by.
  const std::uint32_t valued_walk = by_class && walk_plans ? walk_plans->begin_valued_walk() : 0;
  // Whose values are kept, worked out once: the root's, unless none are
  // kept, and every other object's where all are.
  const bool keep_root = values != ObjectValues::None;
  const bool keep_all = values == ObjectValues::All;
  // The count of objects at which the record's lists are full, and grow
  // before the next object is read (see below): the room they were given,
  // which nothing else changes before they fill it.
  std::uint64_t full_at = rec.objects.capacity();
  bool grow_in_arena = guess.in_arena;
  // Kept here until the walk ends: through the caller's reference, it was
  // read again after every object.
  bool crossed_here = false;
  // The object read last ended the walk (see below).
  bool ends_after = false;
  // The end of the queue's entries the walk reads: all of them, but for a
  // walk of the root and what it owns directly, which stops at the end of
  // those the root put there. Moved only where the queue grows: tested
  // apart from the queue's end, it was a load and a test more for every
  // object.
  std::size_t read_until = queue.size();
  // The first entry the walk reads that an Extensible Storage blob pointer
  // put there, where it stops (none: past any queue). The reading ends
  // before it, as at the end of the entries read: tested as each entry was
  // taken, it was a test for every object of a mark only a few carry.
  std::size_t blob_at = ~std::size_t{0};
  // The lesser of the two, where the loop turns aside to grow the lists
  // or end (see below): one test for every object of both ends.
  std::size_t bound = std::min<std::size_t>(read_until, full_at);
  // The reader's set-up for the objects it reads, changed only where it
  // changes: set again for every object, it was stores and reloads of the
  // reader for each, where most objects hold no pointer and leave all of it
  // as it was. The pointers noted, and of them the owning ones, are taken up
  // and cleared only after an object that noted some; the depth comes back
  // to 0 after every object read (`DepthGuard`); a weak reference below the
  // next index leads to an index already known, which the loop below passes
  // over, so it is not listed, and the next index moves only where a
  // pointer makes it.
  r.pointers = &pointers;
  r.owning_pointers = 0;
  r.weak_refs_kept_from = next;
  r.depth = 0;
  const bool masked = wanted != nullptr;
  ObjectListsInStep in_step{rec};
  while (true) {
    // Lists that are full grow together before the object is read, so that
    // every object is read where it is kept: read aside and moved in once
    // they were full, an object cost a move of its field list, and every
    // object the tests of where it lay and the teardown of the room aside.
    // A small record's lists in its arena grow there once, to the room the
    // objects queued and the bytes left promise. Should they fill again, or
    // lie on the heap, they grow on the heap: a large record's by the rate
    // of the bytes its objects took, a small one's by doubling, as one list
    // would. Grown in the arena again and again, a chain of small objects
    // left several times its room behind there, and a small project's peak
    // heap on eight threads rose.
    //
    // The next object's position is `head`: each object read takes the
    // next. One owned through a blob pointer ends the walk before any
    // growth, as the end of the entries read does (`blob_at`).
    if (head >= bound) [[unlikely]] {
      if (head >= read_until) {
        rec.stopped_at_blob = head == blob_at;
        break;
      }
      const std::size_t count = head;
      in_step.end_at(count);  // the lists move what they hold
      if (grow_in_arena)
        reserve_objects_in(*arena, rec,
                           arena_object_capacity(count, queue.size(), r.pos - start, body));
      else
        reserve_objects(rec, count >= kManyObjects
                                 ? grown_object_capacity(count, r.pos - start, body)
                                 : doubled_object_capacity(rec.objects.capacity()));
      grow_in_arena = false;
      full_at = rec.objects.capacity();
      QUELMAR_CHECK(count < full_at, "room for the next object");
      bound = std::min<std::size_t>(read_until, full_at);
    }
    const QueueEntry entry = queue[head++];
    const std::uint64_t position = rec.objects.size();
    const std::uint64_t object_start = r.pos;
    const bool quiet_object = entry.has(QueueEntry::kQuiet);
    // Found once for the object: its reader's answer for the class may lie
    // beside its plan.
    WalkPlans::Entry* const plan_entry = walk_plans ? walk_plans->find(entry.tag()) : nullptr;
    const bool keep =
        !quiet_object &&
        (position == 0 ? keep_root
                       : keep_all || (by_class &&
                                      valued_answers.valued(entry.tag(), plan_entry, valued_walk)));
    r.keep_values = keep;
    // Its index goes in with it: set once the object was read, it was a
    // reload of the list and a store more for every object. Stored only
    // where there is one: made as an optional from the entry, it was a
    // dozen instructions of masks and moves for every object.
    ObjectEntry& placed = rec.objects.emplace_back_in_room_at(position);
    if (entry.has_index()) [[likely]]
      placed.index = entry.index();
    Object& obj = placed.object;
    // Its lists beside the object's entry, made at once, so that all four
    // hold the objects' count of entries whatever follows; counted by the
    // objects' list alone (see `ObjectListsInStep`). The pointer targets
    // are sized for the owning pointers alone: weak references, which get
    // no entry, are most of the pointers of a solid's edges and loops.
    // Filled where they are kept rather than moved there; not taken up
    // again below, where the lists may move. Empty, and left so, for an
    // object that noted no pointer, as most do: its children's list is too.
    PositionList& targets = rec.pointer_targets.construct_in_room(position);
    PositionList& owned = rec.children.construct_in_room(position);
    ByteRange& span = rec.spans.construct_in_room(position);
    span.start = object_start;
    if (auto read = read_walked_object(r, plan_entry, entry.tag(), obj, keep, masked); !read) {
      rec.objects.pop_back();
      rec.error = std::move(read.error());
      break;
    }
    std::size_t introduced = 0;     // objects this one owns that are new to the queue
    std::uint64_t first_owned = 0;  // the first of them, once there is one
    if (const std::size_t n = pointers.size(); n != 0) {
      // Below a quiet object, or below the object that begins a quiet
      // subtree: what it owns is read without values, and its second
      // pointers do not count as from outside (no reader follows them).
      bool inside = quiet_object;
      // Asked only of an object that owns something: below one that owns
      // nothing there is nothing to leave quiet. (Each owning pointer
      // counted is one noted: asked here, the objects that noted none, most
      // of them, pass none of its tests.)
      // The entry as it was taken: nothing marks it while its object is read.
      if (quiet_named && !quiet_object && r.keep_values && r.owning_pointers != 0 &&
          !entry.has(QueueEntry::kPointedAt)) {
        in_step.end_at(position);  // the record so far, as the reader is shown it
        if (quiet->quiet_below(rec, owners.owner(rec, position), position, obj)) {
          queue[static_cast<std::size_t>(position)].word |= QueueEntry::kQuietRoot;
          inside = true;
          quiet_roots = true;
        }
      }
      // Objects are numbered in queue order: this object, then the queue.
      first_owned = position + 1 + (queue.size() - head);
      r.reserve(targets, r.owning_pointers);
      // Each pointer queues one object and knows one index more at most.
      queue.make_room(n);
      known.make_room(n);
      // The queue's and the known indexes' appends are counted by
      // `introduced` and `next` (the known indexes are those below it), and
      // the lists end past them once the pointers are passed.
      const std::size_t queued_from = queue.size();
      // The targets' count, stored once they are all put: stored for each,
      // the size was a load and a store more for every owning pointer.
      std::size_t aimed = 0;
      bool any_blob = false;  // among the objects queued
      const std::uint64_t indexed_marks = QueueEntry::owner_marks(true, inside);
      const std::uint64_t unindexed_marks = QueueEntry::owner_marks(false, inside);
      for (const PointerEntry e : pointers) {
        const std::uint32_t i = pointer_entry_index(e);
        if (!pointer_entry_owning(e)) {
          if (i == next) {
            known.put_in_room(next, kPendingIndex);
            ++next;
            ++pending;
          } else if (i > next && i != 0xFFFFFFFF) {
            rec.error =
                DecodeError{r.pos, fmt::format("weak ref {} beyond next index {}", i, next)};
            break;
          }
          continue;
        }
        const std::uint16_t tag = pointer_entry_tag(e);
        const bool blob = tag == kBlobPointerTag;
        any_blob = any_blob || blob;
        const std::uint64_t predicted = first_owned + introduced;
        if (i == 0xFFFFFFFF) {
          queue.put_in_room(queued_from + introduced,
                            QueueEntry::of_marked(0, tag, blob, unindexed_marks));
          ++introduced;
          targets.construct_in_room(aimed++, predicted);
        } else if (i == next) {
          queue.put_in_room(queued_from + introduced,
                            QueueEntry::of_marked(i, tag, blob, indexed_marks));
          ++introduced;
          known.put_in_room(next, predicted);
          ++next;
          targets.construct_in_room(aimed++, predicted);
        } else if (i < next && known[i] == kPendingIndex) {
          queue.put_in_room(queued_from + introduced,
                            QueueEntry::of_marked(i, tag, blob, indexed_marks));
          ++introduced;
          known[i] = predicted;
          --pending;
          targets.construct_in_room(aimed++, predicted);
        } else if (i < next && known[i] != kUnusedIndex) {
          targets.construct_in_room(aimed++, known[i]);  // a second pointer: no new object
          if (quiet_named && !inside) {
            // A second pointer from outside: where its object lies in a
            // quiet subtree or begins one, the walk stops.
            QueueEntry& owned_before = queue[static_cast<std::size_t>(known[i])];
            owned_before.word |= QueueEntry::kPointedAt;
            crossed_here =
                owned_before.has(QueueEntry::kQuiet | QueueEntry::kQuietRoot) || crossed_here;
          }
        } else {
          rec.error = DecodeError{
              r.pos, fmt::format("owned index {} out of sequence (expected {})", i, next)};
          break;
        }
      }
      targets.end_at(aimed);
      queue.end_at(queued_from + introduced);
      known.end_at(static_cast<std::size_t>(next));
      // One target at most for each owning pointer counted, which is the
      // room the targets were given and appended into without a test of it:
      // the reader counts every owning entry it notes, where it notes it, and
      // drops the count with the entries. Tested at each append, the room was
      // a load and a test for every owning pointer of every object. A count
      // broken by a bug (no input breaks it) stops the program here, and a
      // debug build at the append past the room.
      QUELMAR_CHECK(targets.size() <= r.owning_pointers, "one target for each owning pointer");
      r.note_reserved(r.owning_pointers);
      pointers.clear();
      r.owning_pointers = 0;
      r.weak_refs_kept_from = next;
      // Only the walk of an object's pointers refuses the record after the
      // object was read, or finds a quiet one owned from outside: told here,
      // the objects without pointers, most of them, test neither. The root
      // that puts nothing in the queue leaves nothing after it to stop at.
      ends_after = rec.error.has_value() || crossed_here;
      if (!root_only || position == 0) {
        if (any_blob) [[unlikely]]
          for (std::size_t q = queued_from; q < queue.size() && q < blob_at; ++q)
            if (queue[q].blob()) blob_at = q;
        read_until = std::min<std::size_t>(queue.size(), blob_at);
        bound = std::min<std::size_t>(read_until, full_at);
      }
    }
    span.end = r.pos;
    // The objects it owns are those it put in the queue, numbered in turn:
    // listed here, beside its other lists, rather than each by itself in
    // its owner's once read, a store into a list written long before for
    // nearly every object. Those never read are taken off below.
    if (introduced != 0) {
      // Where every target is an object of its own, as nearly every
      // object's are, the targets are those very positions: shared in the
      // record's arena rather than made again, a block and a store for
      // every pointer of the some nine million objects with pointers a
      // large project's walks read. Taken apart by nothing: a record
      // decoded in an arena is only read (`ArenaDecodedRecord`), and the
      // targets never decoded are marked (below) before the children that
      // end with them are taken off.
      if (targets.size() == introduced && targets.in_arena()) [[likely]] {
        owned.share_arena_elements(targets);
      } else {
        r.reserve(owned, introduced);
        owned.append_made(introduced, [first_owned](std::size_t k) { return first_owned + k; });
        r.note_reserved(introduced);
      }
    }
    if (ends_after) break;
  }
  in_step.end_at(rec.objects.size());
  // Where the last object decoded ends, which is where the walk stopped:
  // an object refused is taken off with its span unwritten. Stored as each
  // object was read, it was a store for every one.
  if (!rec.spans.empty()) rec.end = rec.spans.back().end;
  crossed = crossed_here;
  if (crossed) return rec;
  fill_slots(rec, known.items(), arena);
  if (quiet_roots) rec.values = ObjectValues::QuietSubtrees;
  shed_spare_room(rec);
  // Pointers whose targets were never decoded lead nowhere, and objects
  // never decoded are no one's children. A target or a child is the
  // position of an object put in the queue: with every one decoded, every
  // one was. A list's children come in turn, so those left out end it.
  if (const std::uint64_t decoded = rec.objects.size(); decoded < queue.size()) {
    for (auto& targets : rec.pointer_targets)
      for (auto& t : targets)
        if (t >= decoded) t = kNoPosition;
    for (auto& owned : rec.children)
      while (!owned.empty() && owned.back() >= decoded) owned.pop_back();
  }
  if (!rec.error && !root_only && !rec.stopped_at_blob && head == queue.size() && pending != 0)
    rec.error =
        DecodeError{r.pos, "referenced but never written: " + pending_set_text(known.items())};
  rec.long_byte_lists_left_out = r.left_out_byte_list;
  if (storage_outside_arena) *storage_outside_arena = r.storage_outside_arena;
  if (rec.stopped_at_blob && rec.end < data.size())
    rec.raw_tail.assign(data.begin() + static_cast<std::ptrdiff_t>(rec.end), data.end());
  return rec;
}

DecodedRecord decode_objects(
    const ClassTable& table, const OverrideLengths& overrides, std::span<const std::uint8_t> data,
    std::uint64_t start, std::uint16_t root_tag, std::uint32_t root_index, bool root_only,
    LongByteLists byte_lists = LongByteLists::Kept, ObjectValues values = ObjectValues::All,
    NumberLists number_lists = NumberLists::Items, BlockArena* arena = nullptr,
    bool* storage_outside_arena = nullptr, const WantedFields* wanted = nullptr,
    const ValuedClasses* valued = nullptr, const QuietSubtrees* quiet = nullptr) {
  bool crossed = false;
  DecodedRecord rec = decode_objects_once(table, overrides, data, start, root_tag, root_index,
                                          root_only, byte_lists, values, number_lists, arena,
                                          storage_outside_arena, wanted, valued, quiet, crossed);
  // A quiet object a reader may reach by another way than through its quiet
  // subtree would read as empty: the record is read again whole.
  if (crossed) {
    rec = DecodedRecord{};
    rec = decode_objects_once(table, overrides, data, start, root_tag, root_index, root_only,
                              byte_lists, values, number_lists, arena, storage_outside_arena,
                              wanted, valued, nullptr, crossed);
  }
  return rec;
}

}  // namespace

DecodedRecord decode_record(const ClassTable& table, const OverrideLengths& overrides,
                            std::span<const std::uint8_t> data, std::uint64_t start,
                            std::uint16_t root_tag, std::uint32_t root_index) {
  return decode_objects(table, overrides, data, start, root_tag, root_index, false);
}

DecodedRecord decode_record_layout(const ClassTable& table, std::span<const std::uint8_t> data,
                                   std::uint64_t start, std::uint16_t root_tag,
                                   std::uint32_t root_index, ObjectValues values) {
  static const OverrideLengths none;
  return decode_objects(table, none, data, start, root_tag, root_index, false, LongByteLists::Kept,
                        values);
}

DecodedRecord decode_record_root(const ClassTable& table, const OverrideLengths& overrides,
                                 std::span<const std::uint8_t> data, std::uint64_t start,
                                 std::uint16_t root_tag, std::uint32_t root_index) {
  return decode_objects(table, overrides, data, start, root_tag, root_index, true);
}

namespace {

DecodedRecord decode_element_record_into(
    const ClassTable& table, const OverrideLengths& overrides,
    std::span<const std::uint8_t> payload, const RecordSpan& span, LongByteLists byte_lists,
    NumberLists number_lists, BlockArena* arena, RecordReach reach = RecordReach::Whole,
    bool* storage_outside_arena = nullptr, const WantedFields* wanted = nullptr,
    const ValuedClasses* valued = nullptr, const QuietSubtrees* quiet = nullptr) {
  const std::uint64_t end = span.clamped_end(payload.size());
  if (span.offset > end || end - span.offset < 2) {
    DecodedRecord rec;
    rec.end = std::min<std::uint64_t>(span.offset, payload.size());
    rec.error = DecodeError{rec.end, "eof reading 2 bytes"};
    return rec;
  }
  const std::uint16_t tag = load_u16le(payload.data() + span.offset);
  return decode_objects(table, overrides, payload.first(static_cast<std::size_t>(end)),
                        span.offset + 2, tag, kElementRootIndex, reach == RecordReach::RootAndOwned,
                        byte_lists, valued ? ObjectValues::RootAndClasses : ObjectValues::All,
                        number_lists, arena, storage_outside_arena, wanted, valued, quiet);
}

// Room for some six fields beyond a quarter more than a record's stored
// bytes in its arena's first block (`first_arena_block`).
constexpr std::uint64_t kFieldsRoomOverStored = 256;

// The first block of a record's arena: its stored size, within bounds. A
// stored field takes from one byte to some eight and 40 decoded, but a
// record of long number lists or strings holds few fields for its bytes:
// sized for the many, its first block stood mostly empty, and on eight
// threads that room was a tenth of a small project's peak heap. Later
// blocks grow with what the arena holds. The record's lists are first
// sized in it too, in room of their own beside that of the fields: taken
// from the fields' room, they pushed the fields of many a record into a
// second block, which stood mostly empty.
//
// The fields' room is a quarter more than the stored bytes, and a few
// fields more: a large project's wall records (3.3 KB stored, some thirty
// objects, the root's fields nearly all there is) took 1.23 bytes of fields
// for each stored byte, and sized at their stored bytes, a quarter of a
// million of them each took a second block as large as the first for the
// last eighth of their fields.
std::size_t first_arena_block(const RecordSpan& span, RecordReach reach) {
  const std::uint64_t body = span.len >= 2 ? span.len - 2 : 0;
  const std::uint64_t stored = std::min<std::uint64_t>(span.len, std::uint64_t{16} << 10);
  const std::uint64_t fields = stored + stored / 4 + kFieldsRoomOverStored;
  return static_cast<std::size_t>(
             std::clamp<std::uint64_t>(fields, 1024, std::uint64_t{16} << 10)) +
         object_list_bytes(first_object_guess(body, reach == RecordReach::RootAndOwned, true),
                           kElementRootIndex);
}

}  // namespace

DecodedRecord decode_element_record(const ClassTable& table, const OverrideLengths& overrides,
                                    std::span<const std::uint8_t> payload, const RecordSpan& span,
                                    LongByteLists byte_lists, NumberLists number_lists,
                                    const WantedFields* wanted) {
  return decode_element_record_into(table, overrides, payload, span, byte_lists, number_lists,
                                    nullptr, RecordReach::Whole, nullptr, wanted);
}

ArenaDecodedRecord::ArenaDecodedRecord(const ClassTable& table, const OverrideLengths& overrides,
                                       std::span<const std::uint8_t> payload,
                                       const RecordSpan& span, LongByteLists byte_lists,
                                       NumberLists number_lists, RecordReach reach,
                                       const WantedFields* wanted, const ValuedClasses* valued,
                                       const QuietSubtrees* quiet)
    : arena_(first_arena_block(span, reach)),
      record_(decode_element_record_into(table, overrides, payload, span, byte_lists, number_lists,
                                         &arena_, reach, &storage_outside_arena_, wanted, valued,
                                         quiet)) {}

ArenaDecodedRecord::~ArenaDecodedRecord() {
  // Nothing in the objects and their lists holds storage of its own: the
  // arena's blocks (and the heap room of a large record's lists) are all
  // there is to free, and a visit of every object and list frees nothing.
  if (storage_outside_arena_) return;
  record_.objects.drop_elements();
  record_.children.drop_elements();
  record_.pointer_targets.drop_elements();
}

namespace {

// An object read alone takes some forty bytes a field for the bytes it was
// stored in: its first block sized by what is left of the data, within the
// bounds a record's arena keeps.
std::size_t first_object_block(std::span<const std::uint8_t> data, std::uint64_t position) {
  const std::uint64_t left = position <= data.size() ? data.size() - position : 0;
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(left, 1024, std::uint64_t{4} << 10));
}

}  // namespace

ArenaDecodedObject::ArenaDecodedObject(const ClassTable& table, const OverrideLengths& overrides,
                                       std::span<const std::uint8_t> data, std::uint64_t& position,
                                       std::uint16_t tag)
    : arena_(first_object_block(data, position)), object_([&] {
        Reader r{table, overrides, data, position};
        r.plan_if_fixed();
        const HeldWalkPlans plans(table, nullptr);
        r.take_plans(plans.plans());
        r.arena = &arena_;
        auto obj = read_object(r, tag);
        if (obj) position = r.pos;
        storage_outside_arena_ = r.storage_outside_arena;
        return obj;
      }()) {}

ArenaDecodedObject::~ArenaDecodedObject() {
  if (!storage_outside_arena_ && object_) object_->fields.forget_arena_elements();
}

std::expected<Object, DecodeError> decode_standalone_object(
    const ClassTable& table, const OverrideLengths& overrides, std::span<const std::uint8_t> data,
    std::uint64_t& position, std::uint16_t tag, std::vector<PointerEntry>* pointers) {
  Reader r{table, overrides, data, position};
  r.plan_if_fixed();
  const HeldWalkPlans plans(table, nullptr);
  r.take_plans(plans.plans());
  FrameList<PointerEntry, 64> read_pointers;
  if (pointers) {
    pointers->clear();
    r.pointers = &read_pointers;
  }
  auto obj = read_object(r, tag);
  if (obj) position = r.pos;
  if (pointers) pointers->assign(read_pointers.begin(), read_pointers.end());
  return obj;
}

std::expected<ArchiveValue, DecodeError> decode_field_value(
    const ClassTable& table, const OverrideLengths& overrides, std::span<const std::uint8_t> data,
    std::uint64_t& position, const FieldDef& field, int depth, BlockArena* arena) {
  Reader r{table, overrides, data, position};
  r.plan_if_fixed();
  r.depth = depth;
  r.arena = arena;
  auto value = read_field_value(r, field, 0, field.class_ref);
  if (value) position = r.pos;
  return value;
}

std::expected<void, DecodeError> skip_field_value(const ClassTable& table,
                                                  const OverrideLengths& overrides,
                                                  std::span<const std::uint8_t> data,
                                                  std::uint64_t& position, const FieldDef& field,
                                                  int depth) {
  Reader r{table, overrides, data, position};
  r.plan_if_fixed();
  r.depth = depth;
  r.keep_values = false;
  auto stepped = step_over_field(r, field);
  if (!stepped) return std::unexpected(std::move(stepped.error()));
  position = r.pos;
  return {};
}

std::string utf16_to_string(std::span<const std::uint8_t> units) {
  std::string out;
  const std::size_t n = units.size() / 2;
  out.reserve(n);
  std::size_t i = 0;
  for (; i < n; ++i) {
    const std::uint16_t u = load_u16le(units.data() + 2 * i);
    if (u >= 0x80) break;
    out.push_back(static_cast<char>(u));
  }
  if (i < n) out += decode_text(units.subspan(2 * i, 2 * (n - i)), TextEncoding::Utf16Le).text;
  return out;
}

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  return out;
}

}  // namespace quelmar
