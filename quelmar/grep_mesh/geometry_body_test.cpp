// The CBOR body of the engine-state snapshot: the written bytes, the other
// forms a reader must accept, and the messages of what it refuses.

#include "quelmar/grep_mesh/geometry_body.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "quelmar/base/pool_test_support.hpp"
#include "quelmar/cbor/writer.hpp"
#include "quelmar/grep_mesh/sample_geometry.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Joins byte strings so that the expected CBOR can be written piece by piece. `a` is taken by
// value and extended in place, so neither operand of the caller changes.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One complete CBOR text item, head included: "Id" becomes 0x62 'I' 'd'. It stands for keys as
// well as for values in the hand-built bodies.
Bytes text(std::string_view s) {
  Bytes out;
  cbor::Writer(out).text(s);
  return out;
}

Bytes body_of(const ModelGeometry& model) {
  Bytes body;
  write_geometry_body(model, body);
  return body;
}

// Looks for the bytes at any offset, without regard to where items begin. Expected pieces
// therefore mostly start with a key or an id, which ties a short run of bytes to its place in the
// body.
bool contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

// Gives "ok" for a body that reads, so that accepted and refused bodies can share one table of
// cases with a single expected string.
std::string read_error(const Bytes& body) {
  auto result = read_geometry_body(body);
  return result ? std::string("ok") : result.error().display();
}

// The display form of a semantic error that carries no offset. Errors with an offset read
// "Semantic(Some(n), ...)" and are written out where they are expected.
std::string semantic(std::string_view message) {
  return "Semantic(None, \"" + std::string(message) + "\")";
}

// ---- Written bytes ------------------------------------------------------

TEST(GeometryBodyWriter, ElementInfoWritesEveryMemberByPosition) {
  // An element info is written as an array of 16 (0x90). Absent optionals are null (0xF6), false
  // is 0xF4, empty lists are 0x80, and the two neighbour lists form one pair, 0x82 0x80 0x80. A
  // member added to or moved in ElementInfo shifts the bytes expected here.
  ModelGeometry m;
  ElementInfo info;
  info.level = 5;
  m.infos[7] = info;
  // level, pinned, the four direct-shape and axis members, cutout, isolated,
  // refs, params, the two phases, design option, flipped, neighbours, tied.
  const Bytes plain{0x90, 0x05, 0xF6, 0xF6, 0xF6, 0xF6, 0xF6, 0xF4, 0xF6, 0x80,
                    0x80, 0xF6, 0xF6, 0xF6, 0xF6, 0x82, 0x80, 0x80, 0xF4};
  // 0xA1 0x07 is a map of one entry with the id 7, so this also fixes that the info is keyed by
  // its id.
  EXPECT_TRUE(contains(body_of(m), text("infos") + Bytes{0xA1, 0x07} + plain));

  // With values set, cutout turns from 0xF4 to 0xF5 and pinned from null to 0xF4. A false optional
  // and an absent one must stay distinct in the bytes.
  info.native_wall_has_cutout = true;
  info.pinned = false;
  info.refs = {{"m_famId", 9}, {"m_symId", 11}};
  m.infos[7] = info;
  ElementInfo symbol_only;
  symbol_only.refs = {{"m_symId", 12}};
  // A second element that uses the class and one reference field of the first again, which gives
  // the text table something to share.
  m.infos[8] = symbol_only;
  m.classes = {{7, "FamilyInstance"}, {8, "FamilyInstance"}};
  const Bytes body = body_of(m);
  // The repeated texts lead the body once each, classes first; positions stand for them.
  const Bytes texts = Bytes{0xB8, 0x19} + text("texts") + Bytes{0x83} + text("FamilyInstance") +
                      text("m_famId") + text("m_symId");
  EXPECT_TRUE(std::equal(texts.begin(), texts.end(), body.begin()));
  // Ids 7 and 8 both hold position 0, so the class name is not repeated in the map.
  EXPECT_TRUE(contains(body, text("classes") + Bytes{0xA2, 0x07, 0x00, 0x08, 0x00}));
  // The references are 0x82 (two of them), then the pairs 0x82 0x01 0x09 and 0x82 0x02 0x0B: text
  // 1 with element 9 and text 2 with element 11.
  const Bytes both{0x90, 0x05, 0xF4, 0xF6, 0xF6, 0xF6, 0xF6, 0xF5,
                   0xF6, 0x82, 0x82, 0x01, 0x09, 0x82, 0x02, 0x0B};
  EXPECT_TRUE(contains(body, Bytes{0x07} + both));
  // Element 8 has no level and no pinned flag. Its single reference is [2, 12], which uses the
  // position first given out for element 7.
  EXPECT_TRUE(contains(body, Bytes{0x08, 0x90, 0xF6, 0xF6} + Bytes(4, 0xF6) +
                                 Bytes{0xF4, 0xF6, 0x81, 0x82, 0x02, 0x0C}));
  // Reads the body back, since the right bytes alone would not show that positions resolve to the
  // same names again.
  auto back = read_geometry_body(body);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  EXPECT_EQ(back->infos, m.infos);
  EXPECT_EQ(back->classes, m.classes);
}

