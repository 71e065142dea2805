#pragma once

// Records wanted by id, whatever their class, as native sheet drawing asks
// for them: the records a sheet refers to (its title block's parameter
// values among them) and the sun-and-shadow settings of its views. Each
// wanted id takes the first record of the file, in partition order, whose
// root names it; the id is then no longer wanted, and the walk ends as soon
// as nothing is. Of an element stored in more than one partition only the
// current copy is taken (an older copy would show what the element was).
// A record that does not decode to a root naming its id stays wanted.

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string_view>

#include "quelmar/archive/decoded_record.hpp"
#include "quelmar/base/error.hpp"

namespace quelmar {

class RvtFile;
struct ClassTable;
struct LiveCopies;

// One search's state for a batch of one partition stream. With `copies`,
// the older copies of elements stored twice are passed over in `stream`.
struct WantedRecordVisit {
  unsigned id_width;
  const ClassTable& classes;
  std::set<std::int64_t>& wanted;
  const LiveCopies* copies = nullptr;
  std::string_view stream;
};

// The visitors of one batch: each wanted record found goes into `out` (the
// whole record, or its root object alone) and its id leaves `wanted`. True
// ("done") once nothing is wanted, also before the batch is looked at.
bool visit_wanted_records(WantedRecordVisit& visit, std::span<const std::uint8_t> batch,
                          std::map<std::int64_t, DecodedRecord>& out);
bool visit_wanted_objects(WantedRecordVisit& visit, std::span<const std::uint8_t> batch,
                          std::map<std::int64_t, Object>& out);

// Whole decoded records by id. A partition that does not read ends the walk
// with its error. Ids never found are simply absent.
RvtResult<std::map<std::int64_t, DecodedRecord>> collect_wanted_records(
    const RvtFile& file, const ClassTable& classes, std::set<std::int64_t> wanted);

// The root objects by id. A partition that does not read is left out and
// the walk goes on with the next one.
std::map<std::int64_t, Object> collect_wanted_objects(const RvtFile& file,
                                                      const ClassTable& classes,
                                                      std::set<std::int64_t> wanted);

}  // namespace quelmar
