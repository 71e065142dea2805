#include "quelmar/writeback/new_record.hpp"

#include <cstdlib>
#include <utility>

namespace quelmar {

void add_new_record(CommitRequest& request, std::uint64_t new_id, std::uint8_t record_kind,
                    std::uint64_t written_after, const std::string& label,
                    std::vector<std::uint8_t> body) {
  // Probes only read: a probe kind here is a caller's bug, not bad input.
  if (is_probe(record_kind)) std::abort();
  request.authored_bodies[{new_id, frame_kind_of(record_kind)}] = std::move(body);
  RecordEdit insert;
  insert.new_record_id = new_id;
  insert.label = label;
  insert.edit_fn = no_change_edit;
  insert.element_id = written_after;
  insert.record_kind = record_kind;
  request.edits.push_back(std::move(insert));
}

}  // namespace quelmar