// Written on the pool, the body's pieces join to the bytes of one thread at
// every thread count and run length. The text table is the hard part: a run
// must write the positions one pass gives, so class names and reference
// fields first used in a later run, or used in both, are among the shapes.
TEST(GeometryBodyWriter, PiecesOnThePoolJoinToTheOneThreadBytes) {
  // A model with the words that name it in a failure.
  struct Shape {
    std::string what;
    ModelGeometry model;
  };
  std::vector<Shape> shapes;
  shapes.push_back({"empty", ModelGeometry{}});
  {
    ModelGeometry m;
    // Nine elements, so that runs of 1, 2 and 3 cut the model in different places. "Late class" is
    // the class of element 9 only, yet it is already a reference field of element 1.
    for (std::int64_t id = 1; id <= 9; ++id) {
      m.classes[id] = id < 9 ? "Walls" : "Late class";
      ElementInfo info;
      // Even ids use "Walls" as a reference field although it is also a class name. One text in
      // both roles must get one position.
      info.refs.emplace_back(id % 2 ? "m_hostId" : "Walls", id);
      // Elements 7, 8 and 9 each bring a text of their own, first met late in the model. A run
      // that numbered its texts without knowing the earlier runs would write wrong positions here.
      if (id > 6) info.refs.emplace_back("Ref " + std::to_string(id), -id);
      info.refs.emplace_back("Late class", id);
      m.infos[id] = info;
    }
    shapes.push_back({"texts first used in later runs", std::move(m)});
  }
  // Three sizes with six seeds give 18 generated models, 20 shapes with the two above. Each is
  // written with four thread counts and four run lengths, 320 combinations in all.
  for (const std::size_t elements : {1, 5, 40}) {
    for (std::uint64_t seed = 0; seed < 6; ++seed) {
      shapes.push_back({std::to_string(elements) + " elements, seed " + std::to_string(seed),
                        sample::SampleGenerator(seed, {.elements = elements}).model()});
    }
  }
  for (const Shape& shape : shapes) {
    Bytes one;
    // The reference bytes, written in an arena that holds one thread.
    tbb::task_arena(1).execute([&] { write_geometry_body(shape.model, one); });
    // Comparing bytes shows only that the two ways agree. Reading the reference shows that what
    // they agree on is a valid body.
    ASSERT_TRUE(read_geometry_body(one)) << shape.what;
    for (const int threads : {1, 2, 4, 8}) {
      for (const std::size_t per_run : {1, 2, 3, 1000}) {
        SCOPED_TRACE(shape.what + ", " + std::to_string(threads) + " threads, runs of " +
                     std::to_string(per_run));
        std::vector<Bytes> pieces;
        // The pieces are made inside a pool of the given size, and their order in the vector is
        // the order of the bytes. They are joined without sorting.
        testing::run_on_pool_of(threads,
                                [&] { pieces = geometry_body_pieces(shape.model, per_run); });
        Bytes joined;
        for (const Bytes& piece : pieces) joined = joined + piece;
        EXPECT_TRUE(joined == one);
        // The pool's road is the one taken whenever it can be: the 19
        // stretches of fields apart and each run of infos, runs of at most
        // `per_run` infos that end where the keys' slices do.
        const std::size_t infos = shape.model.infos.size();
        // With 9 infos and runs of 2 there are at least (9 + 2 - 1) / 2 = 5 runs, so between 19 +
        // 5 = 24 and 19 + 9 = 28 pieces. With runs of 1 both bounds meet at 28. The lower bound
        // rounds up because the last run may be short.
        if (threads > 1 && infos > per_run) {
          EXPECT_GE(pieces.size(), 19 + (infos + per_run - 1) / per_run);
          EXPECT_LE(pieces.size(), 19 + infos);
        } else {
          // One thread, or so few infos that they fit one run, gives a single piece holding the
          // whole body. Runs of 1000 take this way for the nine-element shape at any thread count.
          EXPECT_EQ(pieces.size(), 1u);
        }
      }
    }
  }
}

// Checks that numbers take the fewest bytes that keep their value exactly, both for integers and
// for floating-point values.
TEST(GeometryBodyWriter, ValuesTakeTheirShortestForms) {
  ModelGeometry m;
  ElementInfo info;
  info.params = {{1, ParamValue{ParamValue::Double{0.5}}}, {2, ParamValue{ParamValue::Id{-1}}}};
  m.infos[1] = info;
  // 10.0 fits half precision and becomes 0xF9 0x49 0x00, while 10.1 does not fit a shorter float
  // and keeps its eight bytes after 0xFB. The pair shows that shortening never rounds.
  m.level_elevation[-1] = 10.0;
  m.level_elevation[2] = 10.1;
  // The id 1000 needs two bytes after the head (0x19 0x03 0xE8). In the colour, 1, 2 and 3 fit in
  // the head itself and 255 takes one more byte (0x18 0xFF).
  m.materials[1000] = {1, 2, 3, 255};
  const Bytes body = body_of(m);
  // 0.5 is exact in half precision, 0xF9 0x38 0x00. The pair around it is 0x82, the parameter id 1
  // and a map of one entry from variant name to value.
  EXPECT_TRUE(contains(body, Bytes{0x82, 0x01, 0xA1} + text("Double") + Bytes{0xF9, 0x38, 0x00}));
  // Negative integers are stored as -1 - n, so -1 is n = 0 and takes the single byte 0x20.
  EXPECT_TRUE(contains(body, Bytes{0x82, 0x02, 0xA1} + text("Id") + Bytes{0x20}));
  EXPECT_TRUE(
      contains(body, text("level_elevation") + Bytes{0xA2, 0x20, 0xF9, 0x49, 0x00, 0x02, 0xFB, 0x40,
                                                     0x24, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33}));
  EXPECT_TRUE(contains(
      body, text("materials") + Bytes{0xA1, 0x19, 0x03, 0xE8, 0x84, 0x01, 0x02, 0x03, 0x18, 0xFF}));
}

// ---- Forms a reader accepts ---------------------------------------------

// Rewrites canonical CBOR (our writer's output) into another form that must
// read as the same model.
struct Variation {
  bool reverse_maps = false;       // entries of every map in reverse order
  bool byte_string_keys = false;   // record keys as byte strings
  bool indefinite = false;         // arrays and maps of indefinite length, texts in chunks
  bool tags = false;               // a tag in front of every item but null
  bool byte_string_lists = false;  // arrays of small unsigned integers as byte strings
};

// Walks the input by recursive descent, one item() call for each CBOR item, and returns the item
// in its new form. It handles what canonical bodies hold: definite lengths, texts, arrays, maps,
// numbers and simple values. Tags, byte strings or indefinite lengths in the input are not
// understood. The input must outlive the object, which keeps a reference to it.
class Rewriter {
 public:
  Rewriter(const Bytes& in, Variation v) : in_(in), v_(v) {}
  Bytes item() { return item(false); }

 private:
  // Reads the number that follows an initial byte. Below 24 it is in the byte itself; 24, 25, 26
  // and 27 stand for 1, 2, 4 and 8 more bytes, highest first. For 0x19 0x03 0xE8 the low bits are
  // 25, the width is 2, and the value is 3 * 256 + 232 = 1000. Values above 27 must not reach
  // this.
  std::uint64_t argument(std::uint8_t info) {
    if (info < 24) return info;
    const int width = 1 << (info - 24);
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | in_[at_++];
    return value;
  }

