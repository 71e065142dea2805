/*
 * Reads wall and opening geometry out of decoded records by field name and checks that the two
 * agree. The array readers share one template that accepts a fixed count of finite numbers.
 * wall_line_of follows pointers from the wall's root through its driver to its curve, and the
 * WallLine it returns is what opening_position_on_wall measures an opening against, so the wall is
 * read first. No state is kept between calls, and the first failure ends a read with its error.
 */
#include "quelmar/native_openings/opening_position.hpp"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "quelmar/partitions/frame_layout.hpp"

namespace quelmar {
namespace {

template <std::size_t N>
RvtResult<std::array<double, N>> numbers_of(const FieldList& fields, std::string_view name) {
  const ArchiveValue* value = nullptr;
  // The scan has no break, so of two fields with the same name the later one wins. A missing field
  // is refused with the same text as a wrong count.
  for (const ObjectField& f : fields)
    if (f.name_text() == name) value = &f.value;
  const auto numbers = value ? value->collect_numbers() : std::vector<double>{};
  if (!value || numbers.size() != N)
    return fail(RvtError::malformed(fmt::format("invalid native field {}", name)));
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    if (!std::isfinite(numbers[i]))
      return fail(RvtError::malformed(fmt::format("non-finite native field {}", name)));
    out[i] = numbers[i];
  }
  return out;
}

RvtError refused(std::string_view text) { return RvtError::malformed(std::string(text)); }

}  // namespace

RvtResult<std::array<double, 2>> read_end_params(const FieldList& fields) {
  return numbers_of<2>(fields, "m_endParams");
}
RvtResult<Xyz> read_xyz_field(const FieldList& fields, std::string_view name) {
  return numbers_of<3>(fields, name);
}
RvtResult<Box> read_box_field(const FieldList& fields, std::string_view name) {
  return numbers_of<6>(fields, name);
}

RvtResult<double> read_host_param(const FieldList& fields) {
  auto t = numbers_of<1>(fields, "m_hostParam");
  if (!t) return fail(t.error());
  return (*t)[0];
}

RvtResult<WallLine> wall_line_of(const ClassTable& classes, const DecodedRecord& wall) {
  // The root is tested first because the lookup starts from object 0, which a record without a
  // root may lack.
  const auto driver =
      wall.root() ? wall.single_field_pointer_target(0, "m_pCurveDriver") : std::nullopt;
  if (!driver) return fail(refused("native wall needs one curve driver"));
  const auto curve = wall.single_field_pointer_target(*driver, "m_pCrv");
  if (!curve) return fail(refused("native wall needs one driving curve"));
  const Object& line = wall.objects[*curve].object;
  const ClassDef* c = classes.class_def(line.tag);
  if (!c || c->name != "GLine")
    return fail(refused("native hosted opening placement requires a straight wall"));
  auto d = read_xyz_field(line.fields, "m_dirVec");
  if (!d) return fail(d.error());
  auto o = read_xyz_field(line.fields, "m_origin");
  if (!o) return fail(o.error());
  auto s = read_end_params(line.fields);
  if (!s) return fail(s.error());
  return WallLine{*o, *d, (*s)[0], (*s)[1]};
}

RvtResult<OpeningPosition> opening_position_on_wall(const WallLine& line,
                                                    const DecodedRecord& opening) {
  const Object* root = opening.root();
  if (!root) return fail(refused("native opening needs one instance transform"));
  auto p = read_xyz_field(root->fields, "m_instOrigin");
  if (!p) return fail(p.error());
  auto t = read_host_param(root->fields);
  if (!t) return fail(t.error());
  // Projects the opening's origin onto the wall's direction. With origin (0, 5, 0), direction (1,
  // 0, 0) and an opening at (7, 5, 0) this gives 7, which has to match the stored parameter.
  const double along = ((*p)[0] - line.origin[0]) * line.direction[0] +
                       ((*p)[1] - line.origin[1]) * line.direction[1] +
                       ((*p)[2] - line.origin[2]) * line.direction[2];
  const double param = *t;
  // The comparison is written as a negated <= so that a NaN, which overflowing products can still
  // produce from finite fields, is refused too. The tolerance covers the match alone; the range
  // test is exact and half-open, so a parameter equal to the end is refused.
  if (!(std::abs(along - param) <= kOpeningPlacementToleranceFt) || param < line.start ||
      param >= line.end)
    return fail(refused("native opening position differs from its wall parameter"));
  const auto info = opening.single_field_pointer_target(0, "m_pInstanceInfo");
  if (!info) return fail(refused("native opening needs one instance transform"));
  const ArchiveValue* trf = opening.objects[*info].object.field("m_Trf");
  const auto* transform = trf ? trf->get_if<av::Obj>() : nullptr;
  if (!transform) return fail(refused("native opening has no instance transform"));
  auto q = read_xyz_field(transform->fields, "m_or");
  if (!q) return fail(q.error());
  return OpeningPosition{*p, param, *q};
}

RvtResult<Box> opening_record_bounds(const DecodedRecord& record, std::uint32_t frame_kind) {
  const Object* root = record.root();
  // A kind other than graphics is read as a header record.
  if (frame_kind == kGraphicsFrameKind) {
    if (!root) return fail(RvtError::malformed("invalid native field m_bBox"));
    return read_box_field(root->fields, "m_bBox");
  }
  const auto box = root ? record.single_field_pointer_target(0, "m_pBBox") : std::nullopt;
  if (!box) return fail(refused("native opening header needs one bounding box"));
  return read_box_field(record.objects[*box].object.fields, "m_minmax");
}

}  // namespace quelmar
