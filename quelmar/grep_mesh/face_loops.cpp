#include "quelmar/grep_mesh/face_loops.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <compare>
#include <cstddef>
#include <iterator>
#include <limits>
#include <span>
#include <utility>

#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/base/uninit_bytes.hpp"
#include "quelmar/grep_mesh/edge_byte_layout.hpp"
#include "quelmar/grep_mesh/vec3_math.hpp"

namespace quelmar {

namespace {

constexpr double kJoinTolerance = 1e-9;  // feet

using vec::distance;

// The largest squared distance whose root is within the join tolerance:
// a squared distance above it is exactly a distance above the tolerance
// (the root is correctly rounded, so it never decreases), and the loops
// compare every point with the one before it without taking a root.
double join_tolerance_squared() {
  double x = kJoinTolerance * kJoinTolerance;
  while (std::sqrt(x) > kJoinTolerance) x = std::nextafter(x, 0.0);
  while (std::sqrt(std::nextafter(x, 1.0)) <= kJoinTolerance) x = std::nextafter(x, 1.0);
  return x;
}
const double kJoinToleranceSquared = join_tolerance_squared();

double squared_distance(const Vec3& a, const Vec3& b) {
  const Vec3 d = vec::sub(a, b);
  return vec::dot(d, d);
}

// `distance(a, b) > kJoinTolerance`, to the last bit.
bool apart(const Vec3& a, const Vec3& b) { return squared_distance(a, b) > kJoinToleranceSquared; }

// `sqrt(a) > sqrt(b)` of two squared distances, to the last bit: roots are
// taken only where the squares put `a` farther, yet by no more than a part
// in 10^12, as the two roots may then still be equal. Farther than that,
// the root of `a` lies thousands of units of their last place above that of
// a normal `b` (and any root above that of 0): an edge stored from its end,
// half of a wall's, took two roots for a test its squares tell.
bool farther_squared(double a, double b) {
  if (!(a > b)) return false;
  if (b == 0 || (b >= std::numeric_limits<double>::min() && a > b * (1 + 1e-12))) return true;
  return std::sqrt(a) > std::sqrt(b);
}

Vec3 at(const BrepSurface& s, const ParamPoint& p) { return eval_surface_point(s, p[0], p[1]); }

// What reading a list of plain or packed numbers gave.
enum class FlatRead : std::uint8_t { Four, NotFour, Nested };

// The numbers of `list` as `collect_numbers4_into` reads them, as long as
// no item nests deeper than a list of numbers: an edge point is an object
// holding one list of two pairs (packed by the open's decoder, listed by
// a whole record's), and that reader's descent through every level and
// item was a tenth of meshing a wall. An item it passes over is passed
// over here.
FlatRead read_flat_numbers(const av::List& list, std::array<double, 4>& slots) {
  std::size_t count = 0;
  enum class Step : std::uint8_t { Read, Full, Nested };
  const auto add = [&](double value) {
    if (count == 4) return Step::Full;
    slots[count++] = value;
    return Step::Read;
  };
  const auto scalar = [&](const ArchiveValue& item) {
    if (const auto* numbers = item.get_if<av::Numbers>()) {
      // Doubles read in place: `Numbers::number` is a call per number,
      // and the points of a record's edges are most of what it reads.
      if (numbers->kind() == av::Numbers::Kind::F64) {
        const std::uint64_t* bits = numbers->data();
        for (std::size_t i = 0; i < numbers->size(); ++i)
          if (add(std::bit_cast<double>(bits[i])) == Step::Full) return Step::Full;
        return Step::Read;
      }
      for (std::size_t i = 0; i < numbers->size(); ++i)
        if (add(numbers->number(i)) == Step::Full) return Step::Full;
      return Step::Read;
    }
    if (const auto* d = item.get_if<av::F64>()) return add(d->value);
    if (const auto* f = item.get_if<av::F32>()) return add(f->value);
    if (const auto* i = item.get_if<av::Int>()) return add(static_cast<double>(i->value));
    if (item.is<av::List>() || item.is<av::Obj>()) return Step::Nested;
    return Step::Read;
  };
  for (const ArchiveValue& item : list.items) {
    Step step = Step::Read;
    if (const auto* inner = item.get_if<av::List>()) {
      for (const ArchiveValue& x : inner->items)
        if ((step = scalar(x)) != Step::Read) break;
    } else {
      step = scalar(item);
    }
    if (step == Step::Full) return FlatRead::NotFour;
    if (step == Step::Nested) return FlatRead::Nested;
  }
  return count == 4 ? FlatRead::Four : FlatRead::NotFour;
}

// Exactly four numbers: (u, v) on the side-0 face, then on the side-1 face.
std::optional<std::array<double, 4>> good_item(const ArchiveValue& item) {
  std::array<double, 4> slots{};
  const av::List* list = item.get_if<av::List>();
  if (const auto* object = item.get_if<av::Obj>(); object && object->fields.size() == 1)
    list = object->fields[0].value.get_if<av::List>();
  // The shape the open's decoder gives nearly every edge point, two packed
  // pairs of doubles, read without the general walk.
  if (list && list->items.size() == 2) {
    const auto* first = list->items[0].get_if<av::Numbers>();
    const auto* second = list->items[1].get_if<av::Numbers>();
    const auto pair = [](const av::Numbers* n) {
      return n && n->kind() == av::Numbers::Kind::F64 && n->size() == 2;
    };
    if (pair(first) && pair(second))
      return std::array<double, 4>{
          std::bit_cast<double>(first->data()[0]), std::bit_cast<double>(first->data()[1]),
          std::bit_cast<double>(second->data()[0]), std::bit_cast<double>(second->data()[1])};
  }
  if (list) {
    const FlatRead read = read_flat_numbers(*list, slots);
    if (read == FlatRead::Four) return slots;
    if (read == FlatRead::NotFour) return std::nullopt;
  }
  std::size_t count = 0;
  if (!collect_numbers4_into(item, slots, count) || count != 4) return std::nullopt;
  return slots;
}

// The fields an edge is traced by, each the last of its name, found in one
// walk of the edge's fields instead of one for each name.
struct EdgeFields {
  const ArchiveValue* faces = nullptr;
  const ArchiveValue* next = nullptr;
  const ArchiveValue* ends = nullptr;
  const ArchiveValue* interior = nullptr;
};

EdgeFields edge_fields(const Object& edge) {
  const FieldName faces = "m_pFace"_field, next = "m_next"_field;
  const FieldName ends = "m_firstAndLastEdgePnts"_field, interior = "m_interiorEdgePnts"_field;
  EdgeFields out;
  const FieldList& fields = edge.fields;
  for (std::size_t i = fields.size(); i != 0; --i) {
    const ObjectField& field = fields[i - 1];
    if (field.name == faces) {
      if (!out.faces) out.faces = &field.value;
    } else if (field.name == next) {
      if (!out.next) out.next = &field.value;
    } else if (field.name == ends) {
      if (!out.ends) out.ends = &field.value;
    } else if (field.name == interior) {
      if (!out.interior) out.interior = &field.value;
    }
    if (out.faces && out.next && out.ends && out.interior) break;
  }
  return out;
}

// The faces `m_pFace` names on sides 0 and 1: a face named further on has
// no points of its own in the edge, which stores them for two sides only.
void read_faces(const ArchiveValue* faces, EdgeReadings::Reading& out) {
  if (!faces) return;
  if (const auto* ref = faces->get_if<av::Ref>()) {
    out.names_face[0] = true;
    out.face[0] = ref->index;
    return;
  }
  const auto* list = faces->get_if<av::List>();
  if (!list) return;
  for (std::size_t i = 0; i < 2 && i < list->items.size(); ++i)
    if (const auto* ref = list->items[i].get_if<av::Ref>()) {
      out.names_face[i] = true;
      out.face[i] = ref->index;
    }
}

// The side of the edge on which the face lies: the first `Ref` to its index.
std::optional<unsigned> side_of(const EdgeReadings::Reading& reading, std::uint32_t face_index) {
  for (unsigned side = 0; side < 2; ++side)
    if (reading.names_face[side] && reading.face[side] == face_index) return side;
  return std::nullopt;
}

std::optional<unsigned> face_side(const Object& edge, std::uint32_t face_index) {
  EdgeReadings::Reading reading;
  read_faces(last_field_named(edge, "m_pFace"_field), reading);
  return side_of(reading, face_index);
}

// Where `m_next` leads on either side: a single `Ref` on side 0 only.
void read_next(const ArchiveValue* next, EdgeReadings::Reading& out) {
  if (!next) return;
  if (const auto* ref = next->get_if<av::Ref>()) {
    out.next_kind[0] = EdgeReadings::Next::Ref;
    out.next[0] = ref->index;
    return;
  }
  const auto* list = next->get_if<av::List>();
  if (!list) return;
  for (std::size_t i = 0; i < 2 && i < list->items.size(); ++i) {
    const auto* ref = list->items[i].get_if<av::Ref>();
    out.next_kind[i] = ref ? EdgeReadings::Next::Ref : EdgeReadings::Next::NotRef;
    if (ref) out.next[i] = ref->index;
  }
}

// NaN and infinite parameters must not reach the point joining (whose
// distance tests would silently drop them) nor the triangulation.
bool all_finite(std::span<const ParamPoint> points) {
  for (const ParamPoint& p : points)
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return false;
  return true;
}

// Hands `add` the edge's points, four numbers each, start point first;
// false (and nothing handed) for an edge it cannot read.
template <class Add>
bool read_edge_items(const ArchiveValue* ends_value, const ArchiveValue* interior_value, Add add) {
  const auto* ends = ends_value ? ends_value->get_if<av::List>() : nullptr;
  if (!ends || ends->items.empty()) return false;
  std::optional<std::array<double, 4>> start, end;
  for (const ArchiveValue& item : ends->items) {
    const auto good = good_item(item);
    if (!good) continue;
    if (!start) {
      start = good;
    } else if (!end) {
      end = good;
    } else {
      return false;  // a third end point: not an edge we understand
    }
  }
  if (!start || !end) return false;
  const auto* interior = interior_value ? interior_value->get_if<av::List>() : nullptr;
  add(*start);
  if (interior)
    for (const ArchiveValue& item : interior->items)
      if (const auto good = good_item(item)) add(*good);
  add(*end);
  return true;
}

// The faces and the next edges of an edge, which its points are read after.
EdgeReadings::Reading read_edge_links(const EdgeFields& fields) {
  EdgeReadings::Reading reading;
  read_faces(fields.faces, reading);
  read_next(fields.next, reading);
  return reading;
}

ParamPoint on_side(const std::array<double, 4>& n, unsigned side) {
  return ParamPoint{n[2 * side], n[2 * side + 1]};
}

// Writes the `count` points `point(k)` gives to `out`; whether all of them
// are finite, told by one sum: x - x is 0 for a finite x and NaN for any
// other, and NaN stays in a sum. Tested coordinate by coordinate, each
// point of every edge took two tests and their branches.
#if defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "write_edge_points needs IEEE NaN: x - x is NaN for a non-finite x"
#endif
template <class PointAt>
[[gnu::always_inline]] inline bool write_edge_points(std::size_t count, ParamPoint* out,
                                                     PointAt point) {
  double zeros = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const ParamPoint p = point(k);
    zeros += (p[0] - p[0]) + (p[1] - p[1]);
    out[k] = p;
  }
  return zeros == 0;
}

// The bytes of point `k` of an edge of `count` points in its bytes, its
// two end points at `ends`: the start point, the interior points, then the
// end point.
const std::uint8_t* edge_point_bytes(const std::uint8_t* ends, const std::uint8_t* interior,
                                     std::size_t k, std::size_t count) {
  if (k == 0) return ends;
  if (k + 1 == count) return ends + kEdgePointBytes;
  return interior + (k - 1) * kEdgePointBytes;
}

// `write_edge_points` for an edge's points in its bytes, read straight from
// them: built first as the four numbers each point holds, each point was
// stored in pieces and at once read back whole, which waits for the
// stores; on every point of every edge read so, that wait took some tenth
// of the tracing's samples in a profile of a large project. Inline in both
// steps that read them, the fresh edge's and the kept one's: called, it
// cost more than copying the points out for the kept edges had.
[[gnu::always_inline]] inline bool write_edge_byte_points(const std::uint8_t* ends,
                                                          const std::uint8_t* interior,
                                                          std::size_t count, unsigned side,
                                                          ParamPoint* out) {
  const auto on_side_of = [side](const std::uint8_t* point) {
    return ParamPoint{edge_point_number(point, 2 * side), edge_point_number(point, 2 * side + 1)};
  };
  // A straight edge, nearly every edge of a wall, has its two end points
  // alone, side by side: read as a count of points like a curved edge's,
  // each chose between its three places and went round the loop again.
  if (count == 2)
    return write_edge_points(2, out,
                             [&](std::size_t k) { return on_side_of(ends + k * kEdgePointBytes); });
  return write_edge_points(count, out, [&](std::size_t k) {
    return on_side_of(edge_point_bytes(ends, interior, k, count));
  });
}

// Appends the edge's points on side 0 or 1 to `out`, start point first;
// false for an edge it cannot read.
// No reserve for the edge's points: a loop appends edge after edge to one
// vector, and room reserved to the exact size each time made every edge
// move all the points before it (a loop of many edges took minutes).
bool append_edge_points_on_side(const EdgeFields& fields, unsigned side,
                                std::vector<ParamPoint>& out) {
  return read_edge_items(fields.ends, fields.interior, [&](const std::array<double, 4>& item) {
    out.push_back(on_side(item, side));
  });
}

}  // namespace