  // `is_key` matters only for texts: record keys may turn into byte strings but are never cut into
  // chunks, while text values are the other way round.
  Bytes item(bool is_key) {
    const std::size_t start = at_;
    const std::uint8_t initial = in_[at_++];
    const unsigned major = initial >> 5;
    // The top three bits are the major type. For a float the argument is its payload, so this call
    // also moves `at_` past the float's bytes, on which the last return relies.
    const std::uint64_t n = argument(initial & 0x1F);
    Bytes out;
    // Null and undefined get no tag, because the reader recognises an absent member by the bare
    // value. A tag before null makes `pinned` fail with "expected bool", as a case further down
    // shows.
    const bool null = initial == 0xF6 || initial == 0xF7;
    // 0xD9 0xD9 0xF7 is tag 55799, which marks self-described CBOR and does not change the meaning
    // of the item behind it.
    if (v_.tags && !null) out = {0xD9, 0xD9, 0xF7};
    if (major == 3) {
      const Bytes payload(in_.begin() + static_cast<long>(at_),
                          in_.begin() + static_cast<long>(at_ + n));
      at_ += n;
      Bytes string;
      cbor::Writer(string).text(std::string(payload.begin(), payload.end()));
      if (is_key && v_.byte_string_keys) {
        // Turns major type 3 (text) into 2 (bytes) and leaves the length bits alone: the head of
        // "names" goes from 0x65 to 0x45. The payload needs no change.
        string[0] = static_cast<std::uint8_t>(string[0] - 0x20);
      } else if (!is_key && v_.indefinite) {
        string = Bytes{0x7F, 0x60} + string + Bytes{0xFF};  // an empty chunk, then the text
      }
      return out + string;
    }
    // Arrays are read twice. The first pass finds out whether the elements are all small unsigned
    // integers and so fit a byte string; otherwise the second pass writes them out as an array.
    if (major == 4) {
      std::vector<Bytes> elements;
      bool small = true;
      for (std::uint64_t i = 0; i < n; ++i) {
        // Initial bytes 0x00 to 0x17 hold the value and 0x18 announces one more byte, so anything
        // below 0x19 is an integer from 0 to 255. Once an element fails this, `small` stays false
        // for the rest.
        small = small && in_[at_] < 0x19;  // an unsigned integer below 256
        // Must be taken before item() moves `at_`: the value is the initial byte itself, or the
        // byte after 0x18.
        const std::uint8_t byte = in_[at_] < 0x18 ? in_[at_] : in_[at_ + 1];
        elements.push_back(item(false));
        if (small) elements.back() = {byte};
      }
      // An empty array is small as well and becomes an empty byte string, 0x40, which the reader
      // has to accept as an empty list.
      if (v_.byte_string_lists && small) {
        Bytes bytes;
        for (const auto& e : elements) bytes.push_back(e[0]);
        Bytes string;
        cbor::Writer(string).bytes(bytes);
        return out + string;
      }
      // Put the elements back as written (item() above returned them rewritten).
      at_ = start;
      at_++;
      argument(initial & 0x1F);
      // At this point `at_` stands just behind the head, so the copied range is the array head
      // alone. In the indefinite form 0x9F takes its place and 0xFF closes the array.
      out = out + (v_.indefinite ? Bytes{0x9F}
                                 : Bytes(in_.begin() + long(start), in_.begin() + long(at_)));
      for (std::uint64_t i = 0; i < n; ++i) out = out + item(false);
      return v_.indefinite ? out + Bytes{0xFF} : out;
    }
    if (major == 5) {
      std::vector<Bytes> entries;
      bool text_keys = false;
      for (std::uint64_t i = 0; i < n; ++i) {
        // Tells record maps, whose keys are texts, from maps keyed by id. Only the former may have
        // their keys written as byte strings.
        text_keys = in_[at_] >> 5 == 3;
        Bytes key = item(text_keys);
        // The key is read in a statement of its own, so the value is certain to be taken after it.
        // Both are kept as one entry, and reversing the map cannot part them.
        entries.push_back(key + item(false));
      }
      // A ParamValue is a one-entry map of definite length; keep it so.
      const bool keep_definite = n == 1 && text_keys;
      if (v_.reverse_maps) std::reverse(entries.begin(), entries.end());
      const bool open = v_.indefinite && !keep_definite;
      // By now `at_` is past the entries, so the end of the head has to be worked out from the
      // initial byte by head_size. The entry count in the head still holds, since entries are only
      // reordered.
      out = out + (open ? Bytes{0xBF}
                        : Bytes(in_.begin() + long(start),
                                in_.begin() + long(start) + head_size(initial)));
      for (const auto& e : entries) out = out + e;
      return open ? out + Bytes{0xFF} : out;
    }
    // Integers and simple values and floats stand as written.
    return out + Bytes(in_.begin() + long(start), in_.begin() + long(at_));
  }

  // Length of the head in bytes, the initial byte included: 0xA3 gives 1, 0xB8 gives 2 and 0xB9
  // gives 3.
  static std::size_t head_size(std::uint8_t initial) {
    const unsigned info = initial & 0x1F;
    return info < 24 ? 1 : 1 + (std::size_t{1} << (info - 24));
  }

  const Bytes& in_;
  // Offset of the next unread byte, shared by the nested item() calls. Each call leaves it just
  // behind the item it has read.
  std::size_t at_ = 0;
  Variation v_;
};

struct VariationCase {
  const char* behaviour;
  Variation variation;
};

// The result is compared with the reading of the canonical bytes. Reversing the maps puts "texts"
// last, so classes and infos give their positions before the table appears, and it makes the ids
// descend, which takes the sorting way of the id tables.
TEST(GeometryBodyReader, EveryAcceptedFormReadsAsTheCanonicalOne) {
  const VariationCase cases[] = {
      {"keys in reverse order", {.reverse_maps = true}},
      {"byte-string keys", {.byte_string_keys = true}},
      {"indefinite lengths and chunked texts", {.indefinite = true}},
      {"tags in front of keys and values", {.tags = true}},
      {"byte strings for lists of small numbers", {.byte_string_lists = true}},
      {"all at once", {true, true, true, true, true}},
  };
  for (std::uint64_t seed = 1; seed <= 6; ++seed) {
    sample::SampleGenerator generator(seed, {.meshes = 0, .elements = 6});
    const ModelGeometry model = generator.model();
    const Bytes canonical = body_of(model);
    auto expected = read_geometry_body(canonical);
    ASSERT_TRUE(expected.has_value()) << expected.error().display();
    for (const auto& c : cases) {
      const Bytes varied = Rewriter(canonical, c.variation).item();
      // Guards against a variation that changes nothing, for which the comparison below would hold
      // without testing anything.
      EXPECT_NE(varied, canonical) << c.behaviour;
      auto got = read_geometry_body(varied);
      ASSERT_TRUE(got.has_value()) << c.behaviour << ": " << got.error().display();
      EXPECT_EQ(*got, *expected) << c.behaviour << ", seed " << seed;
    }
  }
}

