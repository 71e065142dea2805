#include "quelmar/grep_mesh/plain_root_layout.hpp"

#include <string_view>
#include <utility>

#include "quelmar/archive/element_id_shape.hpp"
#include "quelmar/archive/field_step_integer.hpp"

namespace quelmar {

namespace {

// A stride's bytes stay below this, as one field's do.
constexpr std::uint64_t kMostStrideBytes = std::uint64_t{1} << 24;
// The fields a layout steps through, those of the embedded objects it steps
// into among them: a table's classes could embed each other many times over
// at every level, and a class past this (a hostile table) gets no layout.
constexpr std::size_t kMostLayoutFields = 4096;

// The strides of a root's fields, each run of fixed sizes joined into one.
class JoinedStrides {
 public:
  explicit JoinedStrides(std::vector<FieldStride>& out) : out_(out) {}

  // Counts one more field stepped through: false past kMostLayoutFields.
  bool count_field() { return ++fields_ <= kMostLayoutFields; }

  // Adds one field's stride: the stride it lies in, and where in it.
  std::pair<std::size_t, std::uint32_t> add(const FieldStride& field) {
    const bool fixed = !field.counted && !field.owning;
    if (fixed && in_run_ && out_.back().bytes + std::uint64_t{field.bytes} < kMostStrideBytes) {
      const std::uint32_t at = out_.back().bytes;
      out_.back().bytes += field.bytes;
      return {out_.size() - 1, at};
    }
    out_.push_back(field);
    in_run_ = fixed;
    return {out_.size() - 1, 0};
  }

 private:
  std::vector<FieldStride>& out_;
  bool in_run_ = false;
  std::size_t fields_ = 0;
};

bool add_object_fields(const ClassTable& table, std::uint16_t tag, int level,
                       JoinedStrides& strides);

// A field of an object `level` levels below the root: by its own stride,
// or, an object embedded whole of a class of no fixed size, by its class's
// fields.
bool add_field(const ClassTable& table, const FieldDef& fd, int level, JoinedStrides& strides) {
  if (!strides.count_field()) return false;
  if (const auto stride = field_stride(table, fd, OwningPointers::Stepped, level)) {
    strides.add(*stride);
    return true;
  }
  if (field_step_kind(fd) != FieldStepKind::Embedded || level >= kMostSteppedLevels) return false;
  return add_object_fields(table, *fd.class_ref, level + 1, strides);
}

bool add_object_fields(const ClassTable& table, std::uint16_t tag, int level,
                       JoinedStrides& strides) {
  return each_lineage_field(table, tag, [&](std::size_t, const FieldDef& fd) {
    return add_field(table, fd, level, strides);
  });
}

}  // namespace

std::unique_ptr<const PlainRootLayout> plain_root_layout(const ClassTable& table,
                                                         std::uint16_t tag) {
  // The last field of each name, which a lookup by name finds.
  std::optional<std::size_t> category, family;
  if (!each_lineage_field(table, tag, [&](std::size_t i, const FieldDef& fd) {
        const std::string_view name = fd.name_text();
        if (name == "m_categroryId") category = i;
        if (name == "m_familyId") family = i;
        return true;
      }))
    return nullptr;
  auto layout = std::make_unique<PlainRootLayout>();
  JoinedStrides strides(layout->strides);
  const bool shaped = each_lineage_field(table, tag, [&](std::size_t i, const FieldDef& fd) {
    if (i != category && i != family) return add_field(table, fd, 0, strides);
    const std::optional<FieldStepKind> read = element_id_read(table, fd, kMostSteppedLevels);
    if (!read) return false;
    if (*read == FieldStepKind::Other) return add_field(table, fd, 0, strides);
    // An id of one integer: its field of a fixed size, the integer first.
    const std::optional<FieldStride> stride = field_stride(table, fd);
    if (!strides.count_field() || !stride || stride->counted ||
        stride->bytes < plain_scalar_bytes(*read))
      return false;
    const auto [at_stride, at] = strides.add(*stride);
    (i == category ? layout->category : layout->family) =
        PlainRootLayout::IdPlace{at_stride, at, *read};
    return true;
  });
  if (!shaped) return nullptr;
  return layout;
}

std::optional<PlainRootIds> read_plain_root_ids(const PlainRootLayout& layout,
                                                std::span<const std::uint8_t> root) {
  PlainRootIds out;
  const auto read = [&](const std::optional<PlainRootLayout::IdPlace>& id, std::size_t i,
                        const FieldPlace& place, std::optional<std::int64_t>& to) {
    if (id && id->stride == i) to = step_integer(root.data() + place.at + id->at, id->kind);
  };
  const std::optional<std::uint64_t> end =
      field_strides_end(layout.strides, root, [&](std::size_t i, const FieldPlace& place) {
        read(layout.category, i, place, out.category);
        read(layout.family, i, place, out.family);
      });
  if (!end) return std::nullopt;
  return out;
}

const PlainRootLayout* PlainRootLayouts::of_class(std::uint16_t tag) const {
  const std::uint32_t entry = std::uint32_t{tag} + 1;
  std::size_t i = 0;
  for (; i < kMostClasses; ++i) {
    const std::uint32_t held = entries_[i].load(std::memory_order_acquire);
    if (held == 0) break;
    if (held == entry) return layouts_[i].get();
  }
  // Every entry taken by other classes: the root is decoded, without every
  // thread queueing on the mutex for each root of a project of many classes.
  if (i == kMostClasses) return nullptr;
  const std::lock_guard lock(making_);
  for (std::size_t i = 0; i < made_; ++i)
    if (entries_[i].load(std::memory_order_relaxed) == entry) return layouts_[i].get();
  if (made_ == kMostClasses) return nullptr;
  layouts_[made_] = plain_root_layout(*table_, tag);
  entries_[made_].store(entry, std::memory_order_release);
  return layouts_[made_++].get();
}

}  // namespace quelmar