std::optional<std::vector<ParamPoint>> edge_points_on_side(const Object& edge, unsigned side) {
  std::vector<ParamPoint> points;
  if (!append_edge_points_on_side(edge_fields(edge), side, points)) return std::nullopt;
  return points;
}

void EdgeReadings::begin_keep() {
  // The room of edges given up is used again once none waits.
  if (count_ == 0) items_used_ = 0;
  pending_ = 0;
}

void EdgeReadings::keep_item(const Item& item) {
  if (items_used_ + pending_ < kItems) items_[items_used_ + pending_] = item;
  ++pending_;
}

std::span<const EdgeReadings::Item> EdgeReadings::points_of(const Reading& reading) const {
  return std::span<const Item>(items_).subspan(reading.first_item, reading.item_count);
}

namespace {

// The edges' points one after another, each lifted onto the surface
// once: joining the edges and dropping repeated points compare the same
// surface points, and evaluating them at every comparison cost most of the
// tracing of a curved face.
// A run is held as the positions of its two ends in the order it is
// joined, in the scratch's points, and turned by swapping them: held as
// its stored bounds and a flag, every look at an end of it chose between
// the two, and the joins look at their ends the most.
struct LoopRun {
  std::size_t front = 0, back = 0;  // never equal: a run has two points at least
  void turn() { std::swap(front, back); }
  std::size_t count() const { return (front < back ? back - front : front - back) + 1; }
  // The position of its point `k` from its front.
  std::size_t at(std::size_t k) const { return front < back ? front + k : front - k; }
};
// A loop's room, grown without writing zeros first: every item is written
// before it is read, and zeroing each room as it grew was some two fifths
// of growing it (a walk that keeps no buffers between bodies grows them
// for each).
template <class T>
using LoopRoom = std::vector<T, DefaultInitAllocator<T>>;
// The points, their runs, their surface points and the polygon's points
// kept with theirs are written through pointers into room whose size is
// all of it, and a loop counts what it used: appended one by one, each
// item read the list's end and room again from the thread's scratch, and
// the appends were most of reading a wall's edge.
struct LoopScratch {
  LoopRoom<ParamPoint> points;
  LoopRoom<LoopRun> runs;
  LoopRoom<Vec3> lifted;
  // The joined polygon's points and their surface points, side by side
  // as they are kept: kept as their positions in `points`, each was
  // gathered from there into the loop one by one, twice a point.
  LoopRoom<ParamPoint> kept;
  LoopRoom<Vec3> kept_lifted;
};

// Grows `room` to at least `needed` items, doubling: apart, as most loops
// fit in the room of those before them.
template <class T>
[[gnu::noinline]] void grow_room(LoopRoom<T>& room, std::size_t needed) {
  room.resize(std::max({needed, 2 * room.size(), std::size_t{16}}));
}

// The next `count` items of `room` after the `used` ones, now used too.
template <class T>
T* take_room(LoopRoom<T>& room, std::size_t& used, std::size_t count) {
  if (room.size() - used < count) grow_room(room, used + count);
  T* at = room.data() + used;
  used += count;
  return at;
}

// A room being written by one loop, its start and size held here and
// taken again only when it grows: read through the thread's scratch on
// every edge, they were loaded again at each step, as the points written
// between could be them for all the compiler knows.
template <class T>
class RoomCursor {
 public:
  explicit RoomCursor(LoopRoom<T>& room) : room_(room), data_(room.data()), size_(room.size()) {}
  // The next `count` items after those used, now used too.
  T* take(std::size_t count) {
    if (size_ - used_ < count) grow(used_ + count);
    T* at = data_ + used_;
    used_ += count;
    return at;
  }
  T* data() const { return data_; }
  std::size_t used() const { return used_; }