// ---- Hand-built bodies ---------------------------------------------------

using Entry = std::pair<std::string, Bytes>;

// The smallest body that reads: zero for counts, 0x80 for empty lists and 0xA0 for empty maps. The
// order follows the reader's key table. A new required field has to be added here, or the tests
// built on this body fail.
std::vector<Entry> required_entries() {
  const Bytes zero{0x00}, list{0x80}, map{0xA0};
  return {{"unresolved_instances", zero},
          {"unresolved_ids", list},
          {"decode_errors", zero},
          {"materials", map},
          {"classes", map},
          {"infos", map},
          {"names", map},
          {"type_family", map},
          {"param_spec", map},
          {"type_params", map},
          {"level_elevation", map},
          {"class_tags", map},
          {"types", list},
          {"types_with_graphics", list},
          {"family_editor_elements", zero},
          {"movable", map}};
}

// Writes the entries in the order given and does not look for repeated keys, so the same helper
// can build bodies with a duplicate field.
Bytes map_of(const std::vector<Entry>& entries) {
  Bytes out;
  cbor::Writer(out).map_header(entries.size());
  for (const auto& [key, value] : entries) out = out + text(key) + value;
  return out;
}

// The required fields with `key` set to `value` (added when not required).
Bytes body_with(const std::string& key, const Bytes& value) {
  // A required field is replaced where it stands and keeps its place in the map. Another key is
  // appended, so it comes after the required fields.
  auto entries = required_entries();
  auto it =
      std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.first == key; });
  if (it == entries.end()) {
    entries.emplace_back(key, value);
  } else {
    it->second = value;
  }
  return map_of(entries);
}

// A record of `entries` as the value of id 1 in `container`.
Bytes record_in(const std::string& container, const std::vector<Entry>& entries) {
  // For containers that map ids to records: 0xA1 0x01 is a map of one entry with the id 1.
  return body_with(container, Bytes{0xA1, 0x01} + map_of(entries));
}

// The two members an element info cannot leave out when written as a map, both empty, followed by
// `more`. Repeating a key in `more` gives a record with a duplicate.
std::vector<Entry> element_info(std::vector<Entry> more = {}) {
  std::vector<Entry> entries{{"refs", {0x80}}, {"params", {0x80}}};
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

// An empty map lacks all the required fields, and the message names the first of them in the order
// of the key table.
TEST(GeometryBodyReader, RequiredFieldsAloneDecodeWithDefaults) {
  EXPECT_EQ(read_error({0xA0}), semantic("missing field `unresolved_instances`"));
  auto m = read_geometry_body(map_of(required_entries()));
  ASSERT_TRUE(m.has_value()) << m.error().display();
  // Equality with a default model covers the fields left out as well: their defaults must be those
  // of ModelGeometry itself.
  EXPECT_EQ(*m, ModelGeometry{});
  // Each required field, left out, is named.
  for (std::size_t i = 0; i < required_entries().size(); ++i) {
    auto entries = required_entries();
    // Copied before the erase, which moves the later entries down and would leave a reference
    // naming another field.
    const std::string key = entries[i].first;
    entries.erase(entries.begin() + static_cast<long>(i));
    EXPECT_EQ(read_error(map_of(entries)), semantic("missing field `" + key + "`")) << key;
  }
}

TEST(GeometryBodyReader, BytesAfterTheTopLevelItemAreNotRead) {
  // 0xFF is a break with nothing to close and 0x1C has a reserved length, so neither could be
  // decoded. The body still reads because decoding ends with the top-level map.
  EXPECT_EQ(read_error(map_of(required_entries()) + Bytes{0xFF, 0x1C}), "ok");
}

// One body with the exact message expected from read_error, or "ok".
struct BodyCase {
  const char* behaviour;
  Bytes body;
  std::string expected;
};

TEST(GeometryBodyReader, RefusesWhatDoesNotFitWithItsMessage) {
  auto entries_twice = required_entries();
  entries_twice.emplace_back("names", Bytes{0xA0});
  // "Names" differs from the field in case only, and keys are compared exactly. Its value is a map
  // within a map, so the skip has to pass over nested items before the reader can report that
  // `names` is absent.
  auto misnamed = required_entries();
  std::erase_if(misnamed, [](const Entry& e) { return e.first == "names"; });
  misnamed.emplace_back("Names", Bytes{0xA1, 0x01, 0xA1, 0x02, 0x80});
  const std::string io =
      "Io(Error { kind: UnexpectedEof, message: \"failed to fill whole buffer\" })";
  const Bytes whole = map_of(required_entries());
  const Bytes names_key = text("names");
  const std::size_t names_at = static_cast<std::size_t>(
      std::search(whole.begin(), whole.end(), names_key.begin(), names_key.end()) - whole.begin());
  // The byte at names_at is the head 0x65 and the letters start one further on. 0xFF never occurs
  // in UTF-8, and the error is reported at the offset of the key's head, names_at, not at the bad
  // byte.
  Bytes bad_key = whole;
  bad_key[names_at + 1] = 0xFF;  // "names" → "\xFFames"

  // Some bodies sit right at a limit. The key 0x79 0x13 0x88 declares 5000 bytes, and 0x1A 0 1 0 0
  // is 65536, one past the largest class tag. The cut at names_at + 3 leaves the head and two of
  // five letters. An id of 0x1B 0x80 and seven zeros is 2^63, one more than a signed 64-bit
  // integer holds. The unknown key with 300 nested arrays shows that skipped values count against
  // the nesting limit as well.
  const BodyCase cases[] = {
      {"top-level array", {0x80}, semantic("invalid type: sequence, expected map")},
      {"a field twice", map_of(entries_twice), semantic("duplicate field `names`")},
      {"a misspelt key is skipped", map_of(misnamed), semantic("missing field `names`")},
      {"an unknown key holding a simple value", body_with("extra", {0xF8, 0x63}),
       semantic("invalid type: simple, expected known simple value")},
      {"an unknown key nested 300 deep", body_with("extra", Bytes(300, 0x81) + Bytes{0x00}),
       "RecursionLimitExceeded"},
      {"a key of 5000 bytes", Bytes{0xA1, 0x79, 0x13, 0x88} + Bytes(5000, 'k'),
       semantic("invalid type: string, expected str or bytes")},
      {"a text key that is not UTF-8", bad_key, "Syntax(" + std::to_string(names_at) + ")"},
      {"cut off inside names",
       Bytes(whole.begin(), whole.begin() + static_cast<long>(names_at + 3)), io},
      {"largest class tag", body_with("class_tags", {0xA1, 0x01, 0x19, 0xFF, 0xFF}), "ok"},
      {"class tag past 16 bits", body_with("class_tags", {0xA1, 0x01, 0x1A, 0, 1, 0, 0}),
       semantic("invalid value: integer `65536`, expected u16")},
      {"negative class tag", body_with("class_tags", {0xA1, 0x01, 0x20}),
       semantic("unexpected negative integer")},
      {"integer elevation", body_with("level_elevation", {0xA1, 0x01, 0x03}),
       semantic("invalid type: integer `3`, expected float")},
      {"half-precision elevation", body_with("level_elevation", {0xA1, 0x01, 0xF9, 0x42, 0x00}),
       "ok"},
      {"colour of three bytes", body_with("materials", {0xA1, 0x01, 0x83, 1, 2, 3}),
       semantic("invalid length 3, expected an array of length 4")},
      {"colour of five bytes in an array",
       body_with("materials", {0xA1, 0x01, 0x85, 1, 2, 3, 4, 5}),
       semantic("invalid length 5, expected an array of length 4")},
      {"colour byte past 255", body_with("materials", {0xA1, 0x01, 0x84, 1, 2, 3, 0x19, 1, 0}),
       semantic("invalid value: integer `256`, expected u8")},
      {"movable of five floats",
       body_with("movable",
                 {0xA1, 0x01, 0x85, 0xF9, 0, 0, 0xF9, 0, 0, 0xF9, 0, 0, 0xF9, 0, 0, 0xF9, 0, 0}),
       semantic("invalid length 5, expected an array of length 4")},
      {"phase pair of three", body_with("phases", {0x81, 0x83, 0x01, 0x60, 0x02}),
       semantic("invalid length 3, expected a tuple of size 2")},
      {"phase pair of one", body_with("phases", {0x81, 0x81, 0x01}),
       semantic("invalid length 1, expected a tuple of size 2")},
      {"phases as bytes", body_with("phases", {0x41, 0x05}),
       semantic("invalid type: integer `5`, expected a tuple of size 2")},
      {"a phase pair as bytes", body_with("phases", {0x81, 0x42, 0x05, 0x06}),
       semantic("invalid type: integer `6`, expected a string")},
      {"bindings as bytes", body_with("param_bindings", {0x41, 0x05}),
       semantic("invalid type: integer `5`, expected struct ParamBindingMeta")},
      {"type parameter pair as bytes",
       body_with("type_params", {0xA1, 0x01, 0x81, 0x42, 0x05, 0x06}),
       semantic("invalid type: integer `6`, expected struct TypeParamRaw")},
      {"ids from a map", body_with("types", {0xA0}), semantic("invalid type: map, expected array")},
      {"names from a list", body_with("names", {0x80}),
       semantic("invalid type: sequence, expected map")},
      {"text name from an integer", body_with("names", {0xA1, 0x01, 0x05}),
       semantic("invalid type: integer `5`, expected string")},
      {"id past 64 bits", body_with("type_family", {0xA1, 0x01, 0x1B, 0x80, 0, 0, 0, 0, 0, 0, 0}),
       semantic("integer too large")},
      {"count as a negative", body_with("decode_errors", {0x20}),
       semantic("unexpected negative integer")},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.body), c.expected) << c.behaviour;
}

