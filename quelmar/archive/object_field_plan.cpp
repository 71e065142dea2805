#include "quelmar/archive/object_field_plan.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quelmar/archive/fixed_field_bytes.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/archive/wanted_fields.hpp"
#include "quelmar/base/check.hpp"

namespace quelmar {

std::unique_ptr<ObjectFieldPlan> ObjectFieldPlan::make(std::uint32_t count, bool usable,
                                                       std::uint16_t pieces) {
  void* room = ::operator new (sizeof(ObjectFieldPlan) + count * sizeof(FieldStep) +
                               std::size_t{pieces} * sizeof(SkipPiece));
  auto plan = std::unique_ptr<ObjectFieldPlan>(new (room) ObjectFieldPlan(count, usable, pieces));
  for (std::uint32_t i = 0; i < count; ++i)
    new (&plan->step(i)) FieldStep(FieldStep::scalar(FieldStepKind::Other, FieldName()));
  for (std::uint16_t i = 0; i < pieces; ++i) new (&plan->piece(i)) SkipPiece();
  return plan;
}

FieldStepKind field_step_kind(const FieldDef& field) {
  const std::uint32_t type = field.type_code;
  if (((type >> 12) & 0xF) != 0) return FieldStepKind::Other;  // a string or a list
  const unsigned code = type & 0xFF;
  if (code == 13) return FieldStepKind::Other;  // a compound
  const unsigned pointer = (type >> 8) & 0xF;
  if (pointer > 4) return FieldStepKind::Other;  // refused, with the field's name
  if (pointer == 3) return FieldStepKind::Ref;
  if (pointer != 0) {
    // An Extensible Storage blob: a GUID follows instead of a class tag.
    if (is_blob_pointer(pointer, field.class_ref.has_value(), field.name))
      return FieldStepKind::Other;
    return FieldStepKind::Ptr;
  }
  switch (code) {
    case 1: return FieldStepKind::Bool;
    case 2: return FieldStepKind::Int8;
    case 3: return FieldStepKind::Int16;
    case 4: return FieldStepKind::Int32;
    case 5: return FieldStepKind::UInt32;
    case 6: return FieldStepKind::F32;
    case 7: return FieldStepKind::F64;
    case 10: return FieldStepKind::UInt16;
    case 11: return FieldStepKind::Int64;
    case 0:
    case 8:
    case 9:
    case 12: return FieldStepKind::Other;  // strings, GUIDs, refused types
    default:
      // Without a class the read refuses it, with the field's name.
      return field.class_ref ? FieldStepKind::Embedded : FieldStepKind::Other;
  }
}

namespace {

// The bytes of every object of class `tag` when its lineage, every class of
// which the table holds, has plain scalars alone (of at least one byte all
// told); 0 else, or past what a step can say.
std::uint32_t fixed_object_bytes(const ClassTable& table, std::uint16_t tag) {
  const std::optional<ClassLineage> lineage = table.lineage_of(tag);
  if (!lineage || !table.class_def(tag)) return 0;
  std::uint32_t bytes = 0;
  for (const std::uint16_t d : lineage->ancestry) {
    const ClassDef* cd = table.class_def(d);
    if (!cd) return 0;
    for (const FieldDef& fd : cd->fields) {
      const std::uint32_t own = plain_scalar_bytes(field_step_kind(fd));
      if (own == 0) return 0;
      bytes += own;
      if (bytes > FieldStep::kMostFixedObjectBytes) return 0;
    }
  }
  return bytes;
}

// The bytes a stepped-over value takes when the table alone says them, and
// the levels of embedded objects they pass; read exactly as the decoder
// reads the value, so that a size is given only where that read, with the
// bytes there and the depth to spare, takes them and can refuse nothing.
struct StoredSize {
  std::uint64_t bytes = 0;
  int depth = 0;
};

bool is_byte_item(const FieldDef& fd) {
  const unsigned code = base_code(fd.type_code);
  return pointer_kind(fd.type_code) == 0 && (code == 1 || code == 2);
}

// Sizes of the values of one table, each class's found once: a class met
// again while its own size is being found embeds itself, without end, and
// has none. So has a class whose definition was not read yet: read for a
// size, the definitions of classes no object showed were held as long as
// the table, some three thousandths of a small project's file size more at
// the peak of its open. The objects read before their class's plan was made (see
// `kObjectsBeforePlan`) have read those of the classes they embed; a size
// not found only leaves its piece to the steps.
class StoredSizes {
 public:
  explicit StoredSizes(const ClassTable& table) : table_(table) {}

