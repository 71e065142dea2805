#pragma once

// The result of a library operation that may refuse: the numbers it gives
// (the positions of the objects a record edit changed, element ids, frame
// ends) or the text of its refusal, which reaches the user as it is.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace quelmar {

using NumbersOrRefusal = std::expected<std::vector<std::uint64_t>, std::string>;

}  // namespace quelmar
