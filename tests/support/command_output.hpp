#pragma once

// What a command prints, for tests that check our files with programs
// nobody here wrote (qpdf, poppler, pypdf).

#include <string>

namespace dorvek::testing {

// Standard output and error together; "cannot run …" when the shell cannot
// be started.
std::string command_output(const std::string& command);

}  // namespace dorvek::testing
