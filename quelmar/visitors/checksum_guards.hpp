#pragma once

// The checks a native writer runs over the whole file before it writes:
// are the records it examined still exactly as they were? A guard only
// passes when it has looked at every record it was asked about. It fails
// when a frame of a scanned stream could not be read, and when none of the
// wanted records was met at all (a scan with the wrong id width, the wrong
// streams or the wrong frame kind finds nothing and would otherwise pass).

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "quelmar/base/error.hpp"
#include "quelmar/visitors/checksum_visitors.hpp"

namespace quelmar {

class RvtFile;
struct ClassTable;

// The streams a guard scans: the named ones, or every partition stream of
// the file when the list is empty. Element records (kind 102) are compared.
struct GuardScope {
  std::span<const std::string> streams;
  std::uint32_t frame_kind = kElementFrameKind;
};

// The id of the first record whose body no longer has its expected
// checksum; an expected record that no longer exists counts as changed and
// is answered too. None: every expected record was met unchanged.
RvtResult<std::optional<std::int64_t>> find_changed_record(const RvtFile& file,
                                                           const ClassTable& classes,
                                                           const ExpectedChecksums& expected,
                                                           const GuardScope& scope = {});

// For the wanted ids that have an expected checksum: fails with the
// MalformedData error "Исходная зависимость №{id} изменена." for the first
// one that changed or is gone.
RvtResult<void> check_dependency_checksums(const RvtFile& file, const ClassTable& classes,
                                           const std::set<std::int64_t>& wanted,
                                           const ExpectedChecksums& expected,
                                           const GuardScope& scope = {});

// The checksum census of the wanted ids over the whole scope. Fails when a
// frame could not be read or when no wanted record was met.
RvtResult<ChecksumCensus> collect_record_checksums(const RvtFile& file, const ClassTable& classes,
                                                   const std::set<std::int64_t>& wanted,
                                                   const GuardScope& scope = {});

}  // namespace quelmar