// Covers inputs that are taken although the writer does not produce them.
TEST(GeometryBodyReader, LenientListsAndMaps) {
  auto m = read_geometry_body(body_with("unresolved_ids", {0x42, 0x01, 0x02}));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->unresolved_ids, (std::vector<std::int64_t>{1, 2}));

  // A byte string of five gives the first four values, while an array of five is refused in the
  // table above. The two forms differ on purpose here, so a change to the length check must keep
  // both.
  m = read_geometry_body(body_with("materials", {0xA1, 0x01, 0x45, 1, 2, 3, 4, 5}));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->materials.at(1), (Colour{1, 2, 3, 4}));

  // A repeated id inside a map keeps the later value.
  m = read_geometry_body(
      body_with("names", Bytes{0xA2, 0x07} + text("a") + Bytes{0x07} + text("b")));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->names.at(7), "b");

  // Repeated ids of a set collapse.
  m = read_geometry_body(body_with("types", {0x83, 0x05, 0x05, 0x06}));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->types, (std::set<std::int64_t>{5, 6}));

  m = read_geometry_body(body_with("level_elevation", {0xA1, 0x01, 0xF9, 0x42, 0x00}));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->level_elevation.at(1), 3.0);

  // Only keys are bounded: a text value of 5000 bytes reads in full.
  m = read_geometry_body(body_with("names", Bytes{0xA1, 0x01} + text(std::string(5000, 'k'))));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->names.at(1), std::string(5000, 'k'));
}

