#pragma once

// Where a test finds the repository's own files and puts what it makes.

#include <filesystem>

namespace dorvek::test_paths {

// The repository's folder (the top of the source tree).
std::filesystem::path source_dir();
// The build's folder, under which tests keep their artefacts (screenshots).
std::filesystem::path binary_dir();

}  // namespace dorvek::test_paths
