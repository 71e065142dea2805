// rvt-mesh-report [--model] FILE...: meshes every graphics record of each
// file and prints what was meshed, what was skipped and why, and the checks
// of the meshes against Revit's own stored boxes and the faces' loops. With
// --model it extracts each file's whole geometry model instead and prints
// the model report (placed elements by category, materials, parameters,
// the digest and the checks against the file).

#include "quelmar/grep_mesh/mesh_report.hpp"

#include <cstdio>
#include <cstring>

#include "quelmar/container/reader.hpp"
#include "quelmar/grep_mesh/model_report.hpp"

int main(int argc, char** argv) {
  const bool model = argc > 1 && std::strcmp(argv[1], "--model") == 0;
  const int first = model ? 2 : 1;
  if (argc <= first) {
    std::fprintf(stderr, "usage: rvt-mesh-report [--model] FILE...\n");
    return 2;
  }
  int status = 0;
  for (int i = first; i < argc; ++i) {
    // Read as used: a folder or unreadable path gets its I/O error.
    auto file = quelmar::RvtFile::open_path(argv[i]);
    if (!file) {
      std::fprintf(stderr, "%s: %s\n", argv[i], file.error().display().c_str());
      status = 1;
      continue;
    }
    if (model) {
      auto report = quelmar::model_file_report(*file);
      if (!report) {
        std::fprintf(stderr, "%s: %s\n", argv[i], report.error().display().c_str());
        status = 1;
        continue;
      }
      std::fputs(quelmar::format_model_report(argv[i], *report).c_str(), stdout);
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