  // A value of `fd` read as a field (or a compound's element) at `level`.
  std::optional<StoredSize> field(const FieldDef& fd, int level,
                                  std::optional<std::uint16_t> class_ref) {
    if (level > kMaxCompoundLevel) return std::nullopt;
    const unsigned container = container_kind(fd.type_code);
    if (container == 0) return scalar(fd, level, class_ref);
    if (container != 1) return std::nullopt;  // a string, or a count the data says
    const std::uint64_t n = fd.count.value_or(0);
    // A long list of bytes may be left out, which the walk notes.
    if (is_byte_item(fd) && n > kLongByteListItems) return std::nullopt;
    const std::optional<StoredSize> item = scalar(fd, level, class_ref);
    // Items of no bytes at all: a count past the data may be refused.
    if (!item || (item->bytes == 0 && n > kMaxListPresize)) return std::nullopt;
    return bounded({n * item->bytes, item->depth});
  }

  // One item of a list of `fd` (or a field that is one value).
  std::optional<StoredSize> scalar(const FieldDef& fd, int level,
                                   std::optional<std::uint16_t> class_ref) {
    const unsigned code = base_code(fd.type_code);
    if (code == 13) {
      if (!fd.element) return std::nullopt;
      const auto element_class = fd.element->class_ref ? fd.element->class_ref : class_ref;
      return field(*fd.element, level + 1, element_class);
    }
    if (pointer_kind(fd.type_code) != 0) return std::nullopt;
    switch (code) {
      case 1:
      case 2: return StoredSize{1};
      case 3:
      case 10: return StoredSize{2};
      case 4:
      case 5:
      case 6: return StoredSize{4};
      case 7:
      case 11: return StoredSize{8};
      case 9: return StoredSize{16};
      case 0:
      case 8:
      case 12: return std::nullopt;
      default: {
        if (!class_ref) return std::nullopt;
        const std::optional<StoredSize> inner = object(*class_ref);
        if (!inner || inner->depth + 1 > kMaxEmbeddedDepth) return std::nullopt;
        return StoredSize{inner->bytes, inner->depth + 1};
      }
    }
  }

  // An object of class `tag`, its fields read at level 0 below it. Below
  // as many objects as a walk reads one inside the other, none: a chain of
  // classes each embedding the next would otherwise take the stack down
  // with it.
  std::optional<StoredSize> object(std::uint16_t tag) {
    if (const auto known = known_.find(tag); known != known_.end()) return known->second;
    if (below_ > kMaxEmbeddedDepth) return std::nullopt;
    known_[tag] = std::nullopt;  // until found: met again, it embeds itself
    ++below_;
    std::optional<StoredSize> size = object_through_table(tag);
    --below_;
    known_[tag] = size;
    return size;
  }

 private:
  static std::optional<StoredSize> bounded(StoredSize size) {
    if (size.bytes > SkipPiece::kMostBytes) return std::nullopt;
    return size;
  }

  std::optional<StoredSize> object_through_table(std::uint16_t tag) {
    const std::optional<ClassLineage> lineage = table_.lineage_of(tag);
    if (!lineage || !table_.decoded_class_def(tag)) return std::nullopt;
    StoredSize size;
    for (const std::uint16_t d : lineage->ancestry) {
      const ClassDef* cd = table_.decoded_class_def(d);
      if (!cd) return std::nullopt;
      for (const FieldDef& fd : cd->fields) {
        const std::optional<StoredSize> own = field(fd, 0, fd.class_ref);
        if (!own) return std::nullopt;
        size.bytes += own->bytes;
        size.depth = std::max(size.depth, own->depth);
        if (size.bytes > SkipPiece::kMostBytes) return std::nullopt;
      }
    }
    return size;
  }

