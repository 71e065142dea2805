/*
 * Decodes a building model from MessagePack bytes. read_ifc_model parses one value into a node
 * tree, has a Reader walk it from node 0, runs check_ifc_model_indexes on the result, and moves
 * the caller's offset once all three have succeeded. Reader's methods take a node's index and fill
 * an output reference; on false the reason is in `error`, and callers hand the false straight up.
 * The text table is read ahead of the model's other fields, because entities may give a text as a
 * position in it. Long entity lists are split into runs on the pool, with a Reader for each run
 * over the same tree.
 */
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>

#include "quelmar/base/utf8_check.hpp"
#include "quelmar/ifc/ifc_model_codec.hpp"
#include "quelmar/ifc/msgpack_tree.hpp"
#include "quelmar/ifc/profile_fields.hpp"
#include "quelmar/ifc/property_runs.hpp"
#include "quelmar/ifc/stored_form_errors.hpp"
#include "quelmar/ifc/stored_names.hpp"

// The whole model value is parsed once into a flat node tree (iteratively,
// with the nesting limit), then decoded from it without recursion: only
// Boolean solids nest without bound, and they are read from a work list.
//
// Entities are the snapshot's buffered values, everything else is read as a
// stream; `Setting` carries the few places where the two are worded or
// accept differently.

namespace quelmar {
namespace {

namespace names = stored_names;
namespace err = stored_form;
using Names = std::span<const std::string_view>;

// Passed down through the readers, since the same solid, profile or point can sit in an entity
// (Buffered) or in a representation map (Stream). It picks the wording for over-long arrays and
// wrong maps, and decides which bare values and integer widths may name a field or a variant.
enum class Setting : std::uint8_t { Buffered, Stream };

// Stands for "no node" wherever a node index is expected: a bare variant's body, a tag not found
// yet, a record without a key to skip.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Room set aside before a list's elements arrive, at most 1 MiB of elements,
// whatever the array header announces; the list grows past it as elements
// come.
constexpr std::size_t kPointReserve = 43'690;
// A triangle is three 32-bit corners, 12 bytes, and 1,048,576 / 12 gives 87,381. Likewise a point
// of three doubles takes 24 bytes, which gives 43,690.
constexpr std::size_t kTriangleReserve = 87'381;
// An outline point is two doubles, 16 bytes, and 1,048,576 / 16 is 65,536.
constexpr std::size_t kOutlineReserve = 65'536;
// A plain count for the lists of other element types, whatever the size of their elements.
constexpr std::size_t kDefaultReserve = 4'096;

// The values of a record: an array's elements, or a map's entries; an
// entity's tag is left out (the first element, or the entry keyed `skip`).
struct Entries {
  // Tells how `first` and `count` are to be read: for a map, `first` is the first key's node and
  // `count` the number of key and value pairs; for an array they are the first value and the
  // number of values.
  bool map = false;
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  // The node index of the tag's key, compared by position and not by name. It stays kNone for
  // arrays, where the tag is left out by moving `first` past it.
  std::uint32_t skip_key = kNone;
};

// The two forms have separate rules for what may be missing: an array can lack values at its end
// alone, so a count is enough, while a map can lack fields anywhere, so it needs a bit for each.
// The views are not owned; a description built at run time must outlive the spec.
struct RecordSpec {
  std::string_view description;  // "struct Storey"
  Names fields;
  std::size_t array_min;       // values an array must hold
  std::uint32_t map_required;  // bit i: field i must be given in a map
};

// Builds map_required from field numbers: bits({0, 2}) is 1 | 4 = 5. The mask has 32 bits, so
// field numbers must stay below 32.
constexpr std::uint32_t bits(std::initializer_list<int> fields) {
  std::uint32_t b = 0;
  for (const int f : fields) b |= 1u << f;
  return b;
}

// Holds the state of one walk over a tree: the error text, the text table, the cache of recent
// texts and the property runs. The methods change these without locks, so a Reader belongs to one
// thread at a time; read_entities makes one per run for that reason.
class Reader {
 public:
  explicit Reader(const MsgpackTree& tree) : tree_(tree) {}

  // Has meaning after a method has returned false. A later failure overwrites it, so it must be
  // moved out before the reader is used further.
  std::string error;

  // ---- Diagnostics.

  bool fail(std::string text) {
    // Returns false so that a caller can set the text and give up in one statement.
    error = std::move(text);
    return false;
  }
  bool invalid_type(std::uint32_t i, std::string_view expected) {
    return fail(err::invalid_type(err::describe(tree_, node(i)), expected));
  }
  bool invalid_value(std::uint32_t i, std::string_view expected) {
    return fail(err::invalid_value(err::describe(tree_, node(i)), expected));
  }

  const MsgpackNode& node(std::uint32_t i) const { return tree_.nodes[i]; }
  // The node after the whole value at `i`, nested values included. For [1, [2, 3], 4] with the
  // outer array at node 0, the inner array is node 2 and its numbers are 3 and 4, so next(2) is 5.
  // A container's first child is at i + 1, and stepping with next from there visits its children
  // without entering them.
  std::uint32_t next(std::uint32_t i) const { return tree_.next(i); }
  bool is_nil(std::uint32_t i) const { return node(i).kind == MsgpackKind::Nil; }

  // ---- Scalars.

  // A use of the model's text table: its position there. Only a model that
  // has a table reads an integer as a text; without one it stays the wrong
  // type it always was.
  const SharedText* table_text(std::uint32_t i) {
    const MsgpackNode& n = node(i);
    if (n.kind != MsgpackKind::Uint || texts_.empty()) return nullptr;
    // Positions count from zero: a table of 5 texts takes 0 to 4. The error is set here, so
    // callers that have already made sure of an integer and a table can take a null as a failure.
    if (n.u >= texts_.size()) {
      fail("text position " + std::to_string(n.u) + " is past the model's " +
           std::to_string(texts_.size()) + " texts");
      return nullptr;
    }
    return &texts_[n.u];
  }

  // Gives the caller a string of its own, copied out of the table or the tree. Binary values are
  // taken as text too, as long as their bytes are valid UTF-8.
  bool read_text(std::uint32_t i, std::string& out) {
    const MsgpackNode& n = node(i);
    if (n.kind == MsgpackKind::Uint && !texts_.empty()) {
      const SharedText* text = table_text(i);
      if (!text) return false;
      out.assign(text->view());
      return true;
    }
    if (n.kind == MsgpackKind::Str || n.kind == MsgpackKind::Bin) {
      const std::string_view s = tree_.bytes_of(n);
      if (!is_valid_utf8(s)) return fail(err::invalid_value("byte array", "a string"));
      out.assign(s);
      return true;
    }
    return invalid_type(i, "a string");
  }

