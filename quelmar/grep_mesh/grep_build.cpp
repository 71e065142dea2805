#include "quelmar/grep_mesh/grep_build.hpp"

namespace quelmar {

void add_build_diagnostics(GraphicsDiagnostics& running, const GrepBuild& build) {
  running.merge(build.diagnostics);
}

}  // namespace quelmar