  const ClassTable& table_;
  int below_ = 0;  // the objects being sized, one inside the other
  std::unordered_map<std::uint16_t, std::optional<StoredSize>> known_;
};

// The weak references a field holds when it is nothing else: one, or a
// fixed count of them; none else.
std::optional<std::uint64_t> weak_refs_of(const FieldDef& fd) {
  if (pointer_kind(fd.type_code) != 3 || base_code(fd.type_code) == 13) return std::nullopt;
  const unsigned container = container_kind(fd.type_code);
  if (container == 0) return 1;
  if (container == 1) return fd.count.value_or(0);
  return std::nullopt;
}

// The owning pointers a field holds when it is nothing else: one, or a
// fixed count of them, each an index and a class tag after one that is not
// null; none else (an Extensible Storage blob's GUID follows its index
// instead of a tag).
std::optional<std::uint64_t> owning_pointers_of(const FieldDef& fd) {
  if (!owns_with_tags(fd)) return std::nullopt;
  const unsigned container = container_kind(fd.type_code);
  if (container == 0) return 1;
  if (container == 1) return fd.count.value_or(0);
  return std::nullopt;
}

// A step of the plan as a skip piece of its own, before it is merged with
// its neighbours.
SkipPiece piece_of(StoredSizes& sizes, const FieldDef& fd) {
  SkipPiece piece;
  piece.steps = 1;
  if (const std::optional<StoredSize> size = sizes.field(fd, 0, fd.class_ref)) {
    piece.kind = SkipPiece::Kind::Bytes;
    piece.size = static_cast<std::uint32_t>(size->bytes);
    piece.depth = static_cast<std::uint8_t>(size->depth);
    return piece;
  }
  if (const std::optional<std::uint64_t> refs = weak_refs_of(fd);
      refs && *refs * 4 <= SkipPiece::kMostBytes) {
    piece.kind = SkipPiece::Kind::WeakRefs;
    piece.size = static_cast<std::uint32_t>(*refs);
    return piece;
  }
  if (const std::optional<std::uint64_t> pointers = owning_pointers_of(fd);
      pointers && *pointers * 6 <= SkipPiece::kMostBytes) {
    piece.kind = SkipPiece::Kind::Pointers;
    piece.size = static_cast<std::uint32_t>(*pointers);
    return piece;
  }
  // Objects of a class whose bytes the table does not say (or not yet: its
  // definition unread), embedded whole: by their class's own pieces.
  const bool embeds =
      pointer_kind(fd.type_code) == 0 && base_code(fd.type_code) > 13 && fd.class_ref.has_value();
  if (embeds && container_kind(fd.type_code) == 0) {
    piece.kind = SkipPiece::Kind::Object;
    piece.size = *fd.class_ref;
    return piece;
  }
  if (!counted_in_data(fd.type_code) || base_code(fd.type_code) == 13) return piece;
  const unsigned pointer = pointer_kind(fd.type_code);
  if (pointer == 3) {
    piece.kind = SkipPiece::Kind::WeakRefList;
  } else if (owns_with_tags(fd)) {
    // A blob pointer's list stays steps: a GUID follows each index, not a tag.
    piece.kind = SkipPiece::Kind::PointerList;
  } else if (pointer == 0 && !is_byte_item(fd)) {
    // (A long list of bytes may be left out, which the walk notes.)
    const std::optional<StoredSize> item = sizes.scalar(fd, 0, fd.class_ref);
    if (!item) {
      if (embeds) {
        piece.kind = SkipPiece::Kind::ObjectList;
        piece.size = *fd.class_ref;
      }
      return piece;
    }
    piece.kind = SkipPiece::Kind::ItemList;
    piece.size = static_cast<std::uint32_t>(item->bytes);
    piece.depth = static_cast<std::uint8_t>(item->depth);
  }
  return piece;
}

// `piece` taken into `last`, as `merged` takes it (but for their steps),
// where one is fixed bytes and the other weak references, or more of either
// around references with fixed bytes before or after them: passed with one
// check of their bytes (see `SkipPiece::Kind::WeakRefs`).
bool merged_around_refs(SkipPiece& last, const SkipPiece& piece) {
  using Kind = SkipPiece::Kind;
  if (last.kind == Kind::Bytes && piece.kind == Kind::WeakRefs && piece.lead == 0 &&
      piece.tail == 0 && last.size <= SkipPiece::kMostAround) {
    last.lead = static_cast<std::uint16_t>(last.size);
    last.size = piece.size;
    last.kind = Kind::WeakRefs;
    return true;
  }
  if (last.kind != Kind::WeakRefs) return false;
  if (piece.kind == Kind::Bytes &&
      std::uint32_t{last.tail} + piece.size <= SkipPiece::kMostAround) {
    last.tail = static_cast<std::uint16_t>(last.tail + piece.size);
    last.depth = std::max(last.depth, piece.depth);
    return true;
  }
  if (piece.kind == Kind::WeakRefs && last.tail == 0 && piece.lead == 0 && piece.tail == 0 &&
      (std::uint64_t{last.size} + piece.size) * 4 <= SkipPiece::kMostBytes) {
    last.size += piece.size;
    return true;
  }
  return false;
}

// `piece` taken into `last`, the piece before it, where the two are passed
// as one: fixed bytes beside fixed bytes, references beside references,
// steps beside steps, fixed bytes and references around each other.
bool merged(SkipPiece& last, const SkipPiece& piece) {
  if (last.steps + piece.steps > SkipPiece::kMostSteps) return false;
  if (merged_around_refs(last, piece)) {
    last.steps += piece.steps;
    return true;
  }
  if (last.kind != piece.kind) return false;
  switch (piece.kind) {
    case SkipPiece::Kind::Steps: break;
    case SkipPiece::Kind::Bytes:
      if (std::uint64_t{last.size} + piece.size > SkipPiece::kMostBytes) return false;
      last.size += piece.size;
      last.depth = std::max(last.depth, piece.depth);
      break;
    case SkipPiece::Kind::Pointers:
      if ((std::uint64_t{last.size} + piece.size) * 6 > SkipPiece::kMostBytes) return false;
      last.size += piece.size;
      break;
    default: return false;
  }
  last.steps += piece.steps;
  return true;
}

// The skip pieces of a lineage's fields, in the order of the plan's steps,
// merged where side by side. Every piece the table says how to pass is
// passed at once, however little it holds: read as its steps instead, a lone
// owning pointer or a flag between two lists was a call of the step reader
// for each object. None when every piece is read as its steps (the steps
// alone read them in one call), or too many to count.
std::vector<SkipPiece> skip_pieces(const ClassTable& table, const ClassLineage& lineage) {
  StoredSizes sizes(table);
  std::vector<SkipPiece> pieces;
  for (const std::uint16_t d : lineage.ancestry)
    for (const FieldDef& fd : table.class_def(d)->fields) {
      const SkipPiece piece = piece_of(sizes, fd);
      if (pieces.empty() || !merged(pieces.back(), piece)) pieces.push_back(piece);
    }
  if (std::ranges::all_of(
          pieces, [](const SkipPiece& piece) { return piece.kind == SkipPiece::Kind::Steps; }))
    pieces.clear();
  if (pieces.size() > std::numeric_limits<std::uint16_t>::max()) pieces.clear();
  return pieces;
}

std::unique_ptr<ObjectFieldPlan> plan_lineage(const ClassTable& table, std::uint16_t tag) {
  const std::optional<ClassLineage> lineage = table.lineage_of(tag);
  if (!lineage) return ObjectFieldPlan::make(0, false);
  std::size_t fields = 0;
  for (const std::uint16_t d : lineage->ancestry) {
    const ClassDef* cd = table.class_def(d);
    if (!cd) return ObjectFieldPlan::make(0, false);
    fields += cd->fields.size();
  }
  // A class holds at most some thousands of fields, a lineage a few of them.
  if (fields > std::numeric_limits<std::uint32_t>::max()) return ObjectFieldPlan::make(0, false);
  const std::vector<SkipPiece> pieces = skip_pieces(table, *lineage);
  auto plan = ObjectFieldPlan::make(static_cast<std::uint32_t>(fields), true,
                                    static_cast<std::uint16_t>(pieces.size()));
  std::size_t covered = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    plan->piece(i) = pieces[i];
    covered += pieces[i].steps;
  }
  QUELMAR_CHECK(pieces.empty() || covered == fields, "a plan's skip pieces cover its steps");
  std::size_t at = 0;
  for (const std::uint16_t d : lineage->ancestry)
    for (const FieldDef& fd : table.class_def(d)->fields) {
      const FieldStepKind kind = field_step_kind(fd);
      plan->step(at++) = kind == FieldStepKind::Other ? FieldStep::other(fd)
                         : kind == FieldStepKind::Embedded
                             ? FieldStep::embedded(fd.name, *fd.class_ref,
                                                   fixed_object_bytes(table, *fd.class_ref))
                             : FieldStep::scalar(kind, fd.name);
    }
  // Each plain scalar's run, from the last step back: the run of the step
  // after it, one step longer, while it can say so.
  std::uint32_t steps = 0, bytes = 0;
  for (std::size_t i = fields; i-- > 0;) {
    FieldStep& step = plan->step(i);
    const std::uint32_t own = plain_scalar_bytes(step.kind());
    if (own == 0) {
      steps = bytes = 0;
      continue;
    }
    if (steps + 1 > FieldStep::kMostRunSteps || bytes + own > FieldStep::kMostRunBytes)
      steps = bytes = 0;
    steps += 1;
    bytes += own;
    step = step.with_run(steps, bytes);
  }
  return plan;
}

}  // namespace

std::vector<MaskedRun> masked_runs(const ClassTable& table, std::uint16_t tag,
                                   const FieldKeepMask& mask) {
  std::vector<MaskedRun> runs;
  StoredSizes sizes(table);
  // `at` in the lineage, as the mask numbers its fields.
  const bool traced = each_lineage_field(table, tag, [&](std::size_t i, const FieldDef& fd) {
    const auto at = static_cast<std::uint32_t>(i);
    if (mask.keeps(at)) {
      if (runs.empty() || !runs.back().kept || runs.back().piece.steps == SkipPiece::kMostSteps)
        runs.push_back({SkipPiece{}, at, true});
      ++runs.back().piece.steps;
    } else if (const SkipPiece piece = piece_of(sizes, fd);
               runs.empty() || runs.back().kept || !merged(runs.back().piece, piece)) {
      runs.push_back({piece, at, false});
    }
    return true;
  });
  if (!traced) return {};
  return runs;
}

const ObjectFieldPlan& make_object_field_plan(const ClassTable& table, std::uint16_t tag,
                                              const ClassDef& cd) {
  return static_cast<const ObjectFieldPlan&>(*cd.decode_plan.keep(plan_lineage(table, tag)));
}

}  // namespace quelmar
