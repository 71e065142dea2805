#pragma once

// The editor's own 2D plan annotations in the GOST manner, ten lists kept per
// model and carried as the `gost` member of the snapshot extras (and fed, in
// the same order, into the editor-state fingerprint), and `DetailLine`, the
// straight line on one level that the model's detail lines and the room
// separators share.
//
// Plan points are millimetres, [x, y]; `level` is the position of the
// annotation's level in the model's level list (it need not name one: such an
// annotation is drawn on no plan). Every item field is required; items also
// read as arrays of their values in field order. `GostAnnotations` reads
// with any list missing (empty), and as an array of up to ten lists.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvek {

using AnnotationPoint = std::array<double, 2>;  // plan millimetres

enum class FillPattern : std::uint8_t { Diagonal45, CrossHatch, Concrete, Solid, Masking };
// The interface label of a pattern (Russian source text, for tr).
std::string_view fill_pattern_label(FillPattern pattern);

enum class TagFrame : std::uint8_t { Box, Circle, Hexagon };

struct DetailLine {
  std::uint64_t level = 0;
  AnnotationPoint a{};
  AnnotationPoint b{};
  friend bool operator==(const DetailLine&, const DetailLine&) = default;
};

struct SpotElevation {
  std::uint64_t level = 0;
  AnnotationPoint at{};
  double elevation_m = 0.0;
  std::string note;
  friend bool operator==(const SpotElevation&, const SpotElevation&) = default;
};

struct SpotSlope {
  std::uint64_t level = 0;
  AnnotationPoint a{};
  AnnotationPoint b{};  // the arrowhead end
  double slope_pct = 0.0;
  friend bool operator==(const SpotSlope&, const SpotSlope&) = default;
};

struct FilledRegion {
  std::uint64_t level = 0;
  AnnotationPoint a{};
  AnnotationPoint b{};  // opposite corner, either order
  FillPattern pattern = FillPattern::Diagonal45;
  std::array<std::uint8_t, 4> color{0, 0, 0, 255};  // r, g, b, alpha (not premultiplied)
  friend bool operator==(const FilledRegion&, const FilledRegion&) = default;
};

struct RevisionCloud {
  std::uint64_t level = 0;
  AnnotationPoint a{};
  AnnotationPoint b{};
  std::string label;
  friend bool operator==(const RevisionCloud&, const RevisionCloud&) = default;
};

struct LiveTag {
  std::uint64_t level = 0;
  std::int64_t target_id = 0;
  AnnotationPoint anchor{};
  AnnotationPoint head{};
  TagFrame frame = TagFrame::Box;
  // The middle of the target's plan box when it was tagged: the tag is
  // drawn moved by as much as the element has moved since. Absent in tags
  // of older files, which stay where they were put.
  std::optional<AnnotationPoint> target_at;
  friend bool operator==(const LiveTag&, const LiveTag&) = default;
};

struct LeaderText {
  std::uint64_t level = 0;
  AnnotationPoint anchor{};
  AnnotationPoint head{};
  std::string text;
  friend bool operator==(const LeaderText&, const LeaderText&) = default;
};

struct InsulationStrip {
  std::uint64_t level = 0;
  AnnotationPoint a{};
  AnnotationPoint b{};
  double width_mm = 0.0;
  friend bool operator==(const InsulationStrip&, const InsulationStrip&) = default;
};

struct NorthArrow {
  std::uint64_t level = 0;
  AnnotationPoint at{};
  double angle_deg = 0.0;
  friend bool operator==(const NorthArrow&, const NorthArrow&) = default;
};

// Shown on the plan as "Ф" and the number.
struct CalloutBox {
  std::uint32_t id = 0;
  std::uint64_t level = 0;
  std::string name;
  AnnotationPoint a{};
  AnnotationPoint b{};
  friend bool operator==(const CalloutBox&, const CalloutBox&) = default;
};

// The length of each of the ten lists, in their order: the GOST part of an
// annotation mark.
using GostAnnotationLengths = std::array<std::uint64_t, 10>;

struct GostAnnotations {
  // Copied, moved and destroyed out of line: made inline, they were
  // compiled again with every list inlined in each unit that holds the
  // model.
  GostAnnotations() = default;
  GostAnnotations(const GostAnnotations& other);
  GostAnnotations(GostAnnotations&& other) noexcept;
  GostAnnotations& operator=(const GostAnnotations& other);
  GostAnnotations& operator=(GostAnnotations&& other) noexcept;
  ~GostAnnotations();

  // Copies of what each list holds past the given length (nothing from a
  // list already shorter), the order kept.
  GostAnnotations added_since(const GostAnnotationLengths& lengths) const;
  // Appends copies of every list of `other` to the same list here.
  void append_from(const GostAnnotations& other);
  // Cuts each list at least as long as its given length to exactly that
  // length; a shorter list is left alone.
  void truncate_to(const GostAnnotationLengths& lengths);
  GostAnnotationLengths lengths() const;

  std::vector<SpotElevation> spot_elevations;
  std::vector<SpotSlope> spot_slopes;
  std::vector<FilledRegion> filled_regions;
  std::vector<RevisionCloud> revision_clouds;
  std::vector<LiveTag> live_tags;
  std::vector<LeaderText> leader_texts;
  std::vector<InsulationStrip> insulations;
  std::vector<NorthArrow> north_arrows;
  std::vector<CalloutBox> callouts;
  std::vector<DetailLine> room_separators;
  friend bool operator==(const GostAnnotations&, const GostAnnotations&) = default;
};

}  // namespace dorvek
