/*
 * Turns the build's two directory macros into paths for the tests.
 */
#include "tests/support/test_paths.hpp"

namespace dorvek::test_paths {

std::filesystem::path source_dir() { return DORVEK_TEST_SOURCE_DIR; }
std::filesystem::path binary_dir() { return DORVEK_TEST_BINARY_DIR; }

}  // namespace dorvek::test_paths