  // Names and texts a model repeats over its elements come back as one
  // shared text each, as the conversion made them: a text is looked up
  // among the recent ones of its hash slot, so a unique one costs no more
  // than a slot's overwrite.
  bool read_text(std::uint32_t i, SharedText& out) {
    const MsgpackNode& n = node(i);
    if (n.kind == MsgpackKind::Uint && !texts_.empty()) {
      const SharedText* text = table_text(i);
      if (!text) return false;
      out = *text;
      return true;
    }
    if (n.kind == MsgpackKind::Str || n.kind == MsgpackKind::Bin) {
      const std::string_view s = tree_.bytes_of(n);
      // Set aside on the first text met in place, so a reader whose texts all come from the table
      // does without the slots.
      if (recent_texts_.empty()) recent_texts_.resize(kRecentTexts);
      RecentText& slot = recent_texts_[std::hash<std::string_view>{}(s) % kRecentTexts];
      // The second test matters for the empty text: an unused slot has empty bytes, which would
      // compare equal to it although no text is stored there. On a hit the UTF-8 check is skipped,
      // because a slot is filled after its bytes have passed it. Two texts that fall in one slot
      // just replace each other, which costs sharing but not correctness.
      if (slot.bytes != s || !slot.text) {
        if (!is_valid_utf8(s)) return fail(err::invalid_value("byte array", "a string"));
        slot = {s, SharedText(s)};
      }
      out = *slot.text;
      return true;
    }
    return invalid_type(i, "a string");
  }

  bool read_opt_text(std::uint32_t i, std::optional<std::string>& out) {
    if (is_nil(i)) {
      out.reset();
      return true;
    }
    return read_text(i, out.emplace());
  }

  // Integers are accepted where a number is expected. Beyond 2^53 the conversion rounds:
  // 9007199254740993 becomes 9007199254740992.
  bool read_f64(std::uint32_t i, double& out) {
    const MsgpackNode& n = node(i);
    switch (n.kind) {
      case MsgpackKind::Uint: out = static_cast<double>(n.u); return true;
      case MsgpackKind::Int: out = static_cast<double>(n.i); return true;
      case MsgpackKind::F32:
      case MsgpackKind::F64: out = n.f; return true;
      default: return invalid_type(i, "f64");
    }
  }

  bool read_opt_f64(std::uint32_t i, std::optional<double>& out) {
    if (is_nil(i)) {
      out.reset();
      return true;
    }
    return read_f64(i, out.emplace());
  }

  bool read_i64(std::uint32_t i, std::int64_t& out) {
    const MsgpackNode& n = node(i);
    if (n.kind == MsgpackKind::Int) {
      out = n.i;
      return true;
    }
    if (n.kind == MsgpackKind::Uint) {
      // Tested before the cast, as 2^63 and above have no signed 64-bit counterpart and would come
      // out negative.
      if (n.u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return invalid_value(i, "i64");
      out = static_cast<std::int64_t>(n.u);
      return true;
    }
    return invalid_type(i, "i64");
  }

  // An unsigned integer no larger than `max`, named `what` in errors.
  bool read_unsigned(std::uint32_t i, std::uint64_t max, std::string_view what,
                     std::uint64_t& out) {
    const MsgpackNode& n = node(i);
    if (n.kind == MsgpackKind::Uint) {
      if (n.u > max) return invalid_value(i, what);
      out = n.u;
      return true;
    }
    if (n.kind == MsgpackKind::Int) {
      // The sign is tested first: cast to unsigned, -1 would turn into 2^64 - 1 and pass when
      // `max` is that large, as it is for read_index.
      if (n.i < 0 || static_cast<std::uint64_t>(n.i) > max) return invalid_value(i, what);
      out = static_cast<std::uint64_t>(n.i);
      return true;
    }
    return invalid_type(i, what);
  }

  bool read_index(std::uint32_t i, std::uint64_t& out) {
    return read_unsigned(i, std::numeric_limits<std::uint64_t>::max(), "usize", out);
  }

  // An element's link, set aside only when one is given: a stored model's
  // elements are mostly without. The mark of none is refused as an index, as
  // one past its list is by the check after reading: taken, it would read
  // back as none without a word.
  bool read_link(std::uint32_t i, BuildingElement& e, OptionalIndex ElementLinks::*link) {
    if (is_nil(i)) {
      // links_if_any is asked here because edit_links would set links aside for an element that
      // has none. A nil then just clears the link if the links are there.
      if (ElementLinks* links = e.links_if_any()) (links->*link).reset();
      return true;
    }
    std::uint64_t index = 0;
    if (!read_index(i, index)) return false;
    if (index > OptionalIndex::kMaxIndex)
      return invalid_value(i, "an index, below the mark of none");
    e.edit_links().*link = index;
    return true;
  }

  bool read_bool(std::uint32_t i, bool& out) {
    if (node(i).kind != MsgpackKind::Bool) return invalid_type(i, "a boolean");
    out = node(i).b;
    return true;
  }

  // ---- Identifiers.

  // An unsigned integer that a reader takes as a field position or a
  // variant index: from a buffered value only the 8- and 64-bit kinds.
  bool identifier_integer(const MsgpackNode& n, Setting s) const {
    return n.kind == MsgpackKind::Uint && (s == Setting::Stream || n.width == 1 || n.width == 8);
  }

  // A linear search, giving the first match or -1. The position found is used as a field number or
  // variant index, so the order of the name lists is part of the format the switches below rely
  // on.
  static int find_name(std::string_view key, Names list) {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i] == key) return static_cast<int>(i);
    return -1;
  }

  // The variant index named by the key at `i`, or -1 after an error.
  int variant_of(std::uint32_t i, Names variants, Setting s) {
    const MsgpackNode& n = node(i);
    if (n.kind == MsgpackKind::Str || n.kind == MsgpackKind::Bin) {
      const std::string_view key = tree_.bytes_of(n);
      const int found = find_name(key, variants);
      // An unknown variant is an error, unlike an unknown field, which field_of lets the caller
      // skip: without its variant a body cannot be decoded.
      if (found < 0) fail(err::unknown_variant(key, variants));
      return found;
    }
    if (identifier_integer(n, s)) {
      if (n.u >= variants.size()) {
        invalid_value(i, "variant index 0 <= i < " + std::to_string(variants.size()));
        return -1;
      }
      return static_cast<int>(n.u);
    }
    invalid_type(i, "variant identifier");
    return -1;
  }

  // Both are negative so that they cannot be mistaken for a field number. kSkip means the entry is
  // passed over and reading goes on; kError means `error` is set and the record is given up.
  static constexpr int kSkip = -1;
  static constexpr int kError = -2;

  int field_of(std::uint32_t key, Names fields, Setting s) {
    const MsgpackNode& n = node(key);
    if (n.kind == MsgpackKind::Str || n.kind == MsgpackKind::Bin) {
      const int found = find_name(tree_.bytes_of(n), fields);
      return found < 0 ? kSkip : found;
    }
    // An integer key is the field's position in the list. One past the end is skipped like an
    // unknown name, not refused.
    if (identifier_integer(n, s)) return n.u < fields.size() ? static_cast<int>(n.u) : kSkip;
    invalid_type(key, "field identifier");
    return kError;
  }

  // ---- Records.

  bool entries_of(std::uint32_t i, std::string_view description, Entries& out) {
    const MsgpackNode& n = node(i);
    if (n.kind == MsgpackKind::Array) {
      // For an empty container i + 1 is not a child but whatever follows it; the count of 0 keeps
      // callers from reading it.
      out = {false, i + 1, n.count, kNone};
      return true;
    }
    if (n.kind == MsgpackKind::Map) {
      out = {true, i + 1, n.count, kNone};
      return true;
    }
    return invalid_type(i, description);
  }

