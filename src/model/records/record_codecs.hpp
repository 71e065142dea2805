/*
 * Describes each record once, as a constant list of JSON keys tied to member pointers, and both
 * reading and writing work from that description. The order of the fields matters twice: it is the
 * order in which keys are written and the position of each value in the array form. Moving a field
 * or inserting one in the middle therefore changes how existing arrays read. The name given to a
 * record or field also appears in error messages, so it is part of the visible behaviour even
 * where it differs from the C++ name.
 */
#pragma once

// The JSON forms of the model's records (arc walls, plan annotations, face
// dimensions, levels, wall-to-grid locks, wall layouts, saved 3D views),
// found by argument-dependent lookup through `json::Tag`. Kept apart from
// the records so that a unit that only holds them does not parse the
// codecs; the byte forms are described beside each record.

#include "src/json/record.hpp"
#include "src/json/variant_names.hpp"
#include "src/model/records/arc_wall.hpp"
#include "src/model/records/face_dimension.hpp"
#include "src/model/records/gost_annotations.hpp"
#include "src/model/records/level.hpp"
#include "src/model/records/saved_3d_view.hpp"
#include "src/model/records/wall_grid_lock.hpp"
#include "src/model/records/wall_layout.hpp"

namespace dorvek {

// ---- Arc walls

constexpr auto json_record(json::Tag<ArcWall>) {
  using json::field;
  // None of the five fields carries a default, so an object without "height_mm", for example, is
  // refused.
  return json::record("ArcWall", field("points_mm", &ArcWall::points_mm),
                      field("base_mm", &ArcWall::base_mm), field("height_mm", &ArcWall::height_mm),
                      field("width_mm", &ArcWall::width_mm), field("ifc_key", &ArcWall::ifc_key));
}

// ---- Plan annotations

constexpr auto json_enum(json::Tag<FillPattern>) {
  // Names are matched to enumerators by position, so this list must follow the declaration order
  // of FillPattern: Solid has value 3 and is the fourth name. Swapping two names would compile and
  // silently change the meaning of saved patterns.
  return json::variant_names<FillPattern>("Diagonal45", "CrossHatch", "Concrete", "Solid",
                                          "Masking");
}

// Matching is by exact case: "Box" reads and "box" is an unknown variant. The error lists the
// names in the order given here.
constexpr auto json_enum(json::Tag<TagFrame>) {
  return json::variant_names<TagFrame>("Box", "Circle", "Hexagon");
}

// The level index reads and is named "usize" in messages.
#define DORVEK_LEVEL_FIELD(Record) field("level", &Record::level).with_codec<json::UsizeCodec>()

constexpr auto json_record(json::Tag<DetailLine>) {
  using json::field;
  // The macro expands to an unqualified field(...), so each function that uses it needs the
  // using-declaration for json::field.
  return json::record("DetailLine", DORVEK_LEVEL_FIELD(DetailLine), field("a", &DetailLine::a),
                      field("b", &DetailLine::b));
}

constexpr auto json_record(json::Tag<SpotElevation>) {
  using json::field;
  // The array form is [level, at, elevation_m, note]. The note may be an empty string, but its key
  // has to be there.
  return json::record(
      "SpotElevation", DORVEK_LEVEL_FIELD(SpotElevation), field("at", &SpotElevation::at),
      field("elevation_m", &SpotElevation::elevation_m), field("note", &SpotElevation::note));
}

constexpr auto json_record(json::Tag<SpotSlope>) {
  using json::field;
  // a comes before b in the array form, and the order carries meaning: b is the arrowhead end, so
  // swapping the two would turn the arrow round.
  return json::record("SpotSlope", DORVEK_LEVEL_FIELD(SpotSlope), field("a", &SpotSlope::a),
                      field("b", &SpotSlope::b), field("slope_pct", &SpotSlope::slope_pct));
}

constexpr auto json_record(json::Tag<FilledRegion>) {
  using json::field;
  // The colour needs exactly four numbers from 0 to 255: [1,2,3] fails on its length and 256 on
  // its range. No default fills in a missing alpha.
  return json::record("FilledRegion", DORVEK_LEVEL_FIELD(FilledRegion),
                      field("a", &FilledRegion::a), field("b", &FilledRegion::b),
                      field("pattern", &FilledRegion::pattern),
                      field("color", &FilledRegion::color));
}

constexpr auto json_record(json::Tag<RevisionCloud>) {
  using json::field;
  return json::record("RevisionCloud", DORVEK_LEVEL_FIELD(RevisionCloud),
                      field("a", &RevisionCloud::a), field("b", &RevisionCloud::b),
                      field("label", &RevisionCloud::label));
}

constexpr auto json_record(json::Tag<LiveTag>) {
  using json::field;
  // target_at is the one optional member. or_default lets tags without it read, and omit_if_absent
  // leaves the key out when there is no value, so such a tag is written without it again. It has
  // to stay last: a five-value array then still lines up, with only the final value missing.
  return json::record("LiveTag", DORVEK_LEVEL_FIELD(LiveTag),
                      field("target_id", &LiveTag::target_id), field("anchor", &LiveTag::anchor),
                      field("head", &LiveTag::head), field("frame", &LiveTag::frame),
                      field("target_at", &LiveTag::target_at).or_default().omit_if_absent());
}

constexpr auto json_record(json::Tag<LeaderText>) {
  using json::field;
  // Shares anchor and head with LiveTag, but the text is stored here directly, with no target id.
  return json::record("LeaderText", DORVEK_LEVEL_FIELD(LeaderText),
                      field("anchor", &LeaderText::anchor), field("head", &LeaderText::head),
                      field("text", &LeaderText::text));
}

constexpr auto json_record(json::Tag<InsulationStrip>) {
  using json::field;
  return json::record("InsulationStrip", DORVEK_LEVEL_FIELD(InsulationStrip),
                      field("a", &InsulationStrip::a), field("b", &InsulationStrip::b),
                      field("width_mm", &InsulationStrip::width_mm));
}

constexpr auto json_record(json::Tag<NorthArrow>) {
  using json::field;
  return json::record("NorthArrow", DORVEK_LEVEL_FIELD(NorthArrow), field("at", &NorthArrow::at),
                      field("angle_deg", &NorthArrow::angle_deg));
}

constexpr auto json_record(json::Tag<CalloutBox>) {
  using json::field;
  // Here id comes before level, unlike the other annotation records, so the array form is [id,
  // level, name, a, b]. The id is 32-bit, so 4294967296 is refused.
  return json::record("CalloutBox", field("id", &CalloutBox::id), DORVEK_LEVEL_FIELD(CalloutBox),
                      field("name", &CalloutBox::name), field("a", &CalloutBox::a),
                      field("b", &CalloutBox::b));
}

#undef DORVEK_LEVEL_FIELD

constexpr auto json_record(json::Tag<GostAnnotations>) {
  using json::field;
  using G = GostAnnotations;
  // Each list has its own default, so an object may name any of them and an array may stop early:
  // two lists fill spot_elevations and spot_slopes. There is no omit rule, so empty lists are
  // still written as []. A new list belongs at the end, or existing arrays would put their values
  // into the wrong lists.
  return json::record("GostAnnotations", field("spot_elevations", &G::spot_elevations).or_default(),
                      field("spot_slopes", &G::spot_slopes).or_default(),
                      field("filled_regions", &G::filled_regions).or_default(),
                      field("revision_clouds", &G::revision_clouds).or_default(),
                      field("live_tags", &G::live_tags).or_default(),
                      field("leader_texts", &G::leader_texts).or_default(),
                      field("insulations", &G::insulations).or_default(),
                      field("north_arrows", &G::north_arrows).or_default(),
                      field("callouts", &G::callouts).or_default(),
                      field("room_separators", &G::room_separators).or_default());
}

// ---- Face dimensions

constexpr auto json_record(json::Tag<WallSideWitness>) {
  using json::field;
  // "struct variant Witness::WallSide" in messages.
  return json::record("variant Witness::WallSide", field("wall", &WallSideWitness::wall),
                      field("side", &WallSideWitness::side),
                      field("along", &WallSideWitness::along),
                      field("original", &WallSideWitness::original));
}

constexpr auto json_enum(json::Tag<FaceDimensionDirection>) {
  // These names too pair with the enumerators by position, so they must keep the declaration order
  // of FaceDimensionDirection.
  return json::variant_names<FaceDimensionDirection>("Aligned", "BetweenFaces", "Horizontal",
                                                     "Vertical");
}

}  // namespace dorvek

