/*
 * Reads back the marking a DirectShape record carries and decides whether its payload still
 * applies. read_direct_shape_app_data matches the GUID and the text's prefix and id, and passes on
 * the text after them. verified_app_payload splits that text into checksum and payload, follows
 * the geometry pointers to the facet objects and compares their checksum as computed now with the
 * stored one. The arc-wall reader and the anchor build on these two, so a payload is parsed only
 * after it has verified. A failed step gives nullopt, which callers pass on without telling the
 * causes apart.
 */
#include "quelmar/grep_mesh/direct_shape_app_data.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/archive/named_field_lookup.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/base/units.hpp"
#include "quelmar/container/crc32.hpp"
#include "quelmar/grep_mesh/geometry_fields.hpp"

namespace quelmar {

namespace {

// Low byte first whatever the host's byte order, so the checksum does not depend on the machine:
// 258 becomes 02 01 00 00.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

std::optional<std::uint32_t> parse_topology_checksum(std::string_view text) {
  // One sign is dropped at most: "+" alone is then empty and refused, and "++1" fails at its
  // second sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    value = value * 16 + digit;
    // Tested after each digit, so the 64-bit value cannot wrap however long the text is.
    // "0000000001" gives 1, while "100000000" is refused at its ninth digit.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

namespace {

// The three finite floats of a stored point, as written.
std::optional<std::array<float, 3>> f32_triple(const ArchiveValue& value) {
  // An absent count also differs from 3, so a value that is not a list ends here. The exact count
  // keeps `axis` within `p` as well.
  if (list_item_count(&value) != 3) return std::nullopt;
  std::array<float, 3> p{};
  std::size_t axis = 0;
  bool finite = true;
  for_each_list_item(&value, [&](const ArchiveValue& item) {
    const auto* f = item.get_if<av::F32>();
    // Holds the verdict on the latest item only. Returning it stops the pass at the first bad
    // item; otherwise a good item after it would hide the failure.
    finite = f && std::isfinite(f->value);
    if (finite) p[axis++] = f->value;
    return finite;
  });
  if (!finite) return std::nullopt;
  return p;
}

// The three corner indexes of a stored triangle, each within 16 bits.
std::optional<std::array<std::int16_t, 3>> i16_triple(const ArchiveValue& value) {
  if (list_item_count(&value) != 3) return std::nullopt;
  std::array<std::int16_t, 3> corners{};
  std::size_t corner = 0;
  bool in_range = true;
  for_each_list_item(&value, [&](const ArchiveValue& item) {
    const auto* i = item.get_if<av::Int>();
    // The range is tested before the narrowing cast, which would otherwise fold 65536 onto 0.
    // Negative corners are accepted as stored.
    in_range = i && i->value >= -32768 && i->value <= 32767;
    if (in_range) corners[corner++] = static_cast<std::int16_t>(i->value);
    return in_range;
  });
  if (!in_range) return std::nullopt;
  return corners;
}

}  // namespace

std::optional<std::array<double, 3>> read_f32_point(const ArchiveValue& value) {
  const auto p = f32_triple(value);
  if (!p) return std::nullopt;
  return std::array<double, 3>{(*p)[0], (*p)[1], (*p)[2]};
}

std::optional<std::array<double, 3>> read_finite_point(const ArchiveValue& value) {
  const auto point = value.xyz();
  if (!point) return std::nullopt;
  for (const double n : *point)
    if (!std::isfinite(n)) return std::nullopt;
  return point;
}

std::optional<std::vector<std::uint64_t>> direct_shape_facet_objects(const DecodedRecord& record) {
  const auto cell = first_pointer_target_named(record, 0, "m_oGeometryData"_field);
  const auto element =
      cell ? first_pointer_target_named(record, *cell, "m_oGElement"_field) : std::nullopt;
  if (!element) return std::nullopt;
  std::vector<std::uint64_t> out;
  // Stored order matters, because the checksum runs over the objects in this order. An empty node
  // list gives an empty result, not nullopt; callers deal with that themselves.
  for (const std::uint64_t node : record.field_pointer_targets(*element, "m_subNodes")) {
    const auto facets = record.field_pointer_targets(node, "m_pFacetedTopology");
    // One unclear node refuses the whole shape: a shorter list would give a checksum over only
    // some of the facets.
    if (facets.size() != 1) return std::nullopt;
    out.push_back(facets.front());
  }
  return out;
}

std::optional<DirectShapeAppData> read_direct_shape_app_data(const DecodedRecord& record) {
  // By number: every record of the element pass is asked.
  static const FieldName shape_data = FieldName::of(kShapeDataField);
  const Object* root = record.root();
  const auto shape = root ? first_pointer_target_named(record, 0, shape_data) : std::nullopt;
  if (!shape) return std::nullopt;
  const Object& data = record.objects[*shape].object;
  const std::string* guid = text_field(data, kShapeAppGuidField);
  if (!guid || *guid != kDirectShapeAppGuid) return std::nullopt;
  const auto id = field_element_id(*root, "m_id");
  const std::string* text = text_field(data, kShapeAppDataField);
  if (!id || !text) return std::nullopt;
  const std::string head = std::string(kDirectShapeDataPrefix) + std::to_string(*id);
  if (!text->starts_with(head)) return std::nullopt;
  std::string rest = text->substr(head.size());
  // The prefix test alone would take "dorvek-412" as the text of element 41. After the id, only
  // the end or a colon is accepted.
  if (!rest.empty() && rest.front() != ':') return std::nullopt;
  return DirectShapeAppData{*shape, std::move(rest)};
}

bool has_identity_position(const DecodedRecord& record) {
  const Object* root = record.root();
  const ArchiveValue* position = root ? last_field_named(*root, "m_position"_field) : nullptr;
  const auto* placement = position ? position->get_if<av::Obj>() : nullptr;
  // A missing position, or one that is not an object, counts as identity. An object lacking its
  // matrix or origin does not.
  if (!placement) return true;
  const ArchiveValue* matrix = placement->field("m_3x3");
  const ArchiveValue* origin = placement->field("m_or");
  if (!matrix || !origin) return false;
  const std::vector<double> m = matrix->collect_numbers();
  const std::vector<double> o = origin->collect_numbers();
  // Compared exactly, without tolerance, and by length too: a matrix of eight numbers fails, and
  // so does an origin of 0.001.
  return m == std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1} && o == std::vector<double>{0, 0, 0};
}

std::optional<TopologySummary> topology_summary(std::span<const Object* const> facet_objects) {
  std::vector<std::uint8_t> stream;
  constexpr double inf = std::numeric_limits<double>::infinity();
  // The box starts inside out, so the first point sets both its minimum and its maximum.
  TopologySummary summary{0, {inf, inf, inf}, {-inf, -inf, -inf}};
  bool any_point = false;
  for (const Object* facets : facet_objects) {
    if (!facets) return std::nullopt;
    const ArchiveValue* points_value = facets->field("m_pointsArr");
    const ArchiveValue* facets_value = facets->field("m_facetsArr");
    const auto points = list_item_count(points_value);
    const auto triangles = list_item_count(facets_value);
    // The counts enter the stream as 32 bits, so a larger one is refused rather than truncated.
    if (!points || !triangles || *points > UINT32_MAX || *triangles > UINT32_MAX)
      return std::nullopt;
    bool read = true;
    put_u32(stream, static_cast<std::uint32_t>(*points));
    for_each_list_item(points_value, [&](const ArchiveValue& point) {
      const auto p = f32_triple(point);
      read = p.has_value();
      if (!read) return false;
      for (std::size_t axis = 0; axis < 3; ++axis) {
        const float f = (*p)[axis];
        std::uint8_t bytes[4];
        // The float's own bits are summed, not a rounded or printed value: 1.5 gives 00 00 C0 3F,
        // and 0.0 and -0.0 give different sums.
        store_u32le(bytes, std::bit_cast<std::uint32_t>(f));
        stream.insert(stream.end(), bytes, bytes + 4);
        summary.min[axis] = std::min(summary.min[axis], double{f});
        summary.max[axis] = std::max(summary.max[axis], double{f});
      }
      any_point = true;
      return true;
    });
    if (!read) return std::nullopt;
    put_u32(stream, static_cast<std::uint32_t>(*triangles));
    for_each_list_item(facets_value, [&](const ArchiveValue& triangle) {
      const auto corners = i16_triple(triangle);
      read = corners.has_value();
      if (!read) return false;
      for (const std::int16_t corner : *corners) {
        // Goes through the unsigned type so that the shift yields the plain high byte: -2 becomes
        // FFFE and is stored as FE FF.
        const auto v = static_cast<std::uint16_t>(corner);
        stream.push_back(static_cast<std::uint8_t>(v));
        stream.push_back(static_cast<std::uint8_t>(v >> 8));
      }
      return true;
    });
    if (!read) return std::nullopt;
  }
  // Without a point the box would still hold its infinities. A single object without points is
  // fine as long as another has one.
  if (!any_point) return std::nullopt;
  summary.checksum = crc32(stream);
  return summary;
}

std::optional<TopologySummary> topology_summary_at(const DecodedRecord& record,
                                                   std::span<const std::uint64_t> positions) {
  std::vector<const Object*> objects;
  objects.reserve(positions.size());
  for (const std::uint64_t position : positions) {
    if (position >= record.objects.size()) return std::nullopt;
    // These pointers lead into the record and are used only during this call, while the record
    // stays unchanged.
    objects.push_back(&record.objects[position].object);
  }
  return topology_summary(objects);
}

std::optional<std::uint32_t> topology_checksum_at(const DecodedRecord& record,
                                                  std::span<const std::uint64_t> positions) {
  const auto summary = topology_summary_at(record, positions);
  if (!summary) return std::nullopt;
  return summary->checksum;
}

std::optional<std::string> verified_app_payload(const DecodedRecord& record) {
  const auto data = read_direct_shape_app_data(record);
  if (!data || data->rest.empty()) return std::nullopt;
  // `rest` is not empty here and then starts with a colon, as read_direct_shape_app_data ensures.
  // From ":1a2b3c4d:dorvek-arc:v1:data" the first part is the checksum and everything after the
  // next colon the payload, its own colons included.
  const std::string_view rest = std::string_view(data->rest).substr(1);
  const std::size_t colon = rest.find(':');
  if (colon == rest.npos) return std::nullopt;
  const std::string_view payload = rest.substr(colon + 1);
  // Tests on the text and the placement come before the facets are gathered and summed, which is
  // the costly part.
  if (payload.empty() || payload.size() > kMaxShapePayloadBytes ||
      payload.find('\0') != payload.npos || !has_identity_position(record))
    return std::nullopt;
  const auto stored = parse_topology_checksum(rest.substr(0, colon));
  const auto facets = direct_shape_facet_objects(record);
  if (!stored || !facets) return std::nullopt;
  const auto now = topology_checksum_at(record, *facets);
  if (!now || *now != *stored) return std::nullopt;
  // Copied, because `payload` is a view into `data`, which ends with this call.
  return std::string(payload);
}

namespace {

// A plain shape of ours stands where its first facet point is.
std::optional<std::array<double, 3>> plain_shape_anchor(const DecodedRecord& record) {
  const auto facets = direct_shape_facet_objects(record);
  if (!facets || facets->empty()) return std::nullopt;
  const ArchiveValue* points = record.objects[facets->front()].object.field("m_pointsArr");
  std::optional<std::array<double, 3>> first;
  for_each_list_item(points, [&](const ArchiveValue& point) {
    // Returning false ends the pass after one point. If that point is malformed the result is
    // none; later points are not tried in its place.
    first = read_f32_point(point);
    return false;
  });
  return first;
}

}  // namespace

std::optional<std::pair<std::uint64_t, ArcWallData>> read_direct_shape_arc_wall(
    const DecodedRecord& record) {
  const auto data = read_direct_shape_app_data(record);
  if (!data || data->rest.empty()) return std::nullopt;
  const auto category =
      field_element_id(record.objects[data->shape_data].object, kShapeCategoryField);
  // A missing category compares unequal too. Tested before the payload, so shapes of other
  // categories cost no checksum.
  if (category != kWallsCategoryId) return std::nullopt;
  const auto payload = verified_app_payload(record);
  if (!payload) return std::nullopt;
  auto arc = read_arc_wall_data(*payload);
  if (!arc) return std::nullopt;
  return std::pair{data->shape_data, *arc};
}

std::optional<std::array<double, 3>> direct_shape_anchor(const DecodedRecord& record) {
  // The marking first: most records have none, and the placement test
  // gathers the placement's numbers.
  const auto data = read_direct_shape_app_data(record);
  if (!data || !has_identity_position(record)) return std::nullopt;
  // Only a shape without a payload is placed by its facets. One whose payload fails to verify or
  // to parse gets no anchor at all, not its first facet point.
  if (data->rest.empty()) return plain_shape_anchor(record);
  const auto arc = read_direct_shape_arc_wall(record);
  if (!arc) return std::nullopt;
  const ArcWallData& a = arc->second;
  // The payload holds millimetres and the anchor is in feet: x and y come from the first arc
  // point, z from the base, so a base of 152.4 mm gives 0.5.
  return std::array{a.points_mm[0][0] / kMillimetresPerFoot,
                    a.points_mm[0][1] / kMillimetresPerFoot, a.base_mm / kMillimetresPerFoot};
}

}  // namespace quelmar