  // Calls field(index, value node) for each field given, in the order given,
  // then checks what is missing or left over.
  template <class F>
  bool read_fields(const Entries& e, const RecordSpec& spec, Setting s, F&& field) {
    const std::size_t n_fields = spec.fields.size();
    if (!e.map) {
      std::uint32_t at = e.first;
      // Values are decoded up to the number of known fields before the length is judged, so a bad
      // value near the front is reported ahead of a wrong count.
      const std::size_t taken = std::min<std::size_t>(e.count, n_fields);
      for (std::size_t f = 0; f < taken; ++f) {
        if (!field(f, at)) return false;
        at = next(at);
      }
      // With four fields and array_min 3, as for an extrusion, 3 and 4 values pass, 2 are too few
      // and 5 too many. Fields not reached keep what the caller had put in them.
      if (e.count < spec.array_min)
        return fail(err::invalid_length(e.count, err::with_count(spec.description, n_fields)));
      if (e.count > n_fields) {
        return fail(s == Setting::Buffered
                        ? err::invalid_length(e.count, err::in_sequence(n_fields))
                        : err::array_incorrect_length(n_fields));
      }
      return true;
    }
    // Bit f is set once field f has been given. It serves both the duplicate test and the check
    // for missing fields after the loop.
    std::uint32_t seen = 0;
    std::uint32_t key = e.first;
    for (std::uint32_t k = 0; k < e.count; ++k) {
      const std::uint32_t value = next(key);
      // Found before the entry is looked at, so that skipped entries, however deeply nested their
      // values, are stepped over in the same way as the ones read.
      const std::uint32_t after = next(value);
      if (key != e.skip_key) {
        const int f = field_of(key, spec.fields, s);
        if (f == kError) return false;
        if (f != kSkip) {
          if (seen & (1u << f)) return fail(err::duplicate_field(spec.fields[f]));
          seen |= 1u << f;
          if (!field(static_cast<std::size_t>(f), value)) return false;
        }
      }
      key = after;
    }
    // For a classification the mask is 5, its source and items. If just the source was given,
    // `seen` is 1, bit 2 is required but not set, and the third field is named as missing.
    for (std::size_t f = 0; f < n_fields; ++f) {
      if ((spec.map_required & (1u << f)) && !(seen & (1u << f)))
        return fail(err::missing_field(spec.fields[f]));
    }
    return true;
  }

  template <class F>
  bool read_record(std::uint32_t i, const RecordSpec& spec, Setting s, F&& field) {
    Entries e;
    if (!entries_of(i, spec.description, e)) return false;
    return read_fields(e, spec, s, field);
  }

  template <class T, class F>
  bool read_list(std::uint32_t i, std::size_t reserve_cap, std::vector<T>& out, F&& one) {
    const MsgpackNode& n = node(i);
    if (n.kind != MsgpackKind::Array) return invalid_type(i, "a sequence");
    out.clear();
    out.reserve(std::min<std::size_t>(n.count, reserve_cap));
    std::uint32_t at = i + 1;
    for (std::uint32_t k = 0; k < n.count; ++k) {
      // The element is made first and filled in place. The reference is good until the next
      // emplace_back, which may move the list, so `one` must not keep it. After a failure the list
      // holds the elements so far, the last one perhaps half read.
      if (!one(at, out.emplace_back())) return false;
      at = next(at);
    }
    return true;
  }

  // A fixed-length array of numbers (points, directions, outline points).
  template <std::size_t N, class T>
  bool read_numbers(std::uint32_t i, Setting s, std::string_view description, T& out) {
    const MsgpackNode& n = node(i);
    if (n.kind != MsgpackKind::Array) return invalid_type(i, description);
    std::uint32_t at = i + 1;
    // As with records, the first N numbers are read before the length is judged. Reading stops at
    // N, so an over-long array cannot write past `out`.
    const std::size_t taken = std::min<std::size_t>(n.count, N);
    for (std::size_t k = 0; k < taken; ++k) {
      if (!read_f64(at, out[k])) return false;
      at = next(at);
    }
    if (n.count < N) return fail(err::invalid_length(n.count, description));
    if (n.count > N) {
      return fail(s == Setting::Buffered ? err::invalid_length(n.count, err::in_sequence(N))
                                         : err::array_incorrect_length(N));
    }
    return true;
  }

  bool read_point3(std::uint32_t i, Setting s, Point3& out) {
    return read_numbers<3>(i, s, "an array of length 3", out);
  }

  bool read_points(std::uint32_t i, Setting s, std::vector<Point3>& out) {
    return read_list(i, kPointReserve, out,
                     [&](std::uint32_t at, Point3& p) { return read_point3(at, s, p); });
  }

  // The corners are checked here for fitting 32 bits alone. Whether they lie within the solid's
  // vertices is left to check_ifc_model_indexes, since in a map the triangles may come before the
  // vertices.
  bool read_triangle(std::uint32_t i, Setting s, BrepTriangle& out) {
    const MsgpackNode& n = node(i);
    if (n.kind != MsgpackKind::Array) return invalid_type(i, "tuple struct BrepTriangle");
    std::uint32_t at = i + 1;
    const std::size_t taken = std::min<std::size_t>(n.count, 3);
    for (std::size_t k = 0; k < taken; ++k) {
      std::uint64_t v = 0;
      if (!read_unsigned(at, std::numeric_limits<std::uint32_t>::max(), "u32", v)) return false;
      out[k] = static_cast<std::uint32_t>(v);
      at = next(at);
    }
    if (n.count < 3)
      return fail(err::invalid_length(n.count, "tuple struct BrepTriangle with 3 elements"));
    if (n.count > 3) {
      return fail(s == Setting::Buffered ? err::invalid_length(n.count, err::in_sequence(3))
                                         : err::array_incorrect_length(3));
    }
    return true;
  }

  // ---- Externally tagged enums: a one-entry map from the variant to its
  // body, or the bare variant. `body` is kNone for a bare variant.

  bool enum_envelope(std::uint32_t i, Setting s, std::uint32_t& key, std::uint32_t& body) {
    // Finds the key and body nodes without decoding either. {"X": [1, 2]} at node 5 gives key 6
    // and body 7; a bare "X" at node 5 gives key 5 and body kNone. Callers must test for kNone
    // before using the body as a node index.
    const MsgpackNode& n = node(i);
    if (n.kind == MsgpackKind::Map) {
      if (n.count != 1) {
        return fail(s == Setting::Buffered ? err::invalid_value("map", "map with a single key")
                                           : err::array_incorrect_length(n.count));
      }
      key = i + 1;
      body = next(key);
      return true;
    }
    // A buffered bare variant has to be a valid UTF-8 string. In a stream the value goes on as it
    // is, and variant_of decides whether it can name a variant.
    if (s == Setting::Buffered &&
        !(n.kind == MsgpackKind::Str && is_valid_utf8(tree_.bytes_of(n)))) {
      return invalid_type(i, "string or map");
    }
    key = i;
    body = kNone;
    return true;
  }

