/*
 * Turns decoded objects back into archive bytes by walking an object's fields in step with the
 * class table's definitions, and refuses with a message where the two disagree. `encode_object`
 * takes the classes of an object's ancestry in turn and hands each field to `encode_value`, which
 * deals with lists and text and passes single items to `encode_scalar`; an embedded object leads
 * from there back to `encode_object`. All of them append to the one output in the context, so the
 * order of calls is the order of bytes. A refusal can leave part of a value in that output, which
 * the two entry points returning a vector then drop.
 */
#include "quelmar/archive/object_encoder.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include "quelmar/schema/text_decoding.hpp"

namespace quelmar {

namespace {

// The bare `std::unexpected` converts to `EncodeResult` as well as to the results that carry a
// vector, so both kinds of function can return it.
std::unexpected<std::string> refuse(std::string text) { return std::unexpected(std::move(text)); }

// Appends the low `bytes` bytes of `v`, lowest first: 0x1234 in 2 bytes becomes 34 12. Higher bits
// are dropped without notice, so a caller checks the range first where it matters. `bytes` may be
// at most 8, the width of `v`.
void put_le(std::vector<std::uint8_t>& out, std::uint64_t v, unsigned bytes) {
  for (unsigned i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hex text of either letter case to bytes.
EncodeResult append_hex(std::vector<std::uint8_t>& out, std::string_view hex) {
  if (hex.size() % 2 != 0) return refuse("bad hex");
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    // The even length checked above keeps `i + 1` inside the text. For "3f" the digits are 3 and
    // 15, which join to 63.
    const int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return refuse("bad hex");
    out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return {};
}

// The bounds are signed 64-bit for every code, which also holds the unsigned 32-bit maximum
// 4294967295, so one signed comparison serves all widths.
struct IntWidth {
  unsigned bytes;
  std::int64_t min;
  std::int64_t max;
  const char* what;
};

// Integer codes with the range of values their stored width can hold.
std::optional<IntWidth> int_width(unsigned code) {
  switch (code) {
    case 2: return IntWidth{1, INT8_MIN, INT8_MAX, "signed 8-bit"};
    case 3: return IntWidth{2, INT16_MIN, INT16_MAX, "signed 16-bit"};
    case 4: return IntWidth{4, INT32_MIN, INT32_MAX, "signed 32-bit"};
    case 5: return IntWidth{4, 0, UINT32_MAX, "unsigned 32-bit"};
    case 10: return IntWidth{2, 0, UINT16_MAX, "unsigned 16-bit"};
    case 11: return IntWidth{8, INT64_MIN, INT64_MAX, "signed 64-bit"};
    default: return std::nullopt;
  }
}

// Declared ahead because the two call each other: a compound item is itself a value that may be a
// list.
EncodeResult encode_value(EncodeContext& ctx, const FieldDef& fd, const ArchiveValue& value,
                          std::optional<std::uint16_t> class_ref);

// Encodes one item by its type code: the low 8 bits are the data code, the next 4 the pointer
// kind. The container bits above them are `encode_value`'s business. The order of tests matters:
// compound first, then kind, then data code, so 0x0105 is a pointer (kind 1) and not an unsigned
// integer (code 5). A value must be of the matching kind already; nothing is converted.
EncodeResult encode_scalar(EncodeContext& ctx, const FieldDef& fd, const ArchiveValue& value,
                           std::optional<std::uint16_t> class_ref) {
  const std::string& name = fd.name_text();
  const std::uint32_t type = fd.type_code;
  const unsigned code = type & 0xFF;
  const unsigned kind = (type >> 8) & 0xF;
  auto& out = ctx.out;
  // The element definition has a type code of its own, container bits included, so it goes back
  // through `encode_value`. Its class wins over the one passed in, which is used only when the
  // element names none.
  if (code == 13) {
    if (!fd.element) return refuse("compound without element");
    return encode_value(ctx, *fd.element, value,
                        fd.element->class_ref ? fd.element->class_ref : class_ref);
  }
  if (kind > 4) return refuse(fmt::format("pointer kind {}", kind));
  // Must stand before the general pointer branch, which would accept a non-null pointer here. Null
  // is the only value written, as four zero bytes.
  if (kind == 1 && !class_ref && name == "m_blob") {
    if (!value.is<av::Null>())
      return refuse("Extensible Storage blob pointer (schema GUID not kept)");
    put_le(out, 0, 4);
    return {};
  }
  if (kind == 1 || kind == 2 || kind == 4) {
    if (const auto* p = value.get_if<av::Ptr>()) {
      // Index 0 reads back as Null without a tag, so it cannot carry one.
      if (p->index == 0) return refuse(fmt::format("{}: pointer index 0 with a class tag", name));
      // Four bytes of index, then two of tag: index 5 with tag 12 gives 05 00 00 00 0c 00. A null
      // pointer is the four zero bytes alone.
      put_le(out, p->index, 4);
      put_le(out, p->tag, 2);
      return {};
    }
    if (value.is<av::Null>()) {
      put_le(out, 0, 4);
      return {};
    }
    return refuse(fmt::format("{}: pointer expected", name));
  }
  if (kind == 3) {
    const auto* r = value.get_if<av::Ref>();
    if (!r) return refuse(fmt::format("{}: reference expected", name));
    put_le(out, r->index, 4);
    return {};
  }
  if (auto width = int_width(code)) {
    const auto* i = value.get_if<av::Int>();
    if (!i) return refuse(fmt::format("{}: integer expected", name));
    // Cutting a value to the field's width would write a different number
    // into the file than the one asked for.
    if (i->value < width->min || i->value > width->max)
      return refuse(
          fmt::format("{}: integer {} out of range for a {} field", name, i->value, width->what));
    // The cast keeps the two's complement bits, so the low bytes are right for negative numbers
    // too: -2 in a 2-byte field becomes fe ff.
    put_le(out, static_cast<std::uint64_t>(i->value), width->bytes);
    return {};
  }
  switch (code) {
    case 1: {
      const auto* b = value.get_if<av::Bool>();
      if (!b) return refuse(fmt::format("{}: bool expected", name));
      out.push_back(b->value ? 1 : 0);
      return {};
    }
    case 6: {
      const auto* f = value.get_if<av::F32>();
      if (!f) return refuse(fmt::format("{}: f32 expected", name));
      // Copying the bits, not converting the number, keeps negative zero and NaN payloads as they
      // are.
      std::uint32_t bits;
      std::memcpy(&bits, &f->value, 4);
      put_le(out, bits, 4);
      return {};
    }
    case 7: {
      const auto* d = value.get_if<av::F64>();
      if (!d) return refuse(fmt::format("{}: f64 expected", name));
      std::uint64_t bits;
      std::memcpy(&bits, &d->value, 8);
      put_le(out, bits, 8);
      return {};
    }
    case 8: {
      const auto* s = value.get_if<av::Str>();
      if (!s) return refuse(fmt::format("{}: string expected", name));
      return write_utf16_string(out, s->value, name);
    }
    case 9: {
      const auto* s = value.get_if<av::Str>();
      // The 32 digits become 16 bytes in the order of the text, with no length in front and no
      // swapping of groups.
      if (!s || s->value.size() != 32) return refuse(fmt::format("{}: guid expected", name));
      return append_hex(out, s->value);
    }
    case 0:
    case 12: return refuse(fmt::format("unsupported data type {:#x}", code));
    default: {
      // Any other code is an object stored in place. `encode_object` writes no tag for it, so the
      // tag has to equal the class the field declares, or the bytes would be laid out for another
      // class.
      const auto* obj = value.get_if<av::Obj>();
      if (!class_ref || !obj || obj->tag != *class_ref)
        return refuse(fmt::format("{}: embedded object expected", name));
      return encode_object(ctx, *obj);
    }
  }
}

// Items of a list at most this many are encoded in one go; a longer list
// (a large mesh's points) is encoded in ranges of this many.
constexpr std::size_t kItemsPerTask = 4096;

// Items [0, count) appended in order. An item's bytes depend on it alone,
// so a long list is encoded in ranges on the pool, each into bytes of its
// own, and joined in order: the bytes, and the first refusal (that of the
// first range that refuses, at its first item that does), are those of one
// pass. A refused list leaves nothing of itself (the caller discards the
// output anyway).
template <class ItemAt>
EncodeResult encode_items(EncodeContext& ctx, const FieldDef& fd,
                          std::optional<std::uint16_t> class_ref, std::size_t count,
                          const ItemAt& item_at) {
  if (count <= kItemsPerTask) {
    for (std::size_t i = 0; i < count; ++i)
      if (auto done = encode_scalar(ctx, fd, item_at(i), class_ref); !done) return done;
    return {};
  }
  // Rounds up so that a short last range is counted: 4097 items give 8192 / 4096 = 2 ranges, the
  // second with one item.
  const std::size_t ranges = (count + kItemsPerTask - 1) / kItemsPerTask;
  std::vector<std::vector<std::uint8_t>> parts(ranges);
  std::vector<EncodeResult> done(ranges);
  // Each task writes only `parts[r]` and `done[r]`, so no lock is needed. `item_at` is called from
  // several threads at once and must only read.
  tbb::parallel_for(std::size_t{0}, ranges, [&](std::size_t r) {
    EncodeContext own{ctx.table, ctx.overrides, parts[r]};
    const std::size_t end = std::min(count, (r + 1) * kItemsPerTask);
    // `done[r]` starts as success, and a refusal ends its own range only; the others run on.
    for (std::size_t i = r * kItemsPerTask; i < end && done[r]; ++i)
      done[r] = encode_scalar(own, fd, item_at(i), class_ref);
  });
  std::size_t size = ctx.out.size();
  // Refusals are looked for in range order before anything is joined, which is what makes the
  // reported one the earliest in the list.
  for (std::size_t r = 0; r < ranges; ++r) {
    if (!done[r]) return done[r];
    size += parts[r].size();
  }
  ctx.out.reserve(size);
  for (const auto& part : parts) ctx.out.insert(ctx.out.end(), part.begin(), part.end());
  return {};
}

// Reads the container from bits 12 to 15 of the type code: 0 is a single item, 6 is text, 1 is a
// list of fixed length, and any other is a list with its count in front. Lists may come as `List`
// or as packed `Numbers`.
EncodeResult encode_value(EncodeContext& ctx, const FieldDef& fd, const ArchiveValue& value,
                          std::optional<std::uint16_t> class_ref) {
  const unsigned container = (fd.type_code >> 12) & 0xF;
  if (container == 0) return encode_scalar(ctx, fd, value, class_ref);
  if (container == 6) {
    const auto* s = value.get_if<av::Str>();
    if (!s) return refuse(fmt::format("{}: string expected", fd.name_text()));
    return write_utf16_string(ctx.out, s->value, fd.name_text());
  }
  const auto* list = value.get_if<av::List>();
  const auto* numbers = value.get_if<av::Numbers>();
  if (!list && !numbers)
    return refuse(
        fmt::format("{}: {} expected", fd.name_text(), container == 1 ? "fixed list" : "list"));
  const std::size_t count = list ? list->items.size() : numbers->size();
  if (container == 1) {
    // The length of a fixed list comes from the definition and is not written, so it must match
    // exactly. A definition without a count takes only an empty list.
    if (count != fd.count.value_or(0))
      return refuse(fmt::format("{}: fixed list expected", fd.name_text()));
  } else {
    if (count > std::numeric_limits<std::uint32_t>::max())
      return refuse(fmt::format("{}: list too long", fd.name_text()));
    put_le(ctx.out, count, 4);
  }
  // Each number as the item it stands for, so it meets the same checks.
  if (numbers)
    return encode_items(ctx, fd, class_ref, count, [&](std::size_t i) { return numbers->item(i); });
  return encode_items(ctx, fd, class_ref, count,
                      [&](std::size_t i) -> const ArchiveValue& { return list->items[i]; });
}

// Equal numbers settle it cheaply; the text is compared for names that were numbered by different
// tables.
bool same_name(const ObjectField& field, const FieldDef& fd) {
  return field.name == fd.name || field.name_text() == fd.name_text();
}

}  // namespace

EncodeResult encode_field_value(EncodeContext& ctx, const FieldDef& field,
                                const ArchiveValue& value) {
  return encode_value(ctx, field, value, field.class_ref);
}

// Appends the object's fields without its tag, which is left to the caller. `next` is one cursor
// over the fields for the whole chain, so they must come class by class in chain order and, within
// a class, in declaration order. Two classes of 2 and 3 fields, with no overrides, need exactly 5.
EncodeResult encode_object(EncodeContext& ctx, const Object& object) {
  const std::optional<ClassLineage> lineage = ctx.table.lineage_of(object.tag);
  // `chain` only views its tags, so `fallback` has to stay alive for the whole loop when the table
  // gives no lineage.
  const std::vector<std::uint16_t> fallback =
      lineage ? std::vector<std::uint16_t>{} : ctx.table.ancestry(object.tag);
  const std::span<const std::uint16_t> chain =
      lineage ? lineage->ancestry : std::span<const std::uint16_t>(fallback);
  std::size_t next = 0;
  const auto& fields = object.fields;
  for (const std::uint16_t d : chain) {
    const ClassDef* cd = ctx.table.class_def(d);
    if (!cd) return refuse(fmt::format("unknown class tag {:#x}", d));
    for (const FieldDef& fd : cd->fields) {
      if (next >= fields.size())
        return refuse(fmt::format("{}: missing field {}", cd->name, fd.name_text()));
      const ObjectField& f = fields[next];
      if (!same_name(f, fd))
        return refuse(
            fmt::format("{}: field {} where {} expected", cd->name, f.name_text(), fd.name_text()));
      auto done = encode_value(ctx, fd, f.value, fd.class_ref);
      if (!done) return done;
      ++next;
    }
    if (!ctx.overrides.empty()) {
      // A class with an override length has one more field after its declared ones, taken by
      // position: hex text that is appended as raw bytes. The decoded size must equal that length,
      // so a length of 4 needs 8 digits.
      auto it = ctx.overrides.find(d);
      if (it != ctx.overrides.end()) {
        if (next >= fields.size()) return refuse("missing override bytes");
        const auto* hex = fields[next].value.get_if<av::Str>();
        if (!hex) return refuse("override bytes are not hex");
        const std::size_t before = ctx.out.size();
        auto done = append_hex(ctx.out, hex->value);
        if (!done) return done;
        if (ctx.out.size() - before != it->second) return refuse("override length changed");
        ++next;
      }
    }
  }
  // Fields left over would otherwise be lost from the output without a word.
  if (next != fields.size()) return refuse(fmt::format("class {:#x}: extra fields", object.tag));
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> encode_object_to_vec(
    const ClassTable& table, const OverrideLengths& overrides, const Object& object) {
  std::vector<std::uint8_t> out;
  EncodeContext ctx{table, overrides, out};
  auto done = encode_object(ctx, object);
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

// Writes a 4-byte count of UTF-16 units, then the units at 2 bytes each, low byte first. An empty
// text is just four zero bytes.
EncodeResult write_utf16_string(std::vector<std::uint8_t>& out, std::string_view text,
                                std::string_view field_name) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // Has to come first: the loop below takes lengths from lead bytes and reads the bytes that
  // follow without checking them.
  if (describe_invalid_utf8({bytes, text.size()}))
    return refuse(fmt::format("{}: string is not valid UTF-8", field_name));
  // The count is known only after the loop, so its place is held with zeros. It is kept as an
  // index because growing `out` may move its bytes.
  const std::size_t count_at = out.size();
  put_le(out, 0, 4);
  std::uint64_t units = 0;
  auto unit = [&](std::uint32_t u) {
    put_le(out, u, 2);
    ++units;
  };
  for (std::size_t i = 0; i < text.size();) {
    const std::uint8_t b = bytes[i];
    std::uint32_t cp;
    std::size_t len;
    if (b < 0x80) {
      cp = b, len = 1;
    } else if (b < 0xE0) {
      cp = b & 0x1F, len = 2;
    } else if (b < 0xF0) {
      cp = b & 0x0F, len = 3;
    } else {
      cp = b & 0x07, len = 4;
    }
    // Each following byte adds 6 bits: c3 a9 gives 3 << 6 | 0x29 = 0xe9.
    for (std::size_t k = 1; k < len; ++k) cp = cp << 6 | (bytes[i + k] & 0x3F);
    i += len;
    if (cp >= 0x10000) {
      // Code points past 16 bits take two units and count as two: 0x1f600 less 0x10000 is 0xf600,
      // which splits into 0xd83d and 0xde00.
      cp -= 0x10000;
      unit(0xD800 | (cp >> 10));
      unit(0xDC00 | (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  // The decoder refuses longer strings; never write one it cannot read back.
  if (units > kMaxArchiveStringUnits)
    return refuse(fmt::format("{}: string of {} UTF-16 units is longer than {}", field_name, units,
                              kMaxArchiveStringUnits));
  for (unsigned k = 0; k < 4; ++k) out[count_at + k] = static_cast<std::uint8_t>(units >> (8 * k));
  return {};
}

// Writes the root's tag once, then every object in the order of `record.objects` with no tag in
// front of it, then the raw tail unchanged. Objects must keep that order, since pointers are
// written with the indices they already hold.
std::expected<std::vector<std::uint8_t>, std::string> encode_record_body(
    const ClassTable& table, const OverrideLengths& overrides, const DecodedRecord& record) {
  // A record that failed to decode is turned away before its objects are looked at, so a partial
  // one is not written as if it were whole.
  if (record.error) return refuse("record did not decode: " + record.error->msg);
  const Object* root = record.root();
  if (!root) return refuse("record has no objects");
  std::vector<std::uint8_t> out;
  put_le(out, root->tag, 2);
  EncodeContext ctx{table, overrides, out};
  for (const ObjectEntry& entry : record.objects) {
    auto done = encode_object(ctx, entry.object);
    if (!done) return std::unexpected(std::move(done.error()));
  }
  out.insert(out.end(), record.raw_tail.begin(), record.raw_tail.end());
  return out;
}

}  // namespace quelmar
