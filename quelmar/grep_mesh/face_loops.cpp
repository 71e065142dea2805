#include "quelmar/grep_mesh/face_loops.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>

#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/grep_mesh/vec3_math.hpp"

namespace quelmar {

namespace {

constexpr double kJoinTolerance = 1e-9;  // feet

using vec::distance;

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
  if (list) {
    const FlatRead read = read_flat_numbers(*list, slots);
    if (read == FlatRead::Four) return slots;
    if (read == FlatRead::NotFour) return std::nullopt;
  }
  std::size_t count = 0;
  if (!collect_numbers4_into(item, slots, count) || count != 4) return std::nullopt;
  return slots;
}

// The side of the edge on which the face lies: the first `Ref` to its index.
std::optional<unsigned> face_side(const Object& edge, std::uint32_t face_index) {
  const ArchiveValue* faces = last_field_named(edge, "m_pFace"_field);
  if (!faces) return std::nullopt;
  if (const auto* ref = faces->get_if<av::Ref>())
    return ref->index == face_index ? std::optional<unsigned>(0) : std::nullopt;
  const auto* list = faces->get_if<av::List>();
  if (!list) return std::nullopt;
  for (std::size_t i = 0; i < list->items.size(); ++i) {
    const auto* ref = list->items[i].get_if<av::Ref>();
    if (ref && ref->index == face_index) {
      // An edge stores points for two sides only; a face named further on
      // has none of its own here.
      if (i > 1) return std::nullopt;
      return static_cast<unsigned>(i);
    }
  }
  return std::nullopt;
}

// NaN and infinite parameters must not reach the point joining (whose
// distance tests would silently drop them) nor the triangulation.
bool all_finite(std::span<const ParamPoint> points) {
  for (const ParamPoint& p : points)
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return false;
  return true;
}

// Appends the edge's points on side 0 or 1 to `out`, start point first;
// false for an edge it cannot read.
bool append_edge_points_on_side(const Object& edge, unsigned side, std::vector<ParamPoint>& out) {
  const ArchiveValue* ends_value = last_field_named(edge, "m_firstAndLastEdgePnts"_field);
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
  const auto pair = [side](const std::array<double, 4>& n) {
    return ParamPoint{n[2 * side], n[2 * side + 1]};
  };
  const ArchiveValue* interior_value = last_field_named(edge, "m_interiorEdgePnts"_field);
  const auto* interior = interior_value ? interior_value->get_if<av::List>() : nullptr;
  // No reserve for the edge's points: a loop appends edge after edge to one
  // vector, and room reserved to the exact size each time made every edge
  // move all the points before it (a loop of many edges took minutes).
  out.push_back(pair(*start));
  if (interior)
    for (const ArchiveValue& item : interior->items)
      if (const auto good = good_item(item)) out.push_back(pair(*good));
  out.push_back(pair(*end));
  return true;
}

}  // namespace

std::optional<std::vector<ParamPoint>> edge_points_on_side(const Object& edge, unsigned side) {
  std::vector<ParamPoint> points;
  if (!append_edge_points_on_side(edge, side, points)) return std::nullopt;
  return points;
}