 private:
  void grow(std::size_t needed) {
    grow_room(room_, needed);
    data_ = room_.data();
    size_ = room_.size();
  }
  LoopRoom<T>& room_;
  T* data_;
  std::size_t size_;
  std::size_t used_ = 0;
};

// When a loop is done, its room stays written for the next loop to write
// over; a loop far larger than real ones (a hostile record's) gives its
// room back instead of keeping it.
struct ScratchRelease {
  LoopScratch& scratch;
  ~ScratchRelease() {
    constexpr std::size_t kKeptPoints = 1 << 14;
    if (scratch.points.capacity() > kKeptPoints) scratch = LoopScratch{};
  }
};

// Kept by the thread from loop to loop: a face's loops, and the faces of
// a record, each allocated these again.
LoopScratch& thread_loop_scratch() {
  thread_local LoopScratch scratch;
  return scratch;
}

}  // namespace

void release_thread_loop_buffers(std::size_t kept_points) {
  LoopScratch& scratch = thread_loop_scratch();
  if (scratch.points.capacity() > kept_points || scratch.lifted.capacity() > kept_points ||
      scratch.kept.capacity() > kept_points || scratch.kept_lifted.capacity() > kept_points ||
      scratch.runs.capacity() > kept_points)
    scratch = LoopScratch{};
}