  bool read_profile(std::uint32_t i, Setting s, ProfileDef& out) {
    std::uint32_t key = 0, body = 0;
    if (!enum_envelope(i, s, key, body)) return false;
    const int v = variant_of(key, names::kProfileVariants, s);
    if (v < 0) return false;
    if (body == kNone) return fail(err::invalid_type("unit variant", "struct variant"));
    const std::string_view name = names::kProfileVariants[static_cast<std::size_t>(v)];
    // The spec below holds a view of this string, which is why the spec is built per call and not
    // static as where the description is a literal.
    const std::string description = "struct variant ProfileDef::" + std::string(name);
    const MsgpackNode& b = node(body);
    if (b.kind != MsgpackKind::Array && b.kind != MsgpackKind::Map)
      return invalid_type(body, s == Setting::Buffered ? "struct variant" : description);
    // The alternative is put in place before its fields are read, because the dimension pointers
    // taken below point into `out`. The variant names must be listed in the order of ProfileDef's
    // alternatives, as one index serves both.
    out = variant_at<ProfileDef>(static_cast<std::size_t>(v));
    const Names fields = profile_fields::names(static_cast<std::size_t>(v));
    // Every field of a profile is required, in both forms: with 3 fields the mask is (1 << 3) - 1
    // = 7.
    const RecordSpec spec{description, fields, fields.size(),
                          static_cast<std::uint32_t>((1u << fields.size()) - 1)};
    Entries e;
    // The result can be ignored, as the body was just found to be an array or a map.
    entries_of(body, description, e);
    if (auto* outline = std::get_if<ArbitraryClosedProfile>(&out)) {
      // An outline's value is its list of points, so the field number is not looked at.
      return read_fields(e, spec, s, [&](std::size_t, std::uint32_t at) {
        return read_list(at, kOutlineReserve, outline->points, [&](std::uint32_t p, Point2& pt) {
          return read_numbers<2>(p, s, "an array of length 2", pt);
        });
      });
    }
    // Gives a pointer to each dimension, in the order of the field names, so one loop reads
    // whatever plain profile this is.
    const auto dims = profile_fields::dimensions(out);
    return read_fields(
        e, spec, s, [&](std::size_t f, std::uint32_t at) { return read_f64(at, *dims.fields[f]); });
  }

  bool read_opt_profile(std::uint32_t i, Setting s, BoxedOptional<ProfileDef>& out) {
    if (is_nil(i)) {
      out.reset();
      return true;
    }
    return read_profile(i, s, out.emplace());
  }

  bool read_extrusion(std::uint32_t i, Setting s, Extrusion& out) {
    static constexpr RecordSpec spec{"struct Extrusion", names::kExtrusionFields, 3,
                                     bits({0, 1, 2})};
    // The fourth field may be missing in both forms, and then nothing below would touch the
    // override; clearing it first makes a missing one mean none.
    out.profile_override.reset();
    return read_record(i, spec, s, [&](std::size_t f, std::uint32_t at) {
      switch (f) {
        case 0: return read_f64(at, out.width_feet);
        case 1: return read_f64(at, out.depth_feet);
        case 2: return read_f64(at, out.height_feet);
        default: return read_opt_profile(at, s, out.profile_override);
      }
    });
  }

  bool read_boolean_op(std::uint32_t i, Setting s, IfcBooleanOp& out) {
    const MsgpackNode& n = node(i);
    std::uint32_t key = i;
    if (n.kind == MsgpackKind::Map) {
      if (n.count != 1) {
        return fail(s == Setting::Buffered ? err::invalid_value("map", "map with a single key")
                                           : err::array_incorrect_length(n.count));
      }
      key = i + 1;
      const std::uint32_t value = next(key);
      const int v = variant_of(key, names::kBooleanOps, s);
      if (v < 0) return false;
      const MsgpackNode& val = node(value);
      // The variant carries no data, so in the map form its value must be nil or an empty map.
      if (!(val.kind == MsgpackKind::Nil || (val.kind == MsgpackKind::Map && val.count == 0)))
        return invalid_type(value, "unit");
      out = static_cast<IfcBooleanOp>(v);
      return true;
    }
    const bool key_kind =
        n.kind == MsgpackKind::Str || n.kind == MsgpackKind::Bin || n.kind == MsgpackKind::Uint;
    // A stream value of another kind is not refused here but by variant_of, which words the error
    // differently.
    if (!key_kind && s == Setting::Buffered) return invalid_type(i, "string or map");
    const int v = variant_of(key, names::kBooleanOps, s);
    if (v < 0) return false;
    out = static_cast<IfcBooleanOp>(v);
    return true;
  }

  // Reads a solid and all its operands from a work list: Boolean operand
  // trees nest as deep as the nesting limit lets them.
  bool read_solid(std::uint32_t root, Setting s, SolidShape& out) {
    struct Job {
      std::uint32_t node;
      SolidShape* into;
    };
    // A job pairs a node with the solid it fills. The pointers stay good because a solid's
    // alternative is set once, before its operands are queued, and is not replaced while they
    // wait.
    std::vector<Job> jobs{{root, &out}};
    while (!jobs.empty()) {
      const Job job = jobs.back();
      jobs.pop_back();
      std::uint32_t key = 0, body = 0;
      if (!enum_envelope(job.node, s, key, body)) return false;
      const int v = variant_of(key, names::kSolidVariants, s);
      if (v < 0) return false;
      if (body == kNone) {
        return fail(
            err::invalid_type("unit variant", v == 3 ? "newtype variant" : "struct variant"));
      }
      SolidShape& solid = *job.into;
      // The extruded solid's body is itself an extrusion record, so it is handed over whole and
      // the checks for a struct body below do not apply to it.
      if (v == 3) {
        if (!read_extrusion(body, s, solid.shape.emplace<ExtrudedArea>().extrusion)) return false;
        continue;
      }
      const std::string_view name = names::kSolidVariants[static_cast<std::size_t>(v)];
      const std::string description = "struct variant SolidShape::" + std::string(name);
      const MsgpackNode& b = node(body);
      if (b.kind != MsgpackKind::Array && b.kind != MsgpackKind::Map)
        return invalid_type(body, s == Setting::Buffered ? "struct variant" : description);
      Entries e;
      entries_of(body, description, e);
      bool ok = true;
      switch (v) {
        case 0: {
          auto& r = solid.shape.emplace<RevolvedArea>();
          const RecordSpec spec{description, names::kRevolvedAreaFields, 4, bits({0, 1, 2, 3})};
          ok = read_fields(e, spec, s, [&](std::size_t f, std::uint32_t at) {
            switch (f) {
              case 0: return read_profile(at, s, r.profile);
              case 1: return read_point3(at, s, r.axis_origin_feet);
              case 2: return read_point3(at, s, r.axis_direction);
              default: return read_f64(at, r.angle_radians);
            }
          });
          break;
        }
        case 1: {
          auto& r = solid.shape.emplace<BooleanResult>();
          const RecordSpec spec{description, names::kBooleanResultFields, 3, bits({0, 1, 2})};
          // The operands' nodes are just noted here and decoded by later turns of the loop. Once
          // read_fields has succeeded both are set, since three values or all three named fields
          // are required in either form.
          std::uint32_t a = kNone, c = kNone;
          ok = read_fields(e, spec, s, [&](std::size_t f, std::uint32_t at) {
            if (f == 0) return read_boolean_op(at, s, r.op);
            (f == 1 ? a : c) = at;
            return true;
          });
          if (ok) {
            // operand_a is read first, as the tree is written.
            jobs.push_back({c, &*r.operand_b});
            jobs.push_back({a, &*r.operand_a});
          }
          break;
        }
        case 2: {
          auto& r = solid.shape.emplace<FacetedBrep>();
          const RecordSpec spec{description, names::kFacetedBrepFields, 2, bits({0, 1})};
          ok = read_fields(e, spec, s, [&](std::size_t f, std::uint32_t at) {
            // The two lists can arrive in either order in a map, and neither read depends on the
            // other.
            if (f == 0) return read_points(at, s, r.vertices_feet);
            return read_list(
                at, kTriangleReserve, r.triangles,
                [&](std::uint32_t t, BrepTriangle& tri) { return read_triangle(t, s, tri); });
          });
          break;
        }
        default: {
          auto& r = solid.shape.emplace<SweptPath>();
          const RecordSpec spec{description, names::kSweptPathFields, 3, bits({0, 1, 2})};
          ok = read_fields(e, spec, s, [&](std::size_t f, std::uint32_t at) {
            switch (f) {
              case 0: return read_profile(at, s, r.profile);
              case 1: return read_points(at, s, r.directrix_points_feet);
              default: return read_point3(at, s, r.fixed_reference);
            }
          });
          break;
        }
      }
      if (!ok) return false;
    }
    return true;
  }

