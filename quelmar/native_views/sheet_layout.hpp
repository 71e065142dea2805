#pragma once

// What a native sheet carries, as the document's records link it: the
// views placed on it, its family instances (title blocks among them), the
// schedules placed on it, and whether every one of those links could be
// followed. The records that make the links are met in any order over the
// partitions, so their facts are gathered first and joined once the scan
// is over.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quelmar {

struct Object;
struct ArchiveValue;

using SheetPoint = std::array<double, 3>;  // feet, as stored

struct SheetFamilyInstance {
  std::int64_t id = 0;
  std::int64_t type = -1;     // its family symbol, −1 when it names none
  std::int64_t family = -1;   // the symbol's family, −1 when not found
  std::int64_t category = 0;  // the family's category, 0 when not found

  friend bool operator==(const SheetFamilyInstance&, const SheetFamilyInstance&) = default;
};

struct SheetPlacedView {
  std::int64_t viewport = 0;
  std::int64_t view = 0;
  std::string name;
  std::string detail_number;
  SheetPoint offset{};
  std::optional<SheetPoint> label_origin;
  std::optional<std::int64_t> level;  // a floor plan's level
  // The family instances of the view itself: (instance, type or −1), ascending.
  std::vector<std::pair<std::int64_t, std::int64_t>> generic_annotations;
  // Whether its viewport record is one a move may rewrite with nothing
  // else following (see `viewport_move_supported`).
  bool move_supported = false;

  friend bool operator==(const SheetPlacedView&, const SheetPlacedView&) = default;
};

struct SheetPlacedSchedule {
  std::int64_t placement = 0;
  std::int64_t view = -1;
  std::optional<SheetPoint> origin;
  std::int64_t rotation = 0;
  // A revision schedule drawn as part of one of the sheet's title blocks.
  std::optional<std::int64_t> revision_title_block;

  friend bool operator==(const SheetPlacedSchedule&, const SheetPlacedSchedule&) = default;
};

struct SheetLayout {
  std::int64_t drawing = -1;
  std::int64_t sheet_viewport = -1;
  std::vector<SheetPlacedView> viewports;             // the drawing's order
  std::vector<std::int64_t> title_blocks;             // ascending
  std::vector<SheetFamilyInstance> family_instances;  // ascending by id
  std::vector<SheetPlacedSchedule> schedules;         // ascending by placement
  // Every link above was followed to a record that reads: the drawing and
  // each viewport it lists, each instance's family and category, each
  // schedule's view and insertion point, each revision schedule's title block.
  bool resolved = false;
  // What could not be followed, one English line each.
  std::vector<std::string> unresolved;

  friend bool operator==(const SheetLayout&, const SheetLayout&) = default;
};

// A point stored as a `List` of exactly three finite `F64` values; none for
// any other shape (integers and single floats included), so that what is
// written back keeps its stored form.
std::optional<SheetPoint> stored_f64_point(const ArchiveValue* value);

// Whether a viewport record may be moved by rewriting its offset, its label
// and its view position alone: it is not pinned ("m_locked" present and
// false), not clipped, not rotated, anchored or positioned by rule, holds no
// placeholder outline, cached geometry or constraints, and its view position
// (when stored) is exactly `offset`. Revit recomputes none of those from the
// offset, so a move of any other viewport would be half a move.
bool viewport_move_supported(const Object& root, const SheetPoint& offset);

// Built-in categories the sheet readers tell apart.
inline constexpr std::int64_t kTitleBlockCategory = -2000280;
inline constexpr std::int64_t kGenericAnnotationCategory = -2000150;

// The facts of the records that link sheets to what they carry, each kept
// from the last copy of its record met.
class SheetLinkFacts {
 public:
  struct Viewport {
    std::int64_t view = -1;
    std::string detail_number;
    std::optional<SheetPoint> offset, label_origin;
    bool move_supported = false;
  };
  struct Instance {
    std::int64_t owner_view = -1;  // none: owned by no view
    std::int64_t type = -1;
  };
  struct ScheduleInstance {
    std::int64_t owner_view = -1;
    std::int64_t view = -1;
    std::optional<SheetPoint> origin;
    std::int64_t rotation = 0;
  };
  struct View {
    std::string name;
    std::int64_t owner_view = -1;
    std::optional<std::int64_t> level;
    bool schedule = false;
  };
  struct Deleted {};
  struct Drawing {
    std::optional<std::vector<std::int64_t>> viewports;
  };
  struct SymbolFamily {
    std::int64_t family = -1;
  };
  struct FamilyCategory {
    std::int64_t category = 0;
  };
  // What one root gives; nothing for a root of another class or of another
  // element than its record's.
  using Fact = std::variant<std::monostate, Deleted, Drawing, Viewport, Instance, SymbolFamily,
                            FamilyCategory, ScheduleInstance, View>;

  // What a class's roots give, told once per class of a file's table: by
  // its name at each root, the name was compared a dozen times over for
  // each placed component of a project.
  enum class RootKind : std::uint8_t {
    None,
    Drawing,
    Viewport,
    Instance,
    Symbol,
    Family,
    Schedule,
    View,
    PlanView,
    ScheduleView
  };
  static RootKind root_kind(std::string_view class_name);

  // One decoded root of the classes below; others are ignored.
  void read(std::int64_t id, const std::string& class_name, const Object& root);
  // The same in two steps: what the root gives, taken on any thread, then
  // read in record order.
  static Fact fact_of(std::int64_t id, RootKind kind, const Object& root);
  void read(std::int64_t id, Fact&& fact);
  // Whether records of that class carry facts this gathers.
  static bool wants_class(std::string_view class_name);

  // The layout of a sheet whose own record gave its drawing and viewport.
  SheetLayout layout_of(std::int64_t sheet, std::int64_t drawing,
                        std::int64_t sheet_viewport) const;

 private:
  std::map<std::int64_t, std::optional<std::vector<std::int64_t>>> drawings_;
  std::map<std::int64_t, Viewport> viewports_;
  std::map<std::int64_t, Instance> instances_;  // those owned by a view
  std::map<std::int64_t, std::int64_t> symbol_family_;
  std::map<std::int64_t, std::int64_t> family_category_;
  std::map<std::int64_t, ScheduleInstance> schedule_instances_;
  std::map<std::int64_t, View> views_;

  // The instances a view owns, ascending: (instance, type).
  std::vector<std::pair<std::int64_t, std::int64_t>> instances_of(std::int64_t view) const;
  SheetFamilyInstance family_instance(std::int64_t id, std::int64_t type) const;
};

}  // namespace quelmar
