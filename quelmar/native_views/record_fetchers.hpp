#pragma once

// The two general fetchers of the sheet reader: whole decoded records, or
// root objects only, of a set of wanted ids (the library's wanted-record
// visitors). A found id leaves the wanted set, so later copies of the record
// are not fetched and the scan can stop as soon as nothing is wanted any more.

#include <cstdint>
#include <map>

#include "quelmar/native_views/visit_imports.hpp"

namespace quelmar::native_sheet {

struct FetchRecordsContext {
  unsigned id_width;
  const ClassTable& classes;
  IdSet& wanted;
  std::map<std::int64_t, DecodedRecord>& records;
};

struct FetchRootsContext {
  unsigned id_width;
  IdSet& wanted;
  const ClassTable& classes;
  std::map<std::int64_t, Object>& objects;
};

// Both return "done": true once `wanted` is empty.
bool fetch_decoded_records(FetchRecordsContext& context, RunBytes batch);
bool fetch_root_objects(FetchRootsContext& context, RunBytes batch);

}  // namespace quelmar::native_sheet