  bool read_opt_solid(std::uint32_t i, Setting s, BoxedOptional<SolidShape>& out) {
    if (is_nil(i)) {
      out.reset();
      return true;
    }
    return read_solid(i, s, out.emplace());
  }

  // ---- Properties (inside entities, so always buffered).

  bool read_property_value(std::uint32_t i, PropertyValue& out) {
    static constexpr std::string_view kDescription = "adjacently tagged enum PropertyValue";
    const MsgpackNode& n = node(i);
    // A map may give the value before the kind that says how to read it, so both nodes are found
    // first and decoded together at the end.
    std::uint32_t tag = kNone, content = kNone;
    if (n.kind == MsgpackKind::Array) {
      if (n.count == 0) return fail(err::invalid_length(0, kDescription));
      tag = i + 1;
      if (n.count == 1) {
        // The kind is checked even though the value is missing, so an unknown kind is reported in
        // preference to the wrong length. The map form below does the same.
        if (variant_of(tag, names::kPropertyValueVariants, Setting::Buffered) < 0) return false;
        return fail(err::invalid_length(1, kDescription));
      }
      content = next(tag);
    } else if (n.kind == MsgpackKind::Map) {
      std::uint32_t key = i + 1;
      for (std::uint32_t k = 0; k < n.count; ++k) {
        const std::uint32_t value = next(key);
        const MsgpackNode& kn = node(key);
        if (kn.kind == MsgpackKind::Str || kn.kind == MsgpackKind::Bin) {
          const std::string_view name = tree_.bytes_of(kn);
          if (name == "kind") {
            if (tag != kNone) return fail(err::duplicate_field("kind"));
            tag = value;
          } else if (name == "value") {
            if (content != kNone) return fail(err::duplicate_field("value"));
            content = value;
          }
        }
        key = next(value);
      }
      if (tag == kNone) return fail(err::missing_field("kind"));
      if (content == kNone) {
        if (variant_of(tag, names::kPropertyValueVariants, Setting::Buffered) < 0) return false;
        return fail(err::missing_field("value"));
      }
    } else {
      return invalid_type(i, kDescription);
    }
    if (!read_tagged_value(tag, content, out)) return false;
    // Left until the value has been read, so an error in the first two elements comes before the
    // complaint about extra ones.
    if (n.kind == MsgpackKind::Array && n.count > 2)
      return fail(err::invalid_length(n.count, err::in_sequence(2)));
    return true;
  }

  bool read_tagged_value(std::uint32_t tag, std::uint32_t content, PropertyValue& out) {
    const int v = variant_of(tag, names::kPropertyValueVariants, Setting::Buffered);
    if (v < 0) return false;
    // Sets the alternative first; the visit below then picks the read from the type of its `value`
    // member, not from the number. This holds as long as the names are listed in the order of
    // PropertyValue's alternatives.
    out = variant_at<PropertyValue>(static_cast<std::size_t>(v));
    return std::visit(
        [&](auto& value) {
          using V = std::decay_t<decltype(value.value)>;
          if constexpr (std::is_same_v<V, SharedText>) {
            return read_text(content, value.value);
          } else if constexpr (std::is_same_v<V, bool>) {
            return read_bool(content, value.value);
          } else if constexpr (std::is_same_v<V, std::int64_t>) {
            return read_i64(content, value.value);
          } else {
            return read_f64(content, value.value);
          }
        },
        out);
  }

  // The positional form's flat list: name, tag and content of each property
  // in turn. A list of records begins with a record, a flat one with a name.
  bool read_flat_properties(std::uint32_t i, std::vector<Property>& out) {
    const MsgpackNode& n = node(i);
    // Six values are two properties and seven are refused before anything is read. The loop below
    // counts on whole triples, since it steps to the tag and the content without testing for the
    // end.
    if (n.count % 3 != 0)
      return fail("a flat property list of " + std::to_string(n.count) +
                  " values, not name, kind and value triples");
    out.clear();
    out.reserve(std::min<std::size_t>(n.count / 3, kDefaultReserve));
    std::uint32_t at = i + 1;
    for (std::uint32_t k = 0; k < n.count; k += 3) {
      Property& prop = out.emplace_back();
      const std::uint32_t tag = next(at);
      // Stepped with next, not by adding one, because a malformed tag or content may be a
      // container. The reads then refuse it by its type.
      const std::uint32_t content = next(tag);
      if (!read_text(at, prop.name) || !read_tagged_value(tag, content, prop.value)) return false;
      at = next(content);
    }
    return true;
  }

  bool flat_properties(std::uint32_t i) const {
    const MsgpackNode& n = node(i);
    // The count is tested before the first child is looked at, as an empty list has none. An empty
    // list is therefore read as a list of records and comes out empty.
    return n.kind == MsgpackKind::Array && n.count > 0 && !node(i + 1).container();
  }

  bool read_property_set(std::uint32_t i, PropertySet& out) {
    static constexpr RecordSpec set_spec{"struct PropertySet", names::kPropertySetFields, 2,
                                         bits({0, 1})};
    static constexpr RecordSpec property_spec{"struct Property", names::kPropertyFields, 2,
                                              bits({0, 1})};
    const Setting s = Setting::Buffered;
    return read_record(i, set_spec, s, [&](std::size_t f, std::uint32_t at) {
      if (f == 0) return read_text(at, out.name);
      // Gathered in a list of its own because split_after_id takes the finished list over; the set
      // gets its properties after they have all been read.
      std::vector<Property> read;
      const bool ok =
          flat_properties(at)
              ? read_flat_properties(at, read)
              : read_list(at, kDefaultReserve, read, [&](std::uint32_t p, Property& prop) {
                  return read_record(p, property_spec, s, [&](std::size_t pf, std::uint32_t pat) {
                    if (pf == 0) return read_text(pat, prop.name);
                    return read_property_value(pat, prop.value);
                  });
                });
      // The elements alike share their lists again, as the conversion
      // made them share.
      if (ok) out.properties = runs_.split_after_id(std::move(read));
      return ok;
    });
  }