namespace dorvek::json {

// A specialisation has to be declared before the first use that would instantiate the general
// template, so this one stands ahead of the FaceDimension record. Namespace dorvek is closed and
// reopened around it because the template belongs to dorvek::json.
template <>
struct Codec<Witness> {
  static bool read(JsonReader& r, Witness& out);
  static void write(JsonWriter& w, const Witness& v);
};

}  // namespace dorvek::json

namespace dorvek {

constexpr auto json_record(json::Tag<FaceDimension>) {
  using json::field;
  return json::record(
      "FaceDimension", field("id", &FaceDimension::id), field("level_id", &FaceDimension::level_id),
      field("owner_view", &FaceDimension::owner_view),
      field("witnesses", &FaceDimension::witnesses), field("placement", &FaceDimension::placement),
      field("direction", &FaceDimension::direction));
}

constexpr auto json_record(json::Tag<FaceDimensionsDocument>) {
  using json::field;
  // Uses the same message name, "Stored", as the working-level document, so an error text alone
  // does not tell which of the two was being read.
  return json::record("Stored", field("version", &FaceDimensionsDocument::version),
                      field("dimensions", &FaceDimensionsDocument::dimensions));
}

// ---- Levels

constexpr auto json_record(json::Tag<Level>) {
  using json::field;
  // The array form is [id, name, elevation]; [-5001,"A"] fails with "invalid length 2". An id of
  // any sign reads here, since the range rule is applied by check_working_levels.
  return json::record("Level", field("id", &Level::id), field("name", &Level::name),
                      field("elevation", &Level::elevation));
}

constexpr auto json_record(json::Tag<WorkingLevelsDocument>) {
  using json::field;
  // Both fields are required. The version must be a whole non-negative number, so 1.0 and -1 are
  // refused, but its value is not compared with anything here: a caller that cares about the
  // version has to look at it after reading.
  return json::record("Stored", field("version", &WorkingLevelsDocument::version),
                      field("levels", &WorkingLevelsDocument::levels));
}

// ---- Wall-to-grid locks

constexpr auto json_record(json::Tag<WallGridLock>) {
  using json::field;
  // Messages call this record "Lock", not by its C++ name.
  return json::record("Lock", field("grid_id", &WallGridLock::grid_id),
                      field("grid", &WallGridLock::grid), field("face", &WallGridLock::face),
                      field("offset_mm", &WallGridLock::offset_mm));
}

constexpr auto json_record(json::Tag<WallGridLockDocument>) {
  using json::field;
  return json::record("Metadata", field("version", &WallGridLockDocument::version),
                      field("walls", &WallGridLockDocument::walls));
}

constexpr auto json_record(json::Tag<GridRecord>) {
  using json::field;
  return json::record("Grid", field("name", &GridRecord::name), field("a", &GridRecord::a),
                      field("b", &GridRecord::b), field("z_min", &GridRecord::z_min),
                      field("z_max", &GridRecord::z_max));
}

constexpr auto json_record(json::Tag<GridPlanBubbles>) {
  using json::field;
  // symbols alone has a default, so text without that key still reads. Being last, it can also be
  // missing from the array form without moving the other values.
  return json::record("GridPlanBubbles", field("grids", &GridPlanBubbles::grids),
                      field("styles", &GridPlanBubbles::styles),
                      field("views", &GridPlanBubbles::views),
                      field("symbols", &GridPlanBubbles::symbols).or_default());
}

constexpr auto json_record(json::Tag<WallGridState>) {
  using json::field;
  // plan_bubbles is the field with a default, and is placed last for the same reason as symbols
  // above.
  return json::record("State", field("grids", &WallGridState::grids),
                      field("locks", &WallGridState::locks),
                      field("source_locks", &WallGridState::source_locks),
                      field("shifts_mm", &WallGridState::shifts_mm),
                      field("read_error", &WallGridState::read_error),
                      field("plan_bubbles", &WallGridState::plan_bubbles).or_default());
}

// ---- Wall layouts

constexpr auto json_record(json::Tag<WallOpening>) {
  using json::field;
  // The four bounds have no default, while the flags and leaf do, so an object with just from, to,
  // bottom and top reads as a plain opening with all flags false. is_door and flip are written
  // even when false; empty is written only when true, and leaf only when present.
  return json::record(
      "Opening", field("from", &WallOpening::from), field("to", &WallOpening::to),
      field("bottom", &WallOpening::bottom), field("top", &WallOpening::top),
      field("is_door", &WallOpening::is_door).or_value(false),
      field("flip", &WallOpening::flip).or_value(false),
      field("empty", &WallOpening::empty).or_value(false).omit_if(+[](const bool& e) {
        // True means leave the key out, so a false flag is dropped and or_value(false) restores it
        // on reading. The plus sign turns the lambda into a plain function pointer.
        return !e;
      }),
      field("leaf", &WallOpening::leaf).or_default().omit_if_absent());
}

constexpr auto json_record(json::Tag<WallLayout>) {
  using json::field;
  // The openings are nested records, read and written through the description of WallOpening
  // above.
  return json::record(
      "WallLayout", field("axis", &WallLayout::axis), field("thickness", &WallLayout::thickness),
      field("height", &WallLayout::height), field("openings", &WallLayout::openings));
}

// ---- Saved 3D views

constexpr auto json_record(json::Tag<SavedSectionBox>) {
  using json::field;
  using S = SavedSectionBox;
  // The array form is [origin, basis, lo, hi]; lo stands before hi, and nothing here checks that
  // it is the smaller.
  return json::record("SavedSectionBox", field("origin", &S::origin), field("basis", &S::basis),
                      field("lo", &S::lo), field("hi", &S::hi));
}

constexpr auto json_record(json::Tag<SavedViewVisibility>) {
  using json::field;
  using S = SavedViewVisibility;
  return json::record("SavedViewVisibility", field("hidden_ids", &S::hidden_ids),
                      field("future_phases", &S::future_phases));
}

constexpr auto json_record(json::Tag<View3DDef>) {
  using json::field;
  using V = View3DDef;
  // No field has an omit rule, so each of the nine keys is written. section_box and
  // section_box_active are separate keys, and nothing here ties one to the other.
  return json::record("View3DDef", field("id", &V::id), field("name", &V::name),
                      field("dir", &V::dir), field("up", &V::up), field("eye", &V::eye),
                      field("target", &V::target), field("section_box", &V::section_box),
                      field("section_box_active", &V::section_box_active),
                      field("source_visibility", &V::source_visibility));
}

}  // namespace dorvek
