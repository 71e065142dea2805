#pragma once

// A model read from a damaged file is open for reading only: some of its
// partition frames did not read as written, so the model lacks their
// records, and a save, which rebuilds the file from what the model holds,
// would write a smaller document as if it were the whole one. The save
// asks here before it does anything.

#include <optional>
#include <string>

#include "src/model/model.hpp"

namespace dorvek {

// The reason the save is refused ("Модель прочитана из повреждённого
// файла (damaged: N frames in Partitions/4): …"), or nothing for a whole
// reading.
[[nodiscard]] std::optional<std::string> damaged_reading_refusal(const Model& model);

}  // namespace dorvek
