#pragma once

// The sheet register: every native sheet of a project by element id, with
// what it carries. Every sheet operation starts from it and the writers
// compare it with the one read after their commit, so it is read afresh
// from the bytes each time and never cached.

#include <cstdint>
#include <map>
#include <vector>

#include "quelmar/base/error.hpp"
#include "quelmar/native_views/sheet_census.hpp"
#include "quelmar/native_views/sheet_layout.hpp"

namespace quelmar {

class RvtFile;

struct RegisteredSheet {
  ReportedSheet sheet;  // number, name, drawn-by, drawing, own viewport, collection
  SheetLayout layout;   // placed views, instances, schedules; `resolved`

  friend bool operator==(const RegisteredSheet&, const RegisteredSheet&) = default;
};

using SheetRegister = std::map<std::int64_t, RegisteredSheet>;

// Every sheet of the file, resolved or not. Errors are the container's
// (class table, streams, frames that do not inflate); records that do not
// read as a sheet's only leave the sheet out or unresolved.
RvtResult<SheetRegister> read_native_sheets(const RvtFile& file);

struct SheetRegisterRead {
  std::vector<std::uint8_t> bytes;  // the bytes given, handed back
  SheetRegister sheets;
};

// The same over project bytes, which are handed back unchanged.
// "sheet file still in use" when they cannot be taken back.
RvtResult<SheetRegisterRead> read_native_sheets_from_bytes(std::vector<std::uint8_t> bytes);

}  // namespace quelmar