namespace {

// Watches a walk along links it follows the same way each time it meets
// them (Brent's marks, at steps 1, 2, 4, 8 and so on): such a walk comes
// back to a place it passed only when it goes round for ever, and is seen
// to within a few times the places it passed. A hostile record whose loop
// led round and round a few of its edges, or a chain of loops back to
// itself, took the walk's long limits each: every face of a record ran to
// them, and the record took seconds though the budget bounded its work.
template <class Place>
class RoundWatch {
 public:
  explicit RoundWatch(Place start) : marked_(start) {}
  // Notes the walk's next place: true once it is seen to go round.
  bool goes_round(Place place) {
    if (place == marked_) return true;
    if (++since_mark_ == mark_every_) {
      marked_ = place;
      mark_every_ *= 2;
      since_mark_ = 0;
    }
    return false;
  }

 private:
  Place marked_;
  std::uint64_t since_mark_ = 0, mark_every_ = 1;
};

// The index the loop object's first edge reference holds, as the loops
// read it of its values.
std::optional<std::uint32_t> first_edge_of(const Object& loop_object) {
  const ArchiveValue* first_value = last_field_named(loop_object, "m_next"_field);
  const auto* first_ref = first_value ? first_value->get_if<av::Ref>() : nullptr;
  if (!first_ref) return std::nullopt;
  return first_ref->index;
}

// The edge under archive index `index` read from its bytes, where the
// record holds it without any values and `edges` has a layout its bytes
// hold; false else, for the edge to be read as values. `read_tag` is the
// class of the last edge of the loop read so (-1 before the first): a
// loop's edges are mostly of one class, and searching the layout's classes
// for it again was a tenth of reading an edge.
bool edge_from_bytes(const DecodedRecord& record, std::uint32_t index, const EdgeBytes& edges,
                     std::int32_t& read_tag, EdgeBytesRead& out) {
  if (!edges.layout || !edges.bytes) return false;
  // Looked up in place (kNoPosition is past every object): the record's own
  // lookup is a call on every step of every loop.
  const std::uint64_t position = index < record.slots.size() ? record.slots[index] : kNoPosition;
  if (position >= record.objects.size() || position >= record.spans.size()) return false;
  const Object& edge = record.objects[position].object;
  if (!edge.fields.empty()) return false;
  if (edge.tag != read_tag) {
    if (!edges.layout->reads(edge.tag)) return false;
    read_tag = edge.tag;
  }
  const std::span<const std::uint8_t> stored = stored_bytes_of(record, position, *edges.bytes);
  return !stored.empty() && read_edge_bytes(*edges.layout, stored, out);
}

// The joined polygon's points as they are kept, each beside its surface
// point, from a loop's points and their surface points: the point kept
// before is read for each join there, and the kept ones are taken from
// there whole.
struct KeptPolygon {
  ParamPoint* kept;
  Vec3* kept_lifted;
  const ParamPoint* points;
  const Vec3* lifted;
  std::size_t count = 0;