  // ---- Entities: buffered values, internally tagged.

  bool read_entity(std::uint32_t i, IfcEntity& out) {
    const MsgpackNode& n = node(i);
    // In a map the kind may stand anywhere, so the entries are scanned once for it and read again
    // by read_fields, which passes over the tag's key by its node index.
    std::uint32_t tag = kNone;
    Entries rest;
    if (n.kind == MsgpackKind::Map) {
      std::uint32_t key = i + 1, tag_key = kNone;
      for (std::uint32_t k = 0; k < n.count; ++k) {
        const std::uint32_t value = next(key);
        const MsgpackNode& kn = node(key);
        if ((kn.kind == MsgpackKind::Str || kn.kind == MsgpackKind::Bin) &&
            tree_.bytes_of(kn) == "kind") {
          if (tag != kNone) return fail(err::duplicate_field("kind"));
          tag = value;
          tag_key = key;
        }
        key = next(value);
      }
      if (tag == kNone) return fail(err::missing_field("kind"));
      rest = {true, i + 1, n.count, tag_key};
    } else if (n.kind == MsgpackKind::Array) {
      if (n.count == 0) return fail(err::missing_field("kind"));
      tag = i + 1;
      // With the array at node 7 and a plain tag at 8, the values start at node 9. The count
      // leaves the tag out, so lengths in error messages do too.
      rest = {false, next(tag), n.count - 1, kNone};
    } else {
      return invalid_type(i, "internally tagged enum IfcEntity");
    }
    // The tag is read as it stands, not from the buffered copy, so any
    // unsigned integer names a variant.
    const int v = variant_of(tag, names::kEntityVariants, Setting::Stream);
    if (v < 0) return false;
    const Setting s = Setting::Buffered;
    switch (v) {
      case 0: {
        // A project's fields may all be left out in the map form, while the array form needs its
        // three values, nil where there is none.
        auto& p = out.emplace<Project>();
        static constexpr RecordSpec spec{"struct variant IfcEntity::Project", names::kProjectFields,
                                         3, 0};
        return read_fields(rest, spec, s, [&](std::size_t f, std::uint32_t at) {
          return read_opt_text(at, f == 0 ? p.name : f == 1 ? p.description : p.long_name);
        });
      }
      case 1: {
        auto& t = out.emplace<BuildingElementType>();
        static constexpr RecordSpec spec{"struct variant IfcEntity::BuildingElementType",
                                         names::kBuildingElementTypeFields, 3, bits({0, 1})};
        return read_fields(rest, spec, s, [&](std::size_t f, std::uint32_t at) {
          if (f == 2) return read_opt_text(at, t.description);
          return read_text(at, f == 0 ? t.ifc_type : t.name);
        });
      }
      // The element is made anew inside the variant, so fields the stored form leaves out keep
      // their defaults.
      case 2: return read_building_element(rest, out.emplace<BuildingElement>());
      default: {
        auto& t = out.emplace<TypeObject>();
        static constexpr RecordSpec spec{"struct variant IfcEntity::TypeObject",
                                         names::kTypeObjectFields, 2, bits({0, 1})};
        return read_fields(rest, spec, s, [&](std::size_t f, std::uint32_t at) {
          if (f == 0) return read_text(at, t.name);
          return read_list(at, kDefaultReserve, t.shape_representations,
                           [&](std::uint32_t r, std::string& text) { return read_text(r, text); });
        });
      }
    }
  }

  // The map form needs the type and the name alone. Links go through read_link and edit_links, so
  // an element stored without them gets no room for them.
  bool read_building_element(const Entries& rest, BuildingElement& e) {
    // Fields past `type_guid` may be missing from the end of an array.
    static constexpr RecordSpec spec{"struct variant IfcEntity::BuildingElement",
                                     names::kBuildingElementFields, 3, bits({0, 1})};
    const Setting s = Setting::Buffered;
    return read_fields(rest, spec, s, [&](std::size_t f, std::uint32_t at) {
      switch (f) {
        case 0: return read_text(at, e.ifc_type);
        case 1: return read_text(at, e.name);
        case 2: return read_opt_text(at, e.type_guid);
        case 3: return read_link(at, e, &ElementLinks::storey_index);
        case 4: return read_link(at, e, &ElementLinks::material_index);
        case 5:
          if (is_nil(at)) {
            e.property_set.reset();
            return true;
          }
          return read_property_set(at, e.property_set.emplace());
        case 6:
          if (is_nil(at)) {
            e.location_feet.reset();
            return true;
          }
          return read_point3(at, s, e.location_feet.emplace());
        case 7: return read_opt_f64(at, e.rotation_radians);
        case 8:
          if (is_nil(at)) {
            e.extrusion.reset();
            return true;
          }
          return read_extrusion(at, s, e.extrusion.emplace());
        case 9: return read_link(at, e, &ElementLinks::host_element_index);
        case 10: return read_link(at, e, &ElementLinks::material_layer_set_index);
        case 11: return read_link(at, e, &ElementLinks::material_profile_set_index);
        case 12:
          // read_opt_solid handles nil as well, but calling it means evaluating edit_links first,
          // which would set links aside just to hold an empty solid.
          if (is_nil(at)) {
            if (ElementLinks* links = e.links_if_any()) links->solid_shape.reset();
            return true;
          }
          return read_opt_solid(at, s, e.edit_links().solid_shape);
        default: return read_link(at, e, &ElementLinks::representation_map_index);
      }
    });
  }

  // ---- The model's own record and its other lists: read as a stream.

  bool read_classification_source(std::uint32_t i, ClassificationSource& out) {
    const Setting s = Setting::Stream;
    const Names variants = names::kClassificationSourceVariants;
    const MsgpackNode& n = node(i);
    // The map form carries text for variant 2 and nil for the other two; a bare name or index can
    // stand for those two, as they have no data.
    if (n.kind == MsgpackKind::Map) {
      if (n.count != 1) return fail(err::array_incorrect_length(n.count));
      const std::uint32_t key = i + 1, value = next(key);
      const int v = variant_of(key, variants, s);
      if (v < 0) return false;
      if (v == 2) return read_text(value, out.emplace<OtherClassification>().name);
      if (!is_nil(value)) return invalid_type(value, "unit");
      out = v == 0 ? ClassificationSource{OmniClass{}} : ClassificationSource{Uniformat{}};
      return true;
    }
    // Refused here to name the enum in the message; the remaining kinds are judged by variant_of.
    if (n.kind == MsgpackKind::Array || n.kind == MsgpackKind::Ext)
      return invalid_type(i, "enum ClassificationSource");
    const int v = variant_of(i, variants, s);
    if (v < 0) return false;
    if (v == 2) return fail(err::invalid_type("unit variant", "newtype variant"));
    out = v == 0 ? ClassificationSource{OmniClass{}} : ClassificationSource{Uniformat{}};
    return true;
  }

