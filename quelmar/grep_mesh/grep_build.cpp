/*
 * Folds a build's compact diagnostics into the caller's running total.
 */
#include "quelmar/grep_mesh/grep_build.hpp"

namespace quelmar {

void add_build_diagnostics(GraphicsDiagnostics& running, const GrepBuild& build,
                           const ClassTable& table) {
  // The build's mesh, instances and held faces play no part.
  build.diagnostics.add_to(running, table);
}

}  // namespace quelmar
