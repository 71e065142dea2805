#pragma once

// The changes of a session that a native save cannot write, in the order the
// save met them: one (object label, reason) pair each, both already
// translated. A save with any of them writes nothing; the window shows them
// to the user (App::report_unwritable_edits) so that nothing is lost in
// silence. Kept light: the application object's header includes it.

#include <string>
#include <vector>

namespace dorvek {

struct UnwritableEdit {
  std::string label;
  std::string reason;
  friend bool operator==(const UnwritableEdit&, const UnwritableEdit&) = default;
};

using UnwritableEdits = std::vector<UnwritableEdit>;

}  // namespace dorvek
