/*
 * Both fetchers hand the wanted ids to a library visitor and return its answer; the visit is built
 * anew per call, so progress between batches lives in the context's wanted set and map.
 */
#include "quelmar/native_views/record_fetchers.hpp"

#include "quelmar/visitors/wanted_records.hpp"

namespace quelmar::native_sheet {

bool fetch_decoded_records(FetchRecordsContext& context, RunBytes batch) {
  quelmar::WantedRecordVisit visit{context.id_width, context.classes, context.wanted, nullptr, {}};
  return quelmar::visit_wanted_records(visit, batch, context.records);
}

bool fetch_root_objects(FetchRootsContext& context, RunBytes batch) {
  quelmar::WantedRecordVisit visit{context.id_width, context.classes, context.wanted, nullptr, {}};
  return quelmar::visit_wanted_objects(visit, batch, context.objects);
}

}  // namespace quelmar::native_sheet