  // Inline, as the join of every edge of every loop: called, each join
  // passed all of this through memory.
  [[gnu::always_inline]] void add(std::size_t at) {
    kept[count] = points[at];
    kept_lifted[count] = lifted[at];
    ++count;
  }
  // Adds the point at `at` unless it lies within the join tolerance of the
  // point kept last.
  [[gnu::always_inline]] void join(std::size_t at) {
    if (apart(lifted[at], kept_lifted[count - 1])) add(at);
  }
};

// Writes `from` to `to` when it goes, however the scope it is in ends.
struct WrittenBack {
  std::uint64_t& to;
  const std::uint64_t& from;
  ~WrittenBack() { to = from; }
};

// `budget` is the caller's remaining work (edge steps plus edge points
// read), shared by every loop and face of one record: loop chains, faces
// and edges that the record lists more than once could otherwise multiply
// each other's limits.
// `first_edge` is the archive index the loop's first edge is referred to
// by, none where the loop has no such reference (`first_edge_of`).
// `cleaned` is emptied first and holds the loop's polygon on success;
// `cleaned_lifted`, where given, gets the surface point of each of its
// points appended.
// `edges.bytes` is where the edges are read again.
std::expected<void, std::string> trace_loop_within(
    const DecodedRecord& record, std::uint64_t loop_position,
    std::optional<std::uint32_t> first_edge_ref, std::uint32_t face_index,
    const BrepSurface& surface, std::uint64_t& budget, const EdgeBytes& edges,
    EdgeReadings* readings, FaceLoop& cleaned, std::vector<Vec3>* cleaned_lifted = nullptr) {
  cleaned.clear();
  const ObjectEntry& loop = record.objects[loop_position];
  if (!loop.index) return std::unexpected(std::string("unindexed loop"));
  if (!first_edge_ref) return std::unexpected(std::string("loop without edge"));
  const std::uint32_t first_edge = *first_edge_ref;
  const std::uint32_t loop_index = *loop.index;

  LoopScratch& scratch = thread_loop_scratch();
  const ScratchRelease release{scratch};
  RoomCursor<ParamPoint> point_room(scratch.points);
  RoomCursor<LoopRun> runs(scratch.runs);
  std::uint32_t current = first_edge;
  // The first edge is never met again: the loop ends there.
  RoundWatch<std::uint32_t> watch(first_edge);
  // An edge's reading and its bytes' fields, made once and written whole by
  // the step that reads them (an edge's bytes, read, give every field of
  // the layout): set up anew for every step, they were a tenth of it.
  EdgeReadings::Reading read;
  EdgeBytesRead in_bytes;
  std::int32_t read_tag = -1;
  // The budget counted down here and handed back however the trace ends:
  // counted through the caller's reference, each step loaded and stored
  // it again, as the points written between could be it for all the
  // compiler knows.
  std::uint64_t left = budget;
  const WrittenBack budget_back{budget, left};
  for (std::uint64_t steps = 1;; ++steps) {
    if (steps > kMaxEdgesPerLoop) return std::unexpected(std::string("edge cycle"));
    const std::size_t begin = point_room.used();
    const EdgeReadings::Reading* reading = readings ? readings->take(current) : nullptr;
    std::optional<unsigned> side;
    // Whether the edge's points are finite, where they are written below;
    // an edge read from its values is tested once they are all appended.
    bool finite = true;
    if (reading) {
      side = side_of(*reading, face_index);
      if (!side) return std::unexpected(std::string("edge not on face"));
      if (reading->ends) {
        const std::size_t count = reading->item_count;
        finite = write_edge_byte_points(reading->ends, reading->interior, count, *side,
                                        point_room.take(count));
      } else {
        const std::span<const EdgeReadings::Item> items = readings->points_of(*reading);
        finite =
            write_edge_points(items.size(), point_room.take(items.size()),
                              [&, on = *side](std::size_t k) { return on_side(items[k], on); });
      }
    } else if (edge_from_bytes(record, current, edges, read_tag, in_bytes)) {
      // As the values of these bytes read: both sides name a face and lead
      // to a next edge by reference, and both end points are there.
      read.names_face = {true, true};
      read.face = in_bytes.faces;
      read.next_kind = {EdgeReadings::Next::Ref, EdgeReadings::Next::Ref};
      read.next = in_bytes.next;
      reading = &read;
      // Both sides name a face: the first that is this one, as `side_of`
      // finds it, without its test of each side's name.
      if (read.face[0] == face_index) {
        side = 0;
      } else if (read.face[1] == face_index) {
        side = 1;
      } else {
        return std::unexpected(std::string("edge not on face"));
      }
      // The start point, the interior points, then the end point; the
      // interior points' count is bounded by the edge's own bytes.
      const std::size_t count = 2 + static_cast<std::size_t>(in_bytes.interior_count);
      finite = write_edge_byte_points(in_bytes.start.data(), in_bytes.interior.data(), count, *side,
                                      point_room.take(count));
      if (readings) readings->keep_bytes(current, read, in_bytes);
    } else {
      // Held for this step alone when the record left its values out.
      std::optional<ArenaDecodedObject> read_again;
      const Object* edge = object_of_index_with_values(record, current, edges.bytes, read_again);
      if (!edge) return std::unexpected(std::string("dangling edge"));
      EdgeFields fields = edge_fields(*edge);
      read = read_edge_links(fields);
      reading = &read;
      side = side_of(read, face_index);
      if (!side && edges.bytes) {
        // The graphics pass decodes a loop without its face
        // (`graphics_fields_left_out_of`), and the link of a damaged edge
        // may lead to a loop: read whole, the object names the face the
        // record's whole decode sees, and is refused as there. Only on the
        // way to a refusal, since a real edge keeps its faces.
        const Object* whole =
            object_read_again(record, *record.slot_position(current), *edges.bytes, read_again);
        if (!whole) return std::unexpected(std::string("edge not on face"));
        edge = whole;
        fields = edge_fields(*edge);
        read = read_edge_links(fields);
        side = side_of(read, face_index);
      }
      if (!side) return std::unexpected(std::string("edge not on face"));
      if (readings) readings->begin_keep();
      const bool readable =
          read_edge_items(fields.ends, fields.interior, [&](const std::array<double, 4>& item) {
            *point_room.take(1) = on_side(item, *side);
            if (readings) readings->keep_item(item);
          });
      if (!readable) return std::unexpected(std::string("edge without endpoints"));
      if (readings) readings->end_keep(current, read);
      finite = all_finite(
          std::span<const ParamPoint>(point_room.data() + begin, point_room.used() - begin));
    }
    const std::size_t edge_end = point_room.used();
    if (!finite) return std::unexpected(std::string(kNonFiniteLoopText));
    const std::uint64_t cost = 1 + (edge_end - begin);
    if (cost > left) return std::unexpected(std::string(kWorkLimitText));
    left -= cost;
    // At least two points: an edge's start and end.
    *runs.take(1) = {begin, edge_end - 1};
    const EdgeReadings::Next next_kind = reading->next_kind[*side];
    if (next_kind == EdgeReadings::Next::Missing)
      return std::unexpected(std::string("edge without next"));
    if (next_kind == EdgeReadings::Next::NotRef) break;
    const std::uint32_t next = reading->next[*side];
    if (next == first_edge || next == loop_index || next == 0) break;
    current = next;
    if (watch.goes_round(current)) return std::unexpected(std::string("edge cycle"));
  }
  // Taken once the points are all written: writing them may move their room.
  const ParamPoint* points = point_room.data();
  const std::size_t used = point_room.used();
  std::size_t lifted_used = 0;
  Vec3* lifted_room = take_room(scratch.lifted, lifted_used, used);
  if (const auto* plane = std::get_if<surface::Plane>(&surface))
    plane_points_to(*plane, points, used, lifted_room);
  else
    surface_points_to(surface, std::span<const ParamPoint>(points, used), lifted_room);
  const Vec3* lifted = lifted_room;

  // Join the edges head to tail, whichever way each was stored. An edge
  // mostly meets the one before it at the very surface point, both lifting
  // the same parameters there: at no distance, that end is the nearer one
  // without the other end's distance taken.
  // Held apart from the scratch's list: the positions written below could
  // be its own for all the compiler knows, and it read the list's ends
  // again for every run.
  const std::span<LoopRun> loop_runs(runs.data(), runs.used());
  // The squared distances of the second run's front and back from the
  // first run's back as it is joined, which telling the first run's way
  // took: the second run's way is told by these same two (x - y and
  // y - x square alike). The back's is taken only where the front's is
  // not 0, as the second run's way needs it only there.
  double second_front = 0, second_back = 0;
  if (loop_runs.size() >= 2) {
    const LoopRun& a = loop_runs[0];
    const LoopRun& b = loop_runs[1];
    const Vec3& b0 = lifted[b.front];
    const Vec3& b1 = lifted[b.back];
    // Compared as squares: the nearer of two distances is the root of the
    // nearer square (a root never decreases), and `farther_squared` takes
    // roots only where the squares put the end farther. Four roots a loop
    // were taken for a test that nearly always holds without them.
    const Vec3& end = lifted[a.back];
    const double end_b0 = squared_distance(end, b0);
    const double end_b1 = end_b0 == 0 ? 0 : squared_distance(end, b1);
    second_front = end_b0;
    second_back = end_b1;
    if (end_b1 != 0) {
      const Vec3& start = lifted[a.front];
      const double start_b0 = squared_distance(start, b0);
      const double start_b1 = squared_distance(start, b1);
      if (farther_squared(std::min(end_b0, end_b1), std::min(start_b0, start_b1))) {
        loop_runs[0].turn();
        second_front = start_b0;
        second_back = start_b1;
      }
    }
  }
  // The joined polygon's points with their surface points, the first run
  // whole and every later one without its first point: at most every point.
  // Each later run is turned and joined in one pass: its way depends on
  // the one before alone, and a second pass over the runs read each again.
  std::size_t kept_used = 0, kept_lifted_used = 0;
  KeptPolygon polygon{take_room(scratch.kept, kept_used, used),
                      take_room(scratch.kept_lifted, kept_lifted_used, used), points, lifted};
  const LoopRun& first = loop_runs[0];
  polygon.add(first.front);
  for (std::size_t k = 1, first_count = first.count(); k < first_count; ++k)
    polygon.join(first.at(k));
  for (std::size_t i = 1; i < loop_runs.size(); ++i) {
    LoopRun& run = loop_runs[i];
    const Vec3& e = lifted[loop_runs[i - 1].back];
    const double from_front = i == 1 ? second_front : squared_distance(lifted[run.front], e);
    // At no distance the front is never farther than the back.
    if (from_front != 0 &&
        farther_squared(from_front, i == 1 ? second_back : squared_distance(lifted[run.back], e)))
      run.turn();
    // A straight edge's run past its first point is its back alone.
    const std::size_t run_count = run.count();
    if (run_count == 2) {
      polygon.join(run.back);
      continue;
    }
    for (std::size_t k = 1; k < run_count; ++k) polygon.join(run.at(k));
  }
  std::size_t count = polygon.count;
  const ParamPoint* const kept = polygon.kept;
  const Vec3* const kept_lifted = polygon.kept_lifted;
  while (count > 1 && !apart(kept_lifted[count - 1], kept_lifted[0])) --count;
  // The polygon and its surface points taken in one step each: resized to
  // take them, each list was cleared by a call of its own and at once
  // written over, on every loop.
  cleaned.assign(kept, kept + count);
  if (cleaned_lifted)
    cleaned_lifted->insert(cleaned_lifted->end(), kept_lifted, kept_lifted + count);
  return {};
}

}  // namespace