namespace {

// The edges' points one after another, each lifted onto the surface
// once: joining the edges and dropping repeated points compare the same
// surface points, and evaluating them at every comparison cost most of the
// tracing of a curved face.
struct LoopRun {
  std::size_t begin = 0, end = 0;  // in the scratch's points
  bool reversed = false;
  std::size_t front() const { return reversed ? end - 1 : begin; }
  std::size_t back() const { return reversed ? begin : end - 1; }
};
struct LoopScratch {
  std::vector<ParamPoint> points;
  std::vector<LoopRun> runs;
  std::vector<Vec3> lifted;
  std::vector<std::size_t> kept;
};
// Empties the scratch when a loop is done; a loop far larger than real
// ones (a hostile record's) gives its room back instead of keeping it.
struct ScratchRelease {
  LoopScratch& scratch;
  ~ScratchRelease() {
    constexpr std::size_t kKeptPoints = 1 << 14;
    if (scratch.points.capacity() > kKeptPoints) {
      scratch = LoopScratch{};
      return;
    }
    scratch.points.clear();
    scratch.runs.clear();
    scratch.lifted.clear();
    scratch.kept.clear();
  }
};

// `budget` is the caller's remaining work (edge steps plus edge points
// read), shared by every loop and face of one record: loop chains, faces
// and edges that the record lists more than once could otherwise multiply
// each other's limits.
// `loop_object` is the loop's object with its values (`object_with_values`).
// `cleaned` is emptied first and holds the loop's polygon on success.
std::expected<void, std::string> trace_loop_within(
    const DecodedRecord& record, std::uint64_t loop_position, const Object& loop_object,
    std::uint32_t face_index, const BrepSurface& surface, std::uint64_t& budget,
    const RecordBytes* bytes, FaceLoop& cleaned) {
  cleaned.clear();
  const ObjectEntry& loop = record.objects[loop_position];
  if (!loop.index) return std::unexpected(std::string("unindexed loop"));
  const ArchiveValue* first_value = last_field_named(loop_object, "m_next"_field);
  const auto* first_ref = first_value ? first_value->get_if<av::Ref>() : nullptr;
  if (!first_ref) return std::unexpected(std::string("loop without edge"));
  const std::uint32_t first_edge = first_ref->index;

  // Kept by the thread from loop to loop: a face's loops, and the faces of
  // a record, each allocated these again.
  thread_local LoopScratch scratch;
  const ScratchRelease release{scratch};
  std::vector<ParamPoint>& points = scratch.points;
  std::vector<LoopRun>& runs = scratch.runs;
  std::uint32_t current = first_edge;
  for (std::uint64_t steps = 1;; ++steps) {
    if (steps > kMaxEdgesPerLoop) return std::unexpected(std::string("edge cycle"));
    // Held for this step alone when the record left its values out.
    std::optional<ArenaDecodedObject> read_again;
    const Object* edge = object_of_index_with_values(record, current, bytes, read_again);
    if (!edge) return std::unexpected(std::string("dangling edge"));
    const auto side = face_side(*edge, face_index);
    if (!side) return std::unexpected(std::string("edge not on face"));
    const std::size_t begin = points.size();
    if (!append_edge_points_on_side(*edge, *side, points))
      return std::unexpected(std::string("edge without endpoints"));
    const std::span<const ParamPoint> edge_points(points.begin() + begin, points.end());
    if (!all_finite(edge_points)) return std::unexpected(std::string(kNonFiniteLoopText));
    const std::uint64_t cost = 1 + edge_points.size();
    if (cost > budget) return std::unexpected(std::string(kWorkLimitText));
    budget -= cost;
    // At least two points: an edge's start and end.
    runs.push_back({begin, points.size()});
    const ArchiveValue* next_value = last_field_named(*edge, "m_next"_field);
    const ArchiveValue* entry = nullptr;
    if (next_value && next_value->is<av::Ref>() && *side == 0) {
      entry = next_value;
    } else if (const auto* list = next_value ? next_value->get_if<av::List>() : nullptr) {
      if (*side < list->items.size()) entry = &list->items[*side];
    }
    if (!entry) return std::unexpected(std::string("edge without next"));
    const auto* next = entry->get_if<av::Ref>();
    if (!next || next->index == first_edge || next->index == *loop.index || next->index == 0) break;
    current = next->index;
  }
  std::vector<Vec3>& lifted = scratch.lifted;
  surface_points(surface, points, lifted);

  // Join the edges head to tail, whichever way each was stored.
  if (runs.size() >= 2) {
    const LoopRun& a = runs[0];
    const LoopRun& b = runs[1];
    const Vec3& b0 = lifted[b.front()];
    const Vec3& b1 = lifted[b.back()];
    const double from_start =
        std::min(distance(lifted[a.front()], b0), distance(lifted[a.front()], b1));
    const double from_end =
        std::min(distance(lifted[a.back()], b0), distance(lifted[a.back()], b1));
    if (from_end > from_start) runs[0].reversed = true;
  }
  for (std::size_t i = 1; i < runs.size(); ++i) {
    LoopRun& run = runs[i];
    const Vec3& e = lifted[runs[i - 1].back()];
    if (distance(lifted[run.front()], e) > distance(lifted[run.back()], e)) run.reversed = true;
  }
  // The joined polygon's points as positions in `points`, the first run
  // whole and every later one without its first point.
  std::vector<std::size_t>& kept = scratch.kept;
  kept.reserve(points.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const LoopRun& run = runs[i];
    const std::size_t count = run.end - run.begin;
    for (std::size_t k = i == 0 ? 0 : 1; k < count; ++k) {
      const std::size_t at_k = run.reversed ? run.end - 1 - k : run.begin + k;
      if (kept.empty() || distance(lifted[at_k], lifted[kept.back()]) > kJoinTolerance)
        kept.push_back(at_k);
    }
  }
  while (kept.size() > 1 && distance(lifted[kept.back()], lifted[kept.front()]) <= kJoinTolerance)
    kept.pop_back();
  cleaned.reserve(kept.size());
  for (const std::size_t k : kept) cleaned.push_back(points[k]);
  return {};
}

}  // namespace

std::expected<FaceLoop, std::string> trace_face_loop(const DecodedRecord& record,
                                                     std::uint64_t loop_position,
                                                     std::uint32_t face_index,
                                                     const BrepSurface& surface) {
  std::uint64_t budget = kGraphicsWorkPerRecord;
  FaceLoop loop;
  auto traced = trace_loop_within(record, loop_position, record.objects[loop_position].object,
                                  face_index, surface, budget, nullptr, loop);
  if (!traced) return std::unexpected(std::move(traced.error()));
  return loop;
}

void FaceLoopRoom::give_back(std::vector<FaceLoop>& loops) {
  for (FaceLoop& loop : loops) {
    loop.clear();
    spare.push_back(std::move(loop));
  }
  loops.clear();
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
    std::uint64_t& work_budget, const RecordBytes* bytes, FaceLoops& out, FaceLoopRoom& room) {
  room.give_back(out.loops);
  out.loop_objects = 0;
  std::optional<std::uint64_t> loop = first_loop;
  while (loop) {
    if (++out.loop_objects > kMaxLoopsPerFace)
      return std::unexpected(std::string("loop chain too long"));
    // Held for this loop alone when the record left its values out.
    std::optional<ArenaDecodedObject> read_again;
    const Object* loop_object = object_with_values(record, *loop, bytes, read_again);
    if (!loop_object) return std::unexpected(std::string("unreadable loop"));
    FaceLoop polygon = room.take();
    auto traced = trace_loop_within(record, *loop, *loop_object, face_index, surface, work_budget,
                                    bytes, polygon);
    const bool kept = traced && polygon.size() >= 3;
    if (kept) out.loops.push_back(std::move(polygon));
    if (!kept) room.spare.push_back(std::move(polygon));
    if (!traced) return std::unexpected(std::move(traced.error()));
    loop = first_pointer_target_of(record, *loop, *loop_object, "m_nextLoop"_field);
  }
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
    out.loops =
        loops_from_edge_list(record, *edge_list.edges, face_index, surface, &non_finite, bytes);
    if (non_finite) return std::unexpected(std::string(kNonFiniteLoopText));
  }
  return {};
}

}  // namespace quelmar
