#pragma once

// The records of this layer that nearly every reader needs first, read from
// an opened file once and cached in it: the parsed "BasicFileInfo" and the
// class table of "Formats/Latest" with the tolerant formats schema read from
// the same inflate. Each may be asked for from any thread; a failure to read
// or inflate a stream caches nothing, so a later call tries again (a class
// table that does not parse fails again from the same bytes, and is kept).

#include <memory>

#include "quelmar/base/error.hpp"
#include "quelmar/container/reader.hpp"
#include "quelmar/schema/basic_file_info.hpp"
#include "quelmar/schema/class_table.hpp"
#include "quelmar/schema/formats_schema.hpp"

namespace quelmar {

// A copy of the parsed record.
RvtResult<BasicFileInfo> basic_file_info(const RvtFile& file);
// The shared table, and a deep copy of it for callers that take one over.
// Files whose schema streams hold the same bytes share one table.
RvtResult<std::shared_ptr<const ClassTable>> class_table(const RvtFile& file);
RvtResult<ClassTable> class_table_copy(const RvtFile& file);
// The formats schema of the same stream, from the class table's inflate,
// parsed anew at each call and held by the caller alone: the file keeps the
// stream's bytes, not the parse (see file_records.cpp). An error of kind DecompressionFailed or
// DecompressionLimit is the stream's inflate; any other is its read.
RvtResult<std::shared_ptr<const FormatsSchema>> formats_schema(const RvtFile& file);
// The classes of that schema the global scan can use (see
// parse_scanned_formats_classes), made with the class table and shared as
// it is; its errors are those of `formats_schema`.
RvtResult<std::shared_ptr<const FormatsSchema>> scanned_formats_schema(const RvtFile& file);

}  // namespace quelmar