std::expected<FaceLoop, std::string> trace_face_loop(const DecodedRecord& record,
                                                     std::uint64_t loop_position,
                                                     std::uint32_t face_index,
                                                     const BrepSurface& surface) {
  std::uint64_t budget = kGraphicsWorkPerRecord;
  FaceLoop loop;
  auto traced =
      trace_loop_within(record, loop_position, first_edge_of(record.objects[loop_position].object),
                        face_index, surface, budget, {}, nullptr, loop);
  if (!traced) return std::unexpected(std::move(traced.error()));
  return loop;
}

void FaceLoopRoom::give_back(std::vector<FaceLoop>& loops, std::size_t from) {
  if (from >= loops.size()) return;
  for (std::size_t i = from; i < loops.size(); ++i) {
    loops[i].clear();
    spare.push_back(std::move(loops[i]));
  }
  loops.resize(from);
}

FaceLoop FaceLoopRoom::take() {
  if (spare.empty()) return {};
  FaceLoop loop = std::move(spare.back());
  spare.pop_back();
  return loop;
}

std::vector<FaceLoop> loops_from_edge_list(const DecodedRecord& record,
                                           std::span<const std::uint64_t> edges,
                                           std::uint32_t face_index, const BrepSurface& surface,
                                           bool* non_finite, const RecordBytes* bytes) {
  struct Piece {
    std::vector<ParamPoint> points;
    Vec3 start, end;
  };
  std::vector<Piece> pool;
  double largest = 0;
  for (const std::uint64_t e : edges) {
    std::optional<ArenaDecodedObject> read_again;
    const Object* read = object_with_values(record, e, bytes, read_again);
    if (!read) continue;
    const Object& edge = *read;
    const auto side = face_side(edge, face_index);
    if (!side) continue;
    auto points = edge_points_on_side(edge, *side);
    if (!points) continue;
    if (!all_finite(*points)) {
      if (non_finite) *non_finite = true;
      continue;
    }
    for (const ParamPoint& p : *points) {
      const Vec3 q = at(surface, p);
      for (const double c : q) largest = std::max(largest, std::abs(c));
    }
    Piece piece{std::move(*points), {}, {}};
    piece.start = at(surface, piece.points.front());
    piece.end = at(surface, piece.points.back());
    pool.push_back(std::move(piece));
  }
  const double d = std::max(1.0, largest) * 1e-7;

  std::vector<bool> taken(pool.size(), false);
  std::vector<FaceLoop> loops;
  for (std::size_t i = 0; i < pool.size(); ++i) {
    if (taken[i]) continue;
    taken[i] = true;
    FaceLoop chain = pool[i].points;
    Vec3 chain_start = pool[i].start, chain_end = pool[i].end;
    for (;;) {
      if (chain.size() > 2 && distance(chain_start, chain_end) <= d) break;
      std::size_t found = pool.size();
      bool reversed = false;
      for (std::size_t k = 0; k < pool.size() && found == pool.size(); ++k)
        if (!taken[k] && distance(pool[k].start, chain_end) <= d) found = k;
      for (std::size_t k = 0; k < pool.size() && found == pool.size(); ++k)
        if (!taken[k] && distance(pool[k].end, chain_end) <= d) {
          found = k;
          reversed = true;
        }
      if (found == pool.size()) break;
      taken[found] = true;
      std::vector<ParamPoint> next = pool[found].points;
      if (reversed) std::reverse(next.begin(), next.end());
      chain.insert(chain.end(), next.begin() + 1, next.end());
      chain_end = reversed ? pool[found].start : pool[found].end;
    }
    FaceLoop cleaned;
    Vec3 last{};
    for (const ParamPoint& p : chain) {
      const Vec3 q = at(surface, p);
      if (cleaned.empty() || distance(q, last) > d) {
        cleaned.push_back(p);
        last = q;
      }
    }
    while (cleaned.size() >= 2 &&
           distance(at(surface, cleaned.back()), at(surface, cleaned.front())) <= d)
      cleaned.pop_back();
    if (cleaned.size() >= 3) loops.push_back(std::move(cleaned));
  }
  return loops;
}

