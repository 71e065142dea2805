// Runs the project information and model group visitors over hostile record
// runs. The first input byte chooses the form:
//   0: the input as a run of tagged records against the class table of a
//      real project that holds model groups;
//   1: a real group, group type, ProjectInfo or member record of that file,
//      changed by the input (xor edits at chosen offsets), framed as a run
//      together with the next few real records.
// Every id found in the run counts as live and as wanted, so that the
// visitors decode everything they are given.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <vector>

#include "quelmar/archive/archive_corpus_support.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/project_info/group_filters.hpp"
#include "quelmar/project_info/group_records.hpp"
#include "quelmar/project_info/project_info.hpp"

namespace {

using namespace quelmar;

struct Tags {
  std::uint16_t group = 0, group_type = 0, project_info = 0;
};

struct State {
  ClassTable table;
  unsigned width = 4;
  Tags tags;
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> records;  // (id, body)
};

State* state = nullptr;

void load_real_records() {
  auto loaded = testing::load_corpus_records(corpus::corpus_file("2019_LittleHouse.rvt"), 64 << 20);
  if (!loaded) return;
  state->table = std::move(loaded->table);
  state->width = loaded->id_width;
  state->tags.group = state->table.tag_of("ElementGroup").value_or(0);
  state->tags.group_type = state->table.tag_of("ElementGroupType").value_or(0);
  state->tags.project_info = state->table.tag_of("ProjectInfo").value_or(0);
  std::size_t others = 0;
  for (const auto& run : loaded->runs) {
    if (run.kind != 102) continue;
    for (const auto& span : run.records) {
      if (span.len < 2 || span.offset + span.len > run.payload.size()) continue;
      const std::uint16_t tag = load_u16le(run.payload.data() + span.offset);
      const bool wanted = tag == state->tags.group || tag == state->tags.group_type ||
                          tag == state->tags.project_info;
      if (!wanted && others++ > 200) continue;
      const auto* p = run.payload.data() + span.offset;
      state->records.emplace_back(span.id, std::vector<std::uint8_t>(p, p + span.len));
    }
  }
}

void visit(std::span<const std::uint8_t> run) {
  GroupIdSet ids;
  for (const RecordSpan& span : scan_tagged_records(run, state->width))
    ids.insert(static_cast<std::int64_t>(span.id));
  const SortedIdSet live(ids.begin(), ids.end());
  GroupTypeMap types;
  GroupMap groups;
  const GroupRecordSearch search{state->width, state->tags.group, state->tags.group_type, live,
                                 state->table};
  (void)collect_group_records(run, search, types, groups);
  resolve_group_types(groups, types, live);
  GroupMembershipMap memberships;
  (void)collect_group_memberships(run, GroupMembershipSearch{state->width, ids, state->table},
                                  memberships);
  keep_confirmed_groups(groups, memberships);
  clear_missing_parent_groups(groups);
  (void)find_project_info(
      run,
      ProjectInfoSearch{state->width, state->tags.project_info, live, state->table, nullptr, {}});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  state = new State();
  load_real_records();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || state->records.empty()) return 0;
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    visit(input);
    return 0;
  }
  if (input.size() < 3) return 0;
  const std::size_t pick = (input[0] | input[1] << 8 | input[2] << 16) % state->records.size();
  constexpr std::size_t kRunRecords = 8;
  std::vector<std::uint8_t> run;
  for (std::size_t k = pick; k < std::min(pick + kRunRecords, state->records.size()); ++k) {
    std::vector<std::uint8_t> body = state->records[k].second;
    if (k == pick) {
      for (std::size_t i = 3; i + 2 < input.size() && !body.empty(); i += 3) {
        const std::size_t at = (input[i] | input[i + 1] << 8) % body.size();
        body[at] ^= input[i + 2];
      }
    }
    append_record(run, state->records[k].first, body, state->width, false);
  }
  append_end_record(run, state->width, false);
  visit(run);
  return 0;
}
