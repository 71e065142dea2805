#pragma once

// The records of this layer that nearly every reader needs first, read from
// an opened file once and cached in it: the parsed "BasicFileInfo" and the
// class table of "Formats/Latest". Each may be asked for from any thread; a
// failure caches nothing, so a later call tries again.

#include <memory>

#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/class_table.hpp"

namespace quelmar {

// A copy of the parsed record.
RvtResult<BasicFileInfo> basic_file_info(const RvtFile& file);
// The shared table, and a deep copy of it for callers that take one over.
// Files whose schema streams hold the same bytes share one table.
RvtResult<std::shared_ptr<const ClassTable>> class_table(const RvtFile& file);
RvtResult<ClassTable> class_table_copy(const RvtFile& file);

}  // namespace quelmar