// A table kept as one list sorted by id reads a map whose ids come in any
// order as a tree did: sorted, a repeated id keeping its later value.
TEST(GeometryBodyReader, TablesSortedByIdTakeIdsInAnyOrder) {
  using Entries = std::vector<std::pair<std::int64_t, std::int64_t>>;
  // `map` is the raw value of the field and `expected` the entries in ascending order of id.
  struct Case {
    const char* behaviour;
    Bytes map;
    Entries expected;
  };
  // The values are small integers, 0x0A for 10, 0x14 for 20, 0x15 for 21 and 0x17 for 23. Repeats
  // appear both next to each other and apart: a check that looked only for descending ids would
  // let the neighbouring pair 1, 1 through unsorted.
  const Case cases[] = {
      {"ascending", {0xA3, 0x01, 0x0A, 0x02, 0x14, 0x03, 0x17}, {{1, 10}, {2, 20}, {3, 23}}},
      {"descending", {0xA3, 0x03, 0x17, 0x02, 0x14, 0x01, 0x0A}, {{1, 10}, {2, 20}, {3, 23}}},
      {"a repeated id out of order keeps the later value",
       {0xA3, 0x02, 0x14, 0x01, 0x0A, 0x02, 0x15},
       {{1, 10}, {2, 21}}},
      {"a repeated id in order keeps the later value", {0xA2, 0x01, 0x0A, 0x01, 0x0B}, {{1, 11}}},
      {"negative ids first", {0xA2, 0x05, 0x01, 0x20, 0x02}, {{-1, 2}, {5, 1}}},
      {"empty", {0xA0}, {}},
  };
  // In the body's own order of fields, before the type parameters.
  const auto with_categories = [](const Bytes& map) {
    auto entries = required_entries();
    // body_with would append this optional field at the end, so the entry is inserted by hand in
    // front of `type_params`.
    const auto at = std::ranges::find(entries, std::string("type_params"), &Entry::first);
    entries.emplace(at, "element_categories", map);
    return map_of(entries);
  };
  for (const auto& c : cases) {
    const auto m = read_geometry_body(with_categories(c.map));
    ASSERT_TRUE(m.has_value()) << c.behaviour;
    EXPECT_EQ(m->element_categories.entries(), c.expected) << c.behaviour;
  }
  // The same rule with texts as values. Id 9 comes first and last with 3 between them, and the
  // later "FamilyInstance" replaces "SWall". Class names are given as texts here, which is allowed
  // beside positions and needs no "texts" field.
  const auto m = read_geometry_body(body_with("classes", Bytes{0xA3, 0x09} + text("SWall") +
                                                             Bytes{0x03} + text("Floor") +
                                                             Bytes{0x09} + text("FamilyInstance")));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->classes.entries(), (std::vector<std::pair<std::int64_t, std::string>>{
                                      {3, "Floor"}, {9, "FamilyInstance"}}));
}

TEST(GeometryBodyReader, ParamValueForms) {
  // Puts `value` into element 1 as its only parameter: 0x81 is a list of one, 0x82 a pair, and
  // 0x03 the parameter id.
  auto params = [](const Bytes& value) {
    return record_in("infos", {{"refs", {0x80}}, {"params", Bytes{0x81, 0x82, 0x03} + value}});
  };
  // In the name-then-value form the pair still says 0x82, although id, name and content are three
  // items: name and content together count as one element. That is why the pair of three needs an
  // extra 0x05 at its end to be refused for its length.
  const BodyCase cases[] = {
      {"one-entry map", params(Bytes{0xA1} + text("Int") + Bytes{0x05}), "ok"},
      {"variant name then value", params(text("Int") + Bytes{0x05}), "ok"},
      {"byte-string variant name", params(Bytes{0xA1, 0x43, 'I', 'n', 't', 0x05}), "ok"},
      {"unknown variant", params(Bytes{0xA1} + text("Long") + Bytes{0x05}),
       semantic("unknown variant `Long`, expected one of `Double`, `Int`, `Text`, `Id`")},
      {"unknown byte-string variant shown lossy", params(Bytes{0xA1, 0x42, 'L', 0xFF, 0x05}),
       semantic("unknown variant `L\xEF\xBF\xBD`, expected one of `Double`, `Int`, `Text`, `Id`")},
      {"Double with an integer", params(Bytes{0xA1} + text("Double") + Bytes{0x02}),
       semantic("invalid type: integer `2`, expected float")},
      {"two-entry map", params(Bytes{0xA2} + text("Int") + Bytes{0x05} + text("Id") + Bytes{0x05}),
       semantic("invalid type: map, expected enum")},
      {"indefinite map", params(Bytes{0xBF} + text("Int") + Bytes{0x05, 0xFF}),
       semantic("invalid type: map, expected enum")},
      {"integer", params({0x05}), semantic("invalid type: integer `5`, expected enum")},
      {"pair of three",
       record_in("infos", {{"refs", {0x80}},
                           {"params", Bytes{0x81, 0x83, 0x03} + text("Int") + Bytes{0x05, 0x05}}}),
       semantic("invalid length 3, expected a tuple of size 2")},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.body), c.expected) << c.behaviour;

  // "ok" in the table shows only that the form is accepted. This checks that the parameter comes
  // out as the Int 5.
  auto m = read_geometry_body(params(text("Int") + Bytes{0x05}));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->infos.at(1).params.at(0).second, ParamValue{ParamValue::Int{5}});
}