  bool read_classification(std::uint32_t i, Classification& out) {
    static constexpr RecordSpec spec{"struct Classification", names::kClassificationFields, 3,
                                     bits({0, 2})};
    static constexpr RecordSpec item_spec{"struct ClassificationItem",
                                          names::kClassificationItemFields, 2, bits({0})};
    const Setting s = Setting::Stream;
    return read_record(i, spec, s, [&](std::size_t f, std::uint32_t at) {
      if (f == 0) return read_classification_source(at, out.source);
      if (f == 1) return read_opt_text(at, out.edition);
      return read_list(at, kDefaultReserve, out.items,
                       [&](std::uint32_t it, ClassificationItem& item) {
                         return read_record(it, item_spec, s, [&](std::size_t g, std::uint32_t v) {
                           return g == 0 ? read_text(v, item.code) : read_opt_text(v, item.name);
                         });
                       });
    });
  }

  // Entities share nothing but the tree and the text table: runs of them
  // are read on the pool, each run by a reader of its own, into their
  // places in the list. The error given is the first in list order, as
  // reading them one after another would give. Each thread takes the
  // table's texts as copies of its own: an element's texts are shared
  // copies, and threads copying one text at once would all contend for its
  // one count.
  bool read_entities(std::uint32_t i, std::vector<IfcEntity>& out) {
    static constexpr std::size_t kRun = 2'048;
    const MsgpackNode& n = node(i);
    if (n.kind != MsgpackKind::Array) return invalid_type(i, "a sequence");
    // Up to 2,048 entities are read in place by this reader, with no copies of the table and no
    // tasks.
    if (n.count <= kRun) {
      return read_list(i, kDefaultReserve, out,
                       [&](std::uint32_t e, IfcEntity& entity) { return read_entity(e, entity); });
    }
    // The tree holds a node per entity, so the list is as long as the
    // input has shown.
    std::vector<std::uint32_t> starts;
    starts.reserve(n.count);
    // Entities take differing numbers of nodes, so the start of the k-th is known only by stepping
    // over those before it. Doing that once here lets a run begin at its own first entity.
    for (std::uint32_t k = 0, at = i + 1; k < n.count; ++k, at = next(at)) starts.push_back(at);
    out.clear();
    // The list gets its full length before the threads start. Each run writes to its own places,
    // and nothing moves the elements meanwhile.
    out.resize(n.count);
    // Rounded up: 5,000 entities give (5,000 + 2,047) / 2,048 = 3 runs, the last one covering
    // places 4,096 to 4,999.
    const std::size_t runs = (starts.size() + kRun - 1) / kRun;
    std::vector<std::string> errors(runs);
    // One char per run and not vector<bool>, whose packed bits would have threads writing to the
    // same byte.
    std::vector<char> failed(runs, 0);
    tbb::enumerable_thread_specific<std::vector<SharedText>> thread_texts;
    tbb::parallel_for(std::size_t{0}, runs, [&](std::size_t r) {
      std::vector<SharedText>& own = thread_texts.local();
      // True on a thread's first run, when its list is empty; later runs find the copies ready.
      // For a model without a table both sizes are 0 and nothing is copied.
      if (own.size() != texts_.size()) {
        own.reserve(texts_.size());
        for (const SharedText& text : texts_) own.emplace_back(text.view());
      }
      Reader reader(tree_);
      // The copies are lent to this run's reader and swapped back after the loop, which a failed
      // run reaches too, since it leaves by break. Without the swap back they would go with the
      // reader, and the thread's next run would have to make them again.
      reader.texts_.swap(own);
      const std::size_t end = std::min(starts.size(), (r + 1) * kRun);
      for (std::size_t k = r * kRun; k < end; ++k) {
        if (!reader.read_entity(starts[k], out[k])) {
          errors[r] = std::move(reader.error);
          failed[r] = 1;
          break;
        }
      }
      reader.texts_.swap(own);
    });
    // A run stops at its first bad entity, and runs are looked at in order, so the error kept is
    // the earliest in the list, whichever thread finished first.
    for (std::size_t r = 0; r < runs; ++r)
      if (failed[r]) return fail(std::move(errors[r]));
    return true;
  }

  // The model's text table, read before the entities that use it: the last
  // value of the positional form, or the entry keyed `texts`. A model
  // without one keeps its texts in place.
  bool read_text_table(std::uint32_t i) {
    static constexpr std::size_t kTextsField = 10;
    const MsgpackNode& n = node(i);
    std::uint32_t table = kNone;
    // The table is the eleventh value, at position 10, so an array of 10 has none. Ten steps from
    // the first value lead to it.
    if (n.kind == MsgpackKind::Array && n.count > kTextsField) {
      table = i + 1;
      for (std::size_t f = 0; f < kTextsField; ++f) table = next(table);
    } else if (n.kind == MsgpackKind::Map) {
      std::uint32_t key = i + 1;
      for (std::uint32_t k = 0; k < n.count; ++k) {
        const std::uint32_t value = next(key);
        // The key may be the name or the position. A key of the wrong type is passed by here and
        // refused when read_model goes over the same entries; so is a second table.
        if (field_of(key, names::kModelFields, Setting::Stream) == static_cast<int>(kTextsField))
          table = value;
        key = next(value);
      }
    }
    if (table == kNone) return true;
    // Read into a local list while texts_ is still empty. That way an integer inside the table is
    // refused as the wrong type instead of being taken as a position in a table that is not
    // finished.
    std::vector<SharedText> texts;
    if (!read_list(table, kDefaultReserve, texts,
                   [&](std::uint32_t t, SharedText& text) { return read_text(t, text); }))
      return false;
    texts_ = std::move(texts);
    return true;
  }

