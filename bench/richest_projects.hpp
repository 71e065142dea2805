#pragma once

// The corpus projects the benchmarks measure, chosen by what they hold
// rather than by their size in bytes: a large template-derived project that
// places nothing times little of an open. A project's content is its placed
// elements, its placed walls and the triangles of its placed meshes, as the
// geometry extraction finds them; the richest comes first.
//
// Extracting every project costs seconds, so the ranking is kept in
// richest_projects.tsv in the benchmark's working folder, one line a
// project, and used again while the corpus's names, sizes and modification
// times are those it was made from.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quelmar::bench {

struct ProjectContent {
  std::filesystem::path path;
  std::uint64_t placed_elements = 0;
  std::uint64_t walls = 0;
  std::uint64_t triangles = 0;
};

// Every project (.rvt) of the corpus that extracts, richest first: by
// placed elements, then walls, then triangles, then name.
const std::vector<ProjectContent>& projects_by_content();

// `n` of them (fewer when the corpus has fewer): the one with the most
// placed elements, the one with the most walls and the one with the most
// triangles (the first of equals in the ranking), then the others in the
// ranking's order, each once.
std::vector<std::filesystem::path> richest_projects(std::size_t n);

// The richest project; empty when the corpus has none.
std::filesystem::path richest_project();

// The project DORVEK_BENCH_PROJECT names, to measure another one; else the
// richest project.
std::filesystem::path named_or_richest_project();

}  // namespace quelmar::bench