TEST(GeometryBodyReader, MemberRecordsTheirDefaultsAndRefusals) {
  const Bytes f15{0xF9, 0x3E, 0x00};  // 1.5
  // A complete layer, which the last check of this test expects to be accepted.
  const std::vector<Entry> layer{
      {"width_ft", f15}, {"function", {0x01}}, {"material_id", {0x02}}, {"wraps", {0xF5}}};
  // Builds compound type 1 from its required members and `more`. An empty `layers` is added only
  // if the case has none of its own, since two would fail as a duplicate field before reaching
  // what the case is about.
  auto compound = [&](std::vector<Entry> more) {
    std::vector<Entry> entries{{"end_cap", {0x00}}, {"opening_wrapping", {0x00}}};
    if (std::none_of(more.begin(), more.end(), [](const Entry& e) { return e.first == "layers"; }))
      entries.emplace_back("layers", Bytes{0x80});
    entries.insert(entries.end(), more.begin(), more.end());
    return record_in("compound_types", entries);
  };
  // Puts the record in a list of one pair under type 1: 0x81 for the list, 0x82 for the pair, 0x03
  // for the parameter id.
  auto raw = [&](std::vector<Entry> entries) {
    return body_with("type_params", Bytes{0xA1, 0x01, 0x81, 0x82, 0x03} + map_of(entries));
  };
  // When several members are absent the first in record order is named, `refs` before `params` and
  // `end_cap` before `layers`. A bad value wins over absent members: the layer with an integer
  // width lacks its other fields too, yet the width is reported. Fixed-length members take a
  // longer byte string but not a longer array, so four bytes pass as an anchor while an array of
  // four fails. 0x91 announces 17 members, one more than an element info has.
  const BodyCase cases[] = {
      {"element info without params", record_in("infos", {{"refs", {0x80}}}),
       semantic("missing field `params`")},
      {"element info without refs and params", record_in("infos", {}),
       semantic("missing field `refs`")},
      {"element info twice the same key",
       record_in("infos", element_info({{"level", {0xF6}}, {"level", {0x05}}})),
       semantic("duplicate field `level`")},
      {"element info as an empty array", body_with("infos", {0xA1, 0x01, 0x80}),
       semantic("missing field `refs`")},
      {"element info by position with one member too many",
       body_with("infos", {0xA1, 0x01, 0x91, 0x05, 0xF6, 0xF6, 0xF6, 0xF6, 0xF6, 0xF4, 0xF6,
                           0x80, 0x80, 0xF6, 0xF6, 0xF6, 0xF6, 0x82, 0x80, 0x80, 0xF4, 0xF6}),
       semantic("invalid length 17, expected a record of at most 16 fields")},
      {"a reference field position without texts",
       body_with("infos", {0xA1, 0x01, 0x8A, 0xF6, 0xF6, 0xF6, 0xF6, 0xF6, 0xF6, 0xF4, 0xF6, 0x81,
                           0x82, 0x03, 0x09}),
       semantic("text position 3 is past the body's 0 texts")},
      {"a class position past the texts", body_with("classes", {0xA1, 0x01, 0x01}),
       semantic("text position 1 is past the body's 0 texts")},
      {"texts holding a number", body_with("texts", {0x81, 0x05}),
       semantic("invalid type: integer `5`, expected string")},
      {"pinned as a tag before null", record_in("infos", element_info({{"pinned", {0xC1, 0xF6}}})),
       "Semantic(Some(0), \"expected bool\")"},
      {"anchor of two",
       record_in("infos", element_info({{"direct_shape_anchor",
                                         {0x82, 0xF9, 0x3C, 0x00, 0xF9, 0x40, 0x00}}})),
       semantic("invalid length 2, expected an array of length 3")},
      {"anchor of four",
       record_in("infos", element_info({{"direct_shape_anchor",
                                         {0x84, 0xF9, 0, 0, 0xF9, 0, 0, 0xF9, 0, 0, 0xF9, 0, 0}}})),
       semantic("invalid length 4, expected an array of length 3")},
      {"anchor from two bytes",
       record_in("infos", element_info({{"direct_shape_anchor", {0x42, 1, 2}}})),
       semantic("invalid length 2, expected an array of length 3")},
      {"anchor from four bytes",
       record_in("infos", element_info({{"direct_shape_anchor", {0x44, 1, 2, 3, 4}}})), "ok"},
      {"wall axis of three points",
       record_in("infos", element_info({{"wall_axis",
                                         {0x83, 0x43, 1, 2, 3, 0x43, 1, 2, 3, 0x43, 1, 2, 3}}})),
       semantic("invalid length 3, expected an array of length 2")},
      {"wall axis from bytes", record_in("infos", element_info({{"wall_axis", {0x42, 1, 2}}})),
       semantic("invalid type: integer `1`, expected an array of length 3")},
      {"wall axis from no bytes", record_in("infos", element_info({{"wall_axis", {0x40}}})),
       semantic("invalid length 0, expected an array of length 2")},
      {"one neighbour list",
       record_in("infos", element_info({{"wall_end_neighbors", {0x81, 0x82, 0x05, 0x06}}})),
       semantic("invalid length 1, expected an array of length 2")},
      {"three neighbour lists",
       record_in("infos", element_info({{"wall_end_neighbors", {0x83, 0x80, 0x80, 0x80}}})),
       semantic("invalid length 3, expected an array of length 2")},
      {"neighbours from bytes",
       record_in("infos", element_info({{"wall_end_neighbors", {0x42, 0x05, 0x06}}})),
       semantic("invalid type: integer `5`, expected a sequence")},
      {"neighbours from no bytes",
       record_in("infos", element_info({{"wall_end_neighbors", {0x40}}})),
       semantic("invalid length 0, expected an array of length 2")},
      {"refs as bytes", record_in("infos", {{"refs", {0x41, 0x07}}, {"params", {0x80}}}),
       semantic("invalid type: integer `7`, expected a tuple of size 2")},
      {"an unknown member holding nested arrays and maps",
       record_in("infos", element_info({{"later", {0x82, 0xA1, 0x01, 0x80, 0x9F, 0xFF}}})), "ok"},
      {"definition without caption", record_in("param_defs", {{"group_id", {0x00}}}),
       semantic("missing field `caption`")},
      {"read_only from an integer",
       record_in("param_defs", {{"caption", text("")},
                                {"group_id", {0x20}},
                                {"spec_type_id", text("")},
                                {"type_id", text("")},
                                {"read_only", {0x00}}}),
       "Semantic(Some(0), \"expected bool\")"},
      {"group id 2^63",
       record_in("param_defs",
                 {{"caption", text("")}, {"group_id", {0x1B, 0x80, 0, 0, 0, 0, 0, 0, 0}}}),
       semantic("integer too large")},
      {"binding without is_instance",
       body_with("param_bindings",
                 Bytes{0x81} + map_of({{"param_id", {0x01}}, {"category_id", {0x01}}})),
       semantic("missing field `is_instance`")},
      {"compound type without end cap and layers",
       record_in("compound_types", {{"opening_wrapping", {0x00}}}),
       semantic("missing field `end_cap`")},
      {"layer width as an integer",
       compound({{"layers", Bytes{0x81} + map_of({{"width_ft", {0x01}}})}}),
       semantic("invalid type: integer `1`, expected float")},
      {"layers as bytes", compound({{"layers", {0x41, 0x01}}}),
       semantic("invalid type: integer `1`, expected struct CompoundLayerInfo")},
      {"core range with a negative", compound({{"core_layer_range", {0x82, 0x03, 0x20}}}),
       semantic("unexpected negative integer")},
      {"core range of three", compound({{"core_layer_range", {0x83, 0x01, 0x02, 0x03}}}),
       semantic("invalid length 3, expected an array of length 2")},
      {"core range from one byte", compound({{"core_layer_range", {0x41, 0x03}}}),
       semantic("invalid length 1, expected an array of length 2")},
      {"type parameter without real",
       raw({{"formula", {0xF4}}, {"text", text("a")}, {"int", {0x00}}}),
       semantic("missing field `real`")},
  };
  for (const auto& c : cases) {
    // With an offset of 212, say, "Semantic(Some(212), ..." becomes "Semantic(Some(0), ...". Only
    // the number is replaced, and only if the case expects an offset, so an error that carries one
    // where None is expected still fails.
    std::string got = read_error(c.body);
    // Offsets depend on where the record sits: compare "expected bool" without them.
    if (c.expected.starts_with("Semantic(Some(") && got.starts_with("Semantic(Some("))
      got = "Semantic(Some(0" + got.substr(got.find(')'));
    EXPECT_EQ(got, c.expected) << c.behaviour;
  }
  // The intact layer reads, so the layer refusals above come from the values put in and not from
  // the frame around them.
  EXPECT_EQ(read_error(compound({{"layers", Bytes{0x81} + map_of(layer)}})), "ok");
}