namespace {

// What every loop object of one face is traced with.
struct LoopTrace {
  const DecodedRecord& record;
  std::uint32_t face_index;
  const BrepSurface& surface;
  std::uint64_t& work_budget;
  const EdgeBytes& edge_bytes;
  EdgeReadings* readings;
  FaceLoops& out;
  FaceLoopRoom& room;
  // Whether the face's loops are traced onto a plane: only a plane's face
  // of a single loop draws the surface points the tracing lifted.
  bool on_plane;
  // The loops of `out.loops` kept so far; those after them are the room
  // the face before left there, traced over in turn.
  std::size_t& kept;
};

// The loop at `position`, its first edge referred to by `first_edge`,
// traced into the face's loops. Inline in the chain of loops, which reads
// each loop object's links first, whichever way, and traces it in one
// place: called, every loop set up a frame of its own and passed its trace
// and its result through memory once more, some forty instructions a loop
// (a tenth of what a straight edge costs), and traced in each way a loop
// object is read, the trace's setup was compiled three times over.
[[gnu::always_inline]] inline std::expected<void, std::string> trace_loop_links(
    const LoopTrace& t, std::uint64_t position, std::optional<std::uint32_t> first_edge) {
  // Traced into the loop after those kept, which a loop not kept leaves for
  // the next: given back to the room and taken out again, each face's loop
  // moved its room twice.
  std::vector<FaceLoop>& loops = t.out.loops;
  if (t.kept == loops.size()) loops.push_back(t.room.take());
  FaceLoop& polygon = loops[t.kept];
  // The first loop kept of a plane's face hands its surface points on, and
  // a second one kept lets go of them: curved faces and faces with holes
  // lift the points they triangulate anew, and copying every traced point
  // for them was work none read.
  std::vector<Vec3>& lifted = t.out.surface_points;
  const bool lifts = t.on_plane && t.kept == 0;
  auto traced =
      trace_loop_within(t.record, position, first_edge, t.face_index, t.surface, t.work_budget,
                        t.edge_bytes, t.readings, polygon, lifts ? &lifted : nullptr);
  if (traced && polygon.size() >= 3) {
    if (++t.kept == 2) lifted.clear();
  } else if (lifts) {
    lifted.clear();
  }
  if (!traced) return std::unexpected(std::move(traced.error()));
  return {};
}

// What the trace reads of a loop object: its first edge's reference and
// the loop object after it.
struct LoopLinks {
  std::optional<std::uint32_t> first_edge;
  std::optional<std::uint64_t> next;
};

// The links of the loop object at `position`, with its values.
LoopLinks links_of(const DecodedRecord& record, std::uint64_t position, const Object& loop_object) {
  return {first_edge_of(loop_object),
          first_pointer_target_of(record, position, loop_object, "m_nextLoop"_field)};
}

// The same for a loop object the record left its values out of, read again
// and held for this loop alone: apart, because the room it is read into was
// set up for every loop of a walk that reads none again.
[[gnu::noinline]] std::expected<LoopLinks, std::string> links_read_again(
    const DecodedRecord& record, std::uint64_t position, const RecordBytes* bytes) {
  std::optional<ArenaDecodedObject> read_again;
  const Object* loop_object = object_with_values(record, position, bytes, read_again);
  if (!loop_object) return std::unexpected(std::string("unreadable loop"));
  return links_of(record, position, *loop_object);
}

// The same for a loop object the record holds without any field, read
// from `bytes` where they hold the layout's fields, and read again whole
// where they do not.
std::expected<LoopLinks, std::string> links_of_bytes(const DecodedRecord& record,
                                                     std::uint64_t position,
                                                     const LoopByteLayout& layout,
                                                     const RecordBytes& bytes) {
  const std::span<const std::uint8_t> stored = stored_bytes_of(record, position, bytes);
  const std::optional<LoopBytesRead> read =
      stored.empty() ? std::nullopt : read_loop_bytes(layout, stored);
  std::optional<std::uint64_t> next_loop;
  if (!read || !owned_target_of_index(record, read->next_loop, next_loop))
    return links_read_again(record, position, &bytes);
  return LoopLinks{read->first_edge, next_loop};
}

// The chain of loop objects from `first_loop` traced into the face's loops.
std::expected<void, std::string> trace_loop_chain(const LoopTrace& t,
                                                  std::optional<std::uint64_t> first_loop,
                                                  const RecordBytes* bytes) {
  const DecodedRecord& record = t.record;
  const EdgeBytes& edge_bytes = t.edge_bytes;
  std::optional<std::uint64_t> loop = first_loop;
  std::optional<RoundWatch<std::uint64_t>> watch;
  if (loop) watch.emplace(*loop);
  while (loop) {
    if (++t.out.loop_objects > kMaxLoopsPerFace)
      return std::unexpected(std::string("loop chain too long"));
    const std::uint64_t position = *loop;
    const Object* kept =
        position < record.objects.size() ? &record.objects[position].object : nullptr;
    // A loop decoded without any field (`GrepClasses::is_bare`) is read
    // from the record's bytes.
    const bool in_bytes = kept && kept->fields.empty() && edge_bytes.bytes &&
                          edge_bytes.loop_layout && edge_bytes.loop_layout->reads(kept->tag);
    const bool kept_whole = kept && (!bytes || !kept->fields.empty());
    const std::expected<LoopLinks, std::string> links =
        in_bytes     ? links_of_bytes(record, position, *edge_bytes.loop_layout, *edge_bytes.bytes)
        : kept_whole ? links_of(record, position, *kept)
                     : links_read_again(record, position, bytes);
    if (!links) return std::unexpected(links.error());
    // Traced in this one place, whichever way its links were read.
    auto traced = trace_loop_links(t, position, links->first_edge);
    if (!traced) return traced;
    loop = links->next;
    if (loop && watch->goes_round(*loop))
      return std::unexpected(std::string("loop chain too long"));
  }
  return {};
}

}  // namespace

