#pragma once

// The saved 3D views of a read document, gathered from the element runs of
// the model load's one walk over the partitions: every 3D view record
// ("DBView3d" and the classes derived from it) gives its name, view and up
// directions and the elements it hides; its viewer record (a class that
// declares "m_targetPos") gives the target, and the eye of a perspective
// viewer (an orthographic one has none); the viewer's model clip
// box gives the section box and whether it is on; the project's phase list
// ("AllProjectPhases") turns the view's phase into the phases after it.
// View templates are no views and are left out, and so, in a project, are
// the views of the family documents it keeps (those naming a family). A
// record kept in several partitions is read in each; its last version wins,
// so a view renamed in a later save is listed once, under its new name.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "quelmar/partitions/record_framing.hpp"
#include "src/model/model_records.hpp"

namespace quelmar {
struct ClassTable;
}

namespace dorvek {

class DocumentViewReader {
 public:
  // `family_document`: the document is a family or family template, whose
  // own views name their family.
  explicit DocumentViewReader(const quelmar::ClassTable& classes, bool family_document = false);

  // One run of element records.
  void visit(std::span<const std::uint8_t> run, std::span<const quelmar::RecordSpan> records);

  // The views as the model keeps them: sorted by name bytes, each id once.
  std::vector<View3DDef> views() const;

 private:
  struct RawView {
    View3DDef view;
    std::optional<ElementId> viewer;
    std::optional<ElementId> phase;
  };
  struct Viewer {
    std::optional<Point3d> eye, target;
    std::optional<ElementId> clip_box;
  };
  struct ClipBox {
    SavedSectionBox box;
    bool active = false;
  };
  enum class Kind : std::uint8_t { None, View, Viewer, ClipBox, Phases };
  // The kind of each class, by class index: the table's alone, kept with it.
  struct ClassKinds {
    std::vector<Kind> by_index;
  };
  static ClassKinds kinds_of(const quelmar::ClassTable& classes);

  const quelmar::ClassTable& classes_;
  bool family_document_ = false;
  std::shared_ptr<const ClassKinds> kinds_;
  std::vector<RawView> raw_;  // in reading order, each view once
  std::map<ElementId, std::size_t> raw_index_;
  std::map<ElementId, Viewer> viewers_;
  std::map<ElementId, ClipBox> clip_boxes_;
  std::optional<std::vector<ElementId>> project_phases_;
};

}  // namespace dorvek
