// rvt-mesh-report FILE...: meshes every graphics record of each file and
// prints what was meshed, what was skipped and why, and the checks of the
// meshes against Revit's own stored boxes and the faces' loops.

#include "quelmar/grep_mesh/mesh_report.hpp"

#include <cstdio>

#include "quelmar/container/reader.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: rvt-mesh-report FILE...\n");
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    // Read as used: a folder or unreadable path gets its I/O error.
    auto file = quelmar::RvtFile::open_path(argv[i]);
    if (!file) {
      std::fprintf(stderr, "%s: %s\n", argv[i], file.error().display().c_str());
      status = 1;
      continue;
    }
    auto report = quelmar::mesh_file_report(*file);
    if (!report) {
      std::fprintf(stderr, "%s: %s\n", argv[i], report.error().display().c_str());
      status = 1;
      continue;
    }
    std::fputs(quelmar::format_mesh_report(argv[i], *report).c_str(), stdout);
  }
  return status;
}