std::expected<FaceLoops, std::string> collect_face_loops(
    const DecodedRecord& record, std::uint64_t face_position, std::uint32_t face_index,
    const BrepSurface& surface, std::uint64_t node_position, BrepEdgeList& edge_list,
    std::uint64_t& work_budget) {
  return collect_face_loops(record, face_position, record.objects[face_position].object, face_index,
                            surface, node_position, edge_list, work_budget, nullptr);
}

std::expected<FaceLoops, std::string> collect_face_loops(
    const DecodedRecord& record, std::uint64_t face_position, const Object& face,
    std::uint32_t face_index, const BrepSurface& surface, std::uint64_t node_position,
    BrepEdgeList& edge_list, std::uint64_t& work_budget, const RecordBytes* bytes) {
  FaceLoops out;
  FaceLoopRoom room;
  auto collected = collect_face_loops_into(
      record, first_pointer_target_of(record, face_position, face, "m_pFirstLoop"_field),
      face_index, surface, node_position, edge_list, work_budget, bytes, out, room);
  if (!collected) return std::unexpected(std::move(collected.error()));
  return out;
}

std::expected<void, std::string> collect_face_loops_into(
    const DecodedRecord& record, std::optional<std::uint64_t> first_loop, std::uint32_t face_index,
    const BrepSurface& surface, std::uint64_t node_position, BrepEdgeList& edge_list,
    std::uint64_t& work_budget, const RecordBytes* bytes, FaceLoops& out, FaceLoopRoom& room,
    EdgeReadings* readings, EdgeBytes edge_bytes) {
  if (bytes) edge_bytes.bytes = bytes;
  out.surface_points.clear();
  out.loop_objects = 0;
  std::size_t kept = 0;
  const LoopTrace trace{record,      face_index, surface,
                        work_budget, edge_bytes, readings,
                        out,         room,       surface_is_plane(surface),
                        kept};
  auto chained = trace_loop_chain(trace, first_loop, bytes);
  room.give_back(out.loops, kept);
  if (!chained) return chained;
  if (out.loop_objects == 0) {
    if (!edge_list.edges)
      edge_list.edges = pointer_targets_named(record, node_position, "m_pEdges"_field);
    // Chaining the pool is quadratic in its size.
    if (edge_list.edges->size() > kMaxChainedEdges)
      return std::unexpected(std::string(kWorkLimitText));
    const std::uint64_t cost = edge_list.edges->size() * edge_list.edges->size() / 64 + 1;
    if (cost > work_budget) return std::unexpected(std::string(kWorkLimitText));
    work_budget -= cost;
    bool non_finite = false;
    out.loops = loops_from_edge_list(record, *edge_list.edges, face_index, surface, &non_finite,
                                     edge_bytes.bytes);
    if (non_finite) return std::unexpected(std::string(kNonFiniteLoopText));
  }
  return {};
}

}  // namespace quelmar
