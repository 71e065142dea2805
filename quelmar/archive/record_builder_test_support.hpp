#pragma once

// Test fixtures of decoded records: plain values, and a builder of records
// as the decoder leaves them (objects at their positions, each pointer's
// target listed), for the tests of what reads decoded records, from the
// archive's lookups by name up.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/archive/decoded_record.hpp"

namespace quelmar::testing {

inline ArchiveValue num(double v) { return av::F64{v}; }
inline ArchiveValue integer(std::int64_t v) { return av::Int{v}; }
inline ArchiveValue boolean(bool v) { return av::Bool{v}; }
inline ArchiveValue text(std::string v) { return av::Str{std::move(v)}; }
inline ArchiveValue list(std::vector<ArchiveValue> items) { return av::List{std::move(items)}; }
inline ArchiveValue point(double x, double y, double z) { return list({num(x), num(y), num(z)}); }
inline ArchiveValue obj(FieldList fields, std::uint16_t tag = 0) {
  Object o;
  o.tag = tag;
  o.fields = std::move(fields);
  return o;
}

// Objects get archive index position + 2, as element records number them.
class RecordBuilder {
 public:
  static std::uint32_t index_of(std::uint64_t position) {
    return static_cast<std::uint32_t>(position + 2);
  }
  static ArchiveValue ptr(std::uint64_t position) { return av::Ptr{index_of(position), 12}; }
  // Carrying the class tag of its target, as stored pointers do.
  static ArchiveValue ptr(std::uint64_t position, std::uint16_t tag) {
    return av::Ptr{index_of(position), tag};
  }
  static ArchiveValue ptrs(const std::vector<std::uint64_t>& positions) {
    std::vector<ArchiveValue> items;
    for (const auto p : positions) items.push_back(ptr(p));
    return list(std::move(items));
  }
  static ArchiveValue ref(std::uint64_t position) { return av::Ref{index_of(position)}; }

  // Reserves a position, to be filled later (for forward pointers).
  std::uint64_t reserve() {
    record_.objects.push_back({std::nullopt, {}});
    return record_.objects.size() - 1;
  }
  void set(std::uint64_t position, std::uint16_t tag, FieldList fields, bool indexed = true) {
    auto& entry = record_.objects[position];
    entry.index = indexed ? std::optional<std::uint32_t>(index_of(position)) : std::nullopt;
    entry.object.tag = tag;
    entry.object.fields = std::move(fields);
  }
  std::uint64_t add(std::uint16_t tag, FieldList fields, bool indexed = true) {
    const auto p = reserve();
    set(p, tag, std::move(fields), indexed);
    return p;
  }

  DecodedRecord finish() {
    DecodedRecord r = record_;
    r.slots.clear();
    for (std::size_t p = 0; p < r.objects.size(); ++p)
      if (r.objects[p].index) set_slot(r.slots, *r.objects[p].index, p);
    r.pointer_targets.assign(r.objects.size(), {});
    r.children.assign(r.objects.size(), {});
    for (std::size_t p = 0; p < r.objects.size(); ++p) {
      std::vector<std::uint64_t> entries;
      for (const auto& f : r.objects[p].object.fields) collect(f.value, entries);
      for (const auto e : entries) {
        const auto index = static_cast<std::uint32_t>(e);
        const auto pos = slot_position(r.slots, index);
        r.pointer_targets[p].push_back(pos.value_or(kNoPosition));
      }
    }
    return r;
  }

 private:
  static void collect(const ArchiveValue& v, std::vector<std::uint64_t>& out) {
    if (const auto* p = v.get_if<av::Ptr>()) {
      if (p->index != 0) out.push_back(p->index);
    } else if (const auto* l = v.get_if<av::List>()) {
      for (const auto& i : l->items) collect(i, out);
    } else if (const auto* o = v.get_if<av::Obj>()) {
      for (const auto& f : o->fields) collect(f.value, out);
    }
  }
  DecodedRecord record_;
};

}  // namespace quelmar::testing
