#pragma once

// The one driver every pass of the sheet reader runs: the file's class table
// and element-id width, then every partition stream in listing order with
// the batched element scan. A stream whose scan fails is dropped and the
// next one is scanned: the sheet shows what could be read.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/native_views/visit_imports.hpp"

namespace quelmar {
class RvtFile;
}

namespace quelmar::native_sheet {

struct SheetScan {
  std::shared_ptr<const ClassTable> classes;
  unsigned id_width = 8;             // from the class table, never from the release
  std::vector<std::string> streams;  // "Partitions/…", listing order
};

// None when the class table cannot be read: the passes then find nothing.
std::optional<SheetScan> prepare_sheet_scan(const quelmar::RvtFile& file);

// Hands every batch of every partition stream to `visit`; a visit that
// returns true (done) ends the scan of that stream and no further stream is
// scanned. Returns the errors of the streams that were dropped, for logs.
using BatchVisit = std::function<bool(RunBytes)>;
std::vector<quelmar::RvtError> scan_sheet_partitions(const quelmar::RvtFile& file,
                                                     const SheetScan& scan,
                                                     const BatchVisit& visit);

}  // namespace quelmar::native_sheet
