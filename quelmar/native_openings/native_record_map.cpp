/*
 * Hands the ids to the hosted-wall collector, then moves its records into a map keyed by signed id
 * and frame kind.
 */
#include "quelmar/native_openings/native_record_map.hpp"

#include <vector>

#include "quelmar/native_views/first_wall.hpp"

namespace quelmar {

RvtResult<NativeRecordMap> read_native_record_map(const RvtFile& file, const ClassTable& classes,
                                                  std::span<const std::int64_t> ids) {
  // The collector takes unsigned ids; the cast below restores the signed form.
  const std::vector<std::uint64_t> wanted(ids.begin(), ids.end());
  auto found = collect_hosted_wall_records(file, classes, wanted);
  if (!found) return fail(found.error());
  NativeRecordMap out;
  for (auto& [key, record] : *found)
    out.insert_or_assign({static_cast<std::int64_t>(key.first), key.second}, std::move(record));
  return out;
}

}  // namespace quelmar
