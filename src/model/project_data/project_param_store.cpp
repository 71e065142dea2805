/*
 * Reads and writes a pair of unsigned integers as a JSON array of exactly two, such as [0,1].
 * Reading stops at the first error and returns false.
 */
#include "src/model/project_data/project_param_store.hpp"

#include "src/model/project_data/project_data_codecs.hpp"

namespace dorvek {

bool CoreLayerRangeCodec::read(json::JsonReader& r, std::pair<std::uint64_t, std::uint64_t>& out) {
  constexpr std::string_view kExpected = "an array of length 2";
  if (r.peek() != '[') return r.fail_invalid_type(kExpected);
  if (!r.begin_array({})) return false;
  json::JsonReader::Seq seq;
  for (std::size_t i = 0; i < 2; ++i) {
    switch (r.next_element(seq)) {
      case json::JsonReader::Step::Error: return false;
      // The input [1] ends when i is 1, which gives "invalid length 1, expected an array of length
      // 2".
      case json::JsonReader::Step::End: return json::detail::fail_short_array(r, i, kExpected);
      case json::JsonReader::Step::Item: break;
    }
    // The first number is stored before the second is read, so `out` is complete only when the
    // method returns true.
    if (!json::UsizeCodec::read(r, i == 0 ? out.first : out.second)) return false;
  }
  return r.end_fixed_array();
}

void CoreLayerRangeCodec::write(json::JsonWriter& w,
                                const std::pair<std::uint64_t, std::uint64_t>& v) {
  w.begin_array();
  w.integer(v.first);
  w.integer(v.second);
  w.end_array();
}

}  // namespace dorvek
