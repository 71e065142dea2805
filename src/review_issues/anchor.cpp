/*
 * Turns an Anchor, a variant of three record types, into JSON and back, and tells whether one
 * refers to elements with negative ids. Reading takes two steps, because an object may carry its
 * "kind" tag after other members: one walk over the input picks out the tag and copies everything
 * else into a text, which is then parsed as the record the tag chose. Writing needs no such text
 * and puts the tag first.
 */
#include "src/review_issues/anchor.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "src/review_issues/anchor_json.hpp"

namespace dorvek::json {

namespace {

// The order must be that of Anchor's alternatives: writing looks the name up by the variant's
// index, and read_variant switches on the same numbers.
constexpr std::array<std::string_view, 3> kAnchorKinds = {"linked_element", "elements", "area"};

bool read_tag(JsonReader& r, std::size_t& index) {
  if (r.peek() != '"') return r.fail_invalid_type("variant identifier");
  std::string_view text;
  return r.read_string(text) && match_variant_name(r, text, kAnchorKinds, index);
}

// Reads the kept members (an object or array text) as variant V; a failure is
// reported at the reader's position, the end of the anchor.
template <class V>
bool read_kept(JsonReader& r, const std::string& kept, Anchor& out) {
  auto variant = parse<V>(kept);
  if (!variant) return r.fail_here(std::move(variant.error().message));
  out = std::move(*variant);
  return true;
}

// The last case takes every index from 2 up, so a fourth kind without a case of its own would be
// read as an AreaAnchor.
bool read_variant(JsonReader& r, std::size_t index, const std::string& kept, Anchor& out) {
  switch (index) {
    case 0: return read_kept<LinkedElementAnchor>(r, kept, out);
    case 1: return read_kept<ElementsAnchor>(r, kept, out);
    default: return read_kept<AreaAnchor>(r, kept, out);
  }
}

}  // namespace

bool Codec<Anchor>::read(JsonReader& r, Anchor& out) {
  const int c = r.peek();
  // The variant's members, as their own text: keys re-escaped, values as
  // written (duplicates, number forms and nested keys all kept for the
  // variant's record to judge).
  std::string kept;
  // The 0 never stands for a missing tag: both forms below return before read_variant unless
  // read_tag has succeeded.
  std::size_t index = 0;
  JsonReader::Seq seq;
  auto keep_value = [&](std::string_view input) {
    r.peek();
    const std::size_t from = r.offset();
    if (!r.skip_value()) return false;
    kept.append(input.substr(from, r.offset() - from));
    return true;
  };
  const std::string_view input = r.input();
  if (c == '{') {
    if (!r.begin_object({})) return false;
    bool tagged = false;
    kept.push_back('{');
    for (;;) {
      const auto step = r.next_key(seq);
      if (step == JsonReader::Step::Error) return false;
      if (step == JsonReader::Step::End) break;
      std::string_view key;
      if (!r.read_key(key)) return false;
      if (key == "kind") {
        if (tagged) return r.fail_at_key(duplicate_field_message("kind"));
        tagged = true;
        if (!read_tag(r, index)) return false;
        continue;
      }
      // A size above 1 means a member already follows the opening brace. The tag adds nothing, so
      // {"a":1,"kind":"area","b":2} is kept as {"a":1,"b":2}.
      if (kept.size() > 1) kept.push_back(',');
      JsonWriter key_writer(kept, JsonLayout::Compact);
      key_writer.string(key);
      static_cast<void>(key_writer.finish());
      kept.push_back(':');
      if (!keep_value(input)) return false;
    }
    kept.push_back('}');
    // Known only once the object has ended, since the tag may be its last member.
    if (!tagged) return r.fail_here(missing_field_message("kind"));
  } else if (c == '[') {
    if (!r.begin_array({})) return false;
    // In an array the tag has to come first: ["area",1,2] is kept as [1,2].
    const auto first = r.next_element(seq);
    if (first == JsonReader::Step::Error) return false;
    if (first == JsonReader::Step::End) return r.fail_here(missing_field_message("kind"));
    if (!read_tag(r, index)) return false;
    kept.push_back('[');
    for (;;) {
      const auto step = r.next_element(seq);
      if (step == JsonReader::Step::Error) return false;
      if (step == JsonReader::Step::End) break;
      if (kept.size() > 1) kept.push_back(',');
      if (!keep_value(input)) return false;
    }
    kept.push_back(']');
  } else {
    return r.fail_invalid_type("internally tagged enum Anchor");
  }
  return read_variant(r, index, kept, out);
}

void Codec<Anchor>::write(JsonWriter& w, const Anchor& value) {
  // The variant's own members follow the tag: write the record, then splice
  // "kind" in front by writing the object ourselves.
  w.begin_object();
  w.key("kind");
  w.string(kAnchorKinds[value.index()]);
  std::visit(
      [&](const auto& variant) {
        using V = std::decay_t<decltype(variant)>;
        RecordCodec<V>::write_members(w, variant);
      },
      value);
  w.end_object();
}

}  // namespace dorvek::json

namespace dorvek {

// Zero counts as saved, and an empty list or a LinkedElementAnchor gives false.
bool has_unsaved_element_ids(const Anchor& anchor) {
  if (const auto* elements = std::get_if<ElementsAnchor>(&anchor))
    return std::ranges::any_of(elements->elements,
                               [](const ElementContext& e) { return e.id < 0; });
  if (const auto* area = std::get_if<AreaAnchor>(&anchor))
    return std::ranges::any_of(area->element_ids, [](std::int64_t id) { return id < 0; });
  return false;
}

}  // namespace dorvek