  bool read_model(std::uint32_t i, IfcModel& m) {
    static constexpr RecordSpec spec{"struct IfcModel", names::kModelFields, 10,
                                     bits({2, 3, 4, 5, 6, 7, 8, 9})};
    const Setting s = Setting::Stream;
    // Must come before the record: entities are field 2 and the table is field 10, so reading in
    // stored order would meet positions before there was a table to look them up in.
    if (!read_text_table(i)) return false;
    return read_record(i, spec, s, [&](std::size_t f, std::uint32_t at) -> bool {
      switch (f) {
        case 10: return true;  // the text table, read first
        case 0: return read_opt_text(at, m.project_name);
        case 1: return read_opt_text(at, m.description);
        // The links read here point into lists that come later, such as storeys and materials, so
        // their range cannot be tested yet.
        case 2: return read_entities(at, m.entities);
        case 3:
          return read_list(
              at, kDefaultReserve, m.classifications,
              [&](std::uint32_t c, Classification& cl) { return read_classification(c, cl); });
        case 4: {
          static constexpr RecordSpec unit_spec{"struct UnitAssignment",
                                                names::kUnitAssignmentFields, 2, bits({0})};
          return read_list(at, kDefaultReserve, m.units, [&](std::uint32_t u, UnitAssignment& a) {
            return read_record(u, unit_spec, s, [&](std::size_t g, std::uint32_t v) {
              return g == 0 ? read_text(v, a.forge_identifier) : read_opt_text(v, a.ifc_mapping);
            });
          });
        }
        case 5: {
          static constexpr RecordSpec storey_spec{"struct Storey", names::kStoreyFields, 2,
                                                  bits({0, 1})};
          return read_list(
              at, kDefaultReserve, m.building_storeys, [&](std::uint32_t u, Storey& st) {
                return read_record(u, storey_spec, s, [&](std::size_t g, std::uint32_t v) {
                  return g == 0 ? read_text(v, st.name) : read_f64(v, st.elevation_feet);
                });
              });
        }
        case 6: {
          static constexpr RecordSpec material_spec{"struct MaterialInfo",
                                                    names::kMaterialInfoFields, 3, bits({0})};
          return read_list(
              at, kDefaultReserve, m.materials, [&](std::uint32_t u, MaterialInfo& mi) {
                return read_record(u, material_spec, s, [&](std::size_t g, std::uint32_t v) {
                  if (g == 0) return read_text(v, mi.name);
                  if (g == 2) return read_opt_f64(v, mi.transparency);
                  // What is left at this point is field 1, the packed colour, which is nil or an
                  // unsigned number of at most 32 bits.
                  if (is_nil(v)) {
                    mi.color_packed.reset();
                    return true;
                  }
                  std::uint64_t colour = 0;
                  if (!read_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "u32", colour))
                    return false;
                  mi.color_packed = static_cast<std::uint32_t>(colour);
                  return true;
                });
              });
        }
        case 7: {
          static constexpr RecordSpec set_spec{"struct MaterialLayerSet",
                                               names::kMaterialLayerSetFields, 3, bits({0, 1})};
          static constexpr RecordSpec layer_spec{"struct MaterialLayer",
                                                 names::kMaterialLayerFields, 3, bits({0, 1})};
          return read_list(
              at, kDefaultReserve, m.material_layer_sets,
              [&](std::uint32_t u, MaterialLayerSet& set) {
                return read_record(u, set_spec, s, [&](std::size_t g, std::uint32_t v) {
                  if (g == 0) return read_text(v, set.name);
                  if (g == 2) return read_opt_text(v, set.description);
                  return read_list(
                      v, kDefaultReserve, set.layers, [&](std::uint32_t l, MaterialLayer& layer) {
                        return read_record(l, layer_spec, s, [&](std::size_t h, std::uint32_t x) {
                          // Unlike an element's links this index is not optional, so nil is
                          // refused. Its range is tested after the whole model is read.
                          if (h == 0) return read_index(x, layer.material_index);
                          if (h == 1) return read_f64(x, layer.thickness_feet);
                          return read_opt_text(x, layer.name);
                        });
                      });
                });
              });
        }
        case 8: {
          static constexpr RecordSpec set_spec{"struct MaterialProfileSet",
                                               names::kMaterialProfileSetFields, 3, bits({0, 1})};
          static constexpr RecordSpec profile_spec{"struct MaterialProfile",
                                                   names::kMaterialProfileFields, 3, bits({0, 1})};
          return read_list(
              at, kDefaultReserve, m.material_profile_sets,
              [&](std::uint32_t u, MaterialProfileSet& set) {
                return read_record(u, set_spec, s, [&](std::size_t g, std::uint32_t v) {
                  if (g == 0) return read_text(v, set.name);
                  if (g == 2) return read_opt_text(v, set.description);
                  return read_list(v, kDefaultReserve, set.profiles,
                                   [&](std::uint32_t l, MaterialProfile& profile) {
                                     return read_record(
                                         l, profile_spec, s, [&](std::size_t h, std::uint32_t x) {
                                           if (h == 0) return read_index(x, profile.material_index);
                                           if (h == 1) return read_text(x, profile.profile_name);
                                           return read_opt_text(x, profile.description);
                                         });
                                   });
                });
              });
        }
        default: {
          static constexpr RecordSpec map_spec{"struct RepresentationMap",
                                               names::kRepresentationMapFields, 3, bits({1, 2})};
          return read_list(at, kDefaultReserve, m.representation_maps,
                           [&](std::uint32_t u, RepresentationMap& map) {
                             return read_record(u, map_spec, s,
                                                [&](std::size_t g, std::uint32_t v) {
                                                  if (g == 0) return read_opt_text(v, map.name);
                                                  // The solid reader used for elements, here with the
                                                  // stream's rules, since representation maps lie
                                                  // outside the entities.
                                                  if (g == 1) return read_solid(v, s, map.shape);
                                                  return read_point3(v, s, map.origin_feet);
                                                });
                           });
        }
      }
    });
  }

 private:
  template <class V, std::size_t... I>
  static V variant_at_impl(std::size_t index, std::index_sequence<I...>) {
    // Each alternative must be default constructible, as must the variant itself. The fold stops
    // at the first match: for index 2 the tests for 0 and 1 give false, the third assigns and
    // gives true. An index past the last alternative would leave the first one in place, so
    // callers pass one that variant_of has checked.
    V out;
    (void)((index == I ? (out = V(std::in_place_index<I>), true) : false) || ...);
    return out;
  }
  // A default value of the variant's alternative at `index`.
  template <class V>
  static V variant_at(std::size_t index) {
    return variant_at_impl<V>(index, std::make_index_sequence<std::variant_size_v<V>>{});
  }

  // Held by reference, so the tree must outlive the reader. The readers of all runs share it and
  // just read from it.
  const MsgpackTree& tree_;
  // Views into the tree's bytes, which outlive the reader.
  struct RecentText {
    std::string_view bytes;
    std::optional<SharedText> text;
  };
  static constexpr std::size_t kRecentTexts = 1024;
  std::vector<RecentText> recent_texts_;
  // Empty when the model has no table, and then integers are refused as texts. It is filled by
  // read_text_table, or swapped in by read_entities for a run's reader.
  std::vector<SharedText> texts_;  // the model's text table
  PropertyRuns runs_;              // the property runs the entities read share
};

}  // namespace

RvtResult<IfcModel> read_ifc_model(std::span<const std::uint8_t> bytes, std::size_t& offset,
                                   std::size_t enclosing_levels) {
  MsgpackTree tree;
  // The parser advances this copy, so on a failure the caller's offset still stands at the start
  // of the model.
  std::size_t at = offset;
  if (auto parsed = parse_msgpack_value(bytes, at, kMaxIfcModelNesting, enclosing_levels, tree);
      !parsed) {
    return fail(RvtError::malformed(std::move(parsed.error())));
  }
  Reader reader(tree);
  IfcModel model;
  // The tree was made for this one value, so its root is node 0.
  if (!reader.read_model(0, model)) return fail(RvtError::malformed(std::move(reader.error)));
  // Done on the finished model, when the lists that indexes refer to have their final sizes.
  if (auto bad = check_ifc_model_indexes(model)) return fail(RvtError::malformed(std::move(*bad)));
  offset = at;
  return model;
}

RvtResult<IfcModel> decode_ifc_model(std::span<const std::uint8_t> bytes) {
  std::size_t offset = 0;
  auto model = read_ifc_model(bytes, offset);
  // The model is tested first, so that a decoding error is returned as it is and not hidden by a
  // message about trailing bytes.
  if (model && offset != bytes.size())
    return fail(RvtError::malformed("trailing bytes after the building model"));
  return model;
}

}  // namespace quelmar