// Every member of an element's facts comes back from the snapshot, the rare
// ones each alone and all together, and an element without rare facts
// comes back without any: equality sees whether an element holds them
// boxed, so a reader that boxed empty facts would differ here.
TEST(GeometryBodyReader, ElementInfoRoundTripsWithEveryMemberSet) {
  // The members that are not rare, each set to something other than its default, so that one lost
  // on the way shows up in the comparison.
  ElementInfo common;
  common.level = 5;
  common.pinned = true;
  // Coordinates such as 0.5 and 10.25 are exact in binary, and the writer shortens floats only
  // without loss, so plain equality is enough.
  common.wall_axis = std::array{std::array{0.5, 1.0, 0.0}, std::array{10.25, -3.0, 0.0}};
  common.native_wall_has_cutout = true;
  common.native_wall_isolated = false;
  common.refs = {{"m_hostId", 9}, {"m_symId", 11}};
  common.params = {{3, ParamValue{ParamValue::Double{0.5}}},
                   {4, ParamValue{ParamValue::Text{"A"}}}};
  common.created_phase = 30;
  common.wall_flipped = true;
  common.native_wall_tied = true;
  // Copies `common` and applies one setter, so each case differs from the "no rare fact" case in a
  // single member.
  const auto with = [&](auto set) {
    ElementInfo info = common;
    set(info);
    return info;
  };
  ElementInfo every = common;
  every.set_direct_shape_category(-2000151);
  every.set_direct_shape_anchor(std::array{1.5, -2.25, 3.0});
  every.set_direct_shape_app_data("dorvek");
  every.set_demolished_phase(31);
  every.set_design_option(44);
  // The two lists have different lengths, so swapping the start and the end of the wall would be
  // noticed.
  every.set_wall_end_neighbors({{5, 6}, {7}});
  const struct Case {
    const char* behaviour;
    ElementInfo info;
  } cases[] = {
      {"every member set", every},
      {"no rare fact", common},
      {"no member set", ElementInfo{}},
      {"the category alone", with([](ElementInfo& i) { i.set_direct_shape_category(-2000151); })},
      {"the anchor alone", with([](ElementInfo& i) {
         i.set_direct_shape_anchor(std::array{1.5, -2.25, 3.0});
       })},
      {"the editor's data alone", with([](ElementInfo& i) { i.set_direct_shape_app_data("x"); })},
      {"the demolition phase alone", with([](ElementInfo& i) { i.set_demolished_phase(31); })},
      {"the design option alone", with([](ElementInfo& i) { i.set_design_option(44); })},
      {"neighbours at the end alone", with([](ElementInfo& i) {
         i.set_wall_end_neighbors({{}, {7}});
       })},
  };
  // All cases go into one body with their index as id. Infos with and without rare facts therefore
  // follow each other, and something carried over from one to the next would fail the comparison.
  ModelGeometry m;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    m.infos[static_cast<std::int64_t>(i)] = cases[i].info;
  auto back = read_geometry_body(body_of(m));
  ASSERT_TRUE(back.has_value()) << back.error().display();
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(back->infos.at(static_cast<std::int64_t>(i)), cases[i].info) << cases[i].behaviour;
  // Compares with values written out here, so the test does not rest on the equality of
  // ElementInfo alone. Id 0 is the case with every member set.
  EXPECT_EQ(back->infos.at(0).wall_end_neighbors().second, std::vector<std::int64_t>{7});
  EXPECT_EQ(back->infos.at(0).direct_shape_app_data(), "dorvek");
}

TEST(GeometryBodyReader, MemberRecordValues) {
  // Null (0xF6) and undefined (0xF7) both read as an absent optional, while `wall_flipped` given
  // as false stays present and false. Cutout is left out and falls back to false. The neighbours
  // 0x82 0x82 0x05 0x06 0x80 are the list 5, 6 at one end and an empty one at the other.
  auto m = read_geometry_body(
      record_in("infos", element_info({{"level", {0xF6}},
                                       {"pinned", {0xF7}},
                                       {"wall_flipped", {0xF4}},
                                       {"wall_end_neighbors", {0x82, 0x82, 0x05, 0x06, 0x80}}})));
  ASSERT_TRUE(m.has_value()) << m.error().display();
  const ElementInfo& info = m->infos.at(1);
  EXPECT_FALSE(info.level.has_value());
  EXPECT_FALSE(info.pinned.has_value());
  EXPECT_EQ(info.wall_flipped, std::optional<bool>(false));
  EXPECT_FALSE(info.native_wall_has_cutout);
  EXPECT_EQ(info.wall_end_neighbors().first, (std::vector<std::int64_t>{5, 6}));
  EXPECT_TRUE(info.wall_end_neighbors().second.empty());

  // The group id has the argument 2^63 - 1 as a negative integer, so it is -1 - (2^63 - 1) =
  // -2^63, the lowest value an int64 holds. The description and both flags are left out, and
  // `user_visible` is the one flag that defaults to true.
  m = read_geometry_body(
      record_in("param_defs", {{"caption", text("Mark")},
                               {"group_id", {0x3B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
                               {"spec_type_id", text("")},
                               {"type_id", text("")}}));
  ASSERT_TRUE(m.has_value()) << m.error().display();
  const ParamDefMeta& def = m->param_defs.at(1);
  EXPECT_EQ(def.group_id, std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(def.description, "");
  EXPECT_FALSE(def.read_only);
  EXPECT_TRUE(def.user_visible);

  // An empty byte string (0x40) stands for no layers, and the two bytes 0x42 0x03 0x07 for the
  // range 3 to 7. A byte string fits here only because its length is exactly two; one byte is
  // refused in the table of the test above.
  m = read_geometry_body(record_in("compound_types", {{"end_cap", {0x00}},
                                                      {"opening_wrapping", {0x00}},
                                                      {"layers", {0x40}},
                                                      {"core_layer_range", {0x42, 0x03, 0x07}}}));
  ASSERT_TRUE(m.has_value()) << m.error().display();
  EXPECT_EQ(m->compound_types.at(1).core_layer_range,
            (std::pair<std::uint64_t, std::uint64_t>{3, 7}));
  EXPECT_FALSE(m->compound_types.at(1).simple_layer_stack);
  EXPECT_FALSE(m->compound_types.at(1).wall_function.has_value());
}

}  // namespace
}  // namespace quelmar
