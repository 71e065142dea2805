/*
 * Validates face dimensions, compares lists of them, and reads and writes a witness as a JSON
 * object with one member named by its variant. The name table, the variant's alternatives and the
 * cases of the reader share one order. Reading checks form alone; range rules such as side being 1
 * or -1 are left to the validity test.
 */
#include "src/model/records/face_dimension.hpp"

#include <cmath>

#include "src/model/records/record_codecs.hpp"

namespace dorvek {
namespace {

// Indexed by `Witness::index()` when writing, so the order has to match the variant's
// alternatives.
constexpr std::array<std::string_view, 3> kWitnessNames = {"Point", "WallSide", "Missing"};

bool finite(const PlanPoint& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); }

bool witness_valid(const Witness& w) {
  if (const auto* side = std::get_if<WallSideWitness>(&w)) {
    // A NaN `along` fails both comparisons and so needs no finite check of its own.
    return side->wall >= 1 && (side->side == 1 || side->side == -1) && side->along >= 0.0 &&
           side->along <= 1.0 && finite(side->original);
  }
  if (const auto* point = std::get_if<PointWitness>(&w)) return finite(point->at);
  return finite(std::get<MissingWitness>(w).at);
}

}  // namespace

bool FaceDimension::is_valid() const {
  return id >= kFirstFaceDimensionId && id < kFaceDimensionIdEnd && finite(placement) &&
         witness_valid(witnesses[0]) && witness_valid(witnesses[1]);
}

bool face_dimensions_equal(std::span<const FaceDimension> a, std::span<const FaceDimension> b) {
  // The defaulted member equality already compares floats as numbers.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

}  // namespace dorvek

namespace dorvek::json {

bool Codec<Witness>::read(JsonReader& r, Witness& out) {
  const int c = r.peek();
  std::size_t index = 0;
  if (c == '"') {
    std::string_view text;
    // An unknown name fails with its own message first. A known one is refused as well, with the
    // wording chosen by whether the variant has named fields (WallSide, index 1) or wraps a single
    // point.
    if (!r.read_string(text) || !match_variant_name(r, text, kWitnessNames, index)) return false;
    return r.fail_here(invalid_type_message(Found::unit_variant(),
                                            index == 1 ? "struct variant" : "newtype variant"));
  }
  if (c != '{') return r.fail_invalid_type("enum Witness");
  if (!r.begin_object({}) || !read_variant_key(r, kWitnessNames, index)) return false;
  bool ok = false;
  // The alternative is put in place before its content is read, so after a failure `out` may hold
  // a partly read witness.
  switch (index) {
    case 0: ok = Codec<PlanPoint>::read(r, out.emplace<PointWitness>().at); break;
    case 1: ok = Codec<WallSideWitness>::read(r, out.emplace<WallSideWitness>()); break;
    default: ok = Codec<PlanPoint>::read(r, out.emplace<MissingWitness>().at); break;
  }
  // Requires the object to close after its one member; a second member is an error.
  return ok && r.end_single_member_object();
}

void Codec<Witness>::write(JsonWriter& w, const Witness& v) {
  w.begin_object();
  w.key(kWitnessNames[v.index()]);
  if (const auto* side = std::get_if<WallSideWitness>(&v)) {
    Codec<WallSideWitness>::write(w, *side);
  } else if (const auto* point = std::get_if<PointWitness>(&v)) {
    Codec<PlanPoint>::write(w, point->at);
  } else {
    Codec<PlanPoint>::write(w, std::get<MissingWitness>(v).at);
  }
  w.end_object();
}

}  // namespace dorvek::json
