// rvt-mesh-report [--model] FILE...: meshes every graphics record of each
// file and prints what was meshed, what was skipped and why, and the checks
// of the meshes against Revit's own stored boxes and the faces' loops. With
// --model it extracts each file's whole geometry model instead and prints
// the model report (placed elements by category, materials, parameters,
// the digest and the checks against the file).

#include "quelmar/grep_mesh/mesh_report.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tbb/parallel_for.h>

#include "quelmar/container/reader.hpp"
#include "quelmar/grep_mesh/model_report.hpp"

namespace {

// What one file prints: its report, or the message of its failure.
struct FileOutput {
  std::string report;
  std::string error;
};

FileOutput report_file(const char* path, bool model) {
  // Read as used: a folder or unreadable path gets its I/O error.
  auto file = quelmar::RvtFile::open_path(path);
  if (!file) return {{}, file.error().display()};
  if (model) {
    auto report = quelmar::model_file_report(*file);
    if (!report) return {{}, report.error().display()};
    return {quelmar::format_model_report(path, *report), {}};
  }
  auto report = quelmar::mesh_file_report(*file);
  if (!report) return {{}, report.error().display()};
  return {quelmar::format_mesh_report(path, *report), {}};
}

}  // namespace

int main(int argc, char** argv) {
  const bool model = argc > 1 && std::strcmp(argv[1], "--model") == 0;
  const int first = model ? 2 : 1;
  if (argc <= first) {
    std::fprintf(stderr, "usage: rvt-mesh-report [--model] FILE...\n");
    return 2;
  }
  // The files are reported side by side on the pool, one task each, and
  // printed in the order given.
  const auto count = static_cast<std::size_t>(argc - first);
  std::vector<FileOutput> outputs(count);
  tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) {
    outputs[i] = report_file(argv[first + static_cast<int>(i)], model);
  });
  int status = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char* path = argv[first + static_cast<int>(i)];
    if (!outputs[i].error.empty()) {
      std::fprintf(stderr, "%s: %s\n", path, outputs[i].error.c_str());
      status = 1;
      continue;
    }
    std::fputs(outputs[i].report.c_str(), stdout);
  }
  return status;
}
