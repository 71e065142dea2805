// The groups of real projects owned by a view are detail groups: the model
// group scan leaves every one of them out, so the group writers, which take
// only the groups the scan lists, refuse them. The scan must also keep some
// group of the corpus, or the check would hold of a scan that lists none.

#include <cstdio>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "quelmar/archive/field_values.hpp"
#include "quelmar/archive/record_decoder.hpp"
#include "quelmar/base/endian.hpp"
#include "quelmar/corpus/corpus.hpp"
#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/partitions/frame_inflate.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/partitions/partition_index.hpp"
#include "quelmar/partitions/partition_scan.hpp"
#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/project_info/model_groups.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The ids of "ElementGroup" element records whose "m_ownerDBViewId" names
// a view, in any partition.
std::set<std::int64_t> view_owned_groups(const RvtFile& file, const ClassTable& table) {
  std::set<std::int64_t> out;
  const auto group_tag = table.tag_of("ElementGroup");
  if (!group_tag) return out;
  const unsigned id_width = element_id_width(table);
  const auto scan_run = [&](const Bytes& run) {
    for (const RecordSpan& r : scan_tagged_records(run, id_width)) {
      if (r.len < 2) continue;
      const auto body = std::span<const std::uint8_t>(run).subspan(r.offset, r.len);
      if (load_u16le(body.data()) != *group_tag) continue;
      const DecodedRecord record = decode_record(table, {}, body, 2, *group_tag, kElementRootIndex);
      const Object* root = record.root();
      if (root && positive_field_element_id(*root, "m_ownerDBViewId"))
        out.insert(static_cast<std::int64_t>(r.id));
    }
  };
  for (const std::string& name : file.list_streams()) {
    if (!name.starts_with("Partitions/")) continue;
    auto payload = file.read_stream_payload(name, file.limits().max_stream_bytes);
    if (!payload) continue;
    Bytes run;
    for (const PartitionFrame& frame : partition_frames_of(*payload).frames) {
      if (frame.frame_kind != kElementFrameKind) {
        scan_run(run);
        run.clear();
        continue;
      }
      auto bytes = inflate_partition_frame(*payload, frame, file.limits().max_inflated_bytes);
      if (!bytes) break;
      run.insert(run.end(), bytes->begin(), bytes->end());
    }
    scan_run(run);
  }
  return out;
}

TEST(DetailGroupsCorpus, TheModelGroupScanLeavesOutEveryGroupOwnedByAView) {
  std::size_t detail = 0, model = 0;
  for (const std::string& name : corpus::project_files()) {
    SCOPED_TRACE(name);
    auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
    if (!file) continue;
    auto classes = class_table(*file);
    auto live = element_id_set(*file);
    if (!classes || !live) continue;
    auto groups = scan_partitions_for_groups(*file, (*live)->members);
    ASSERT_TRUE(groups.has_value()) << groups.error().display();
    const std::set<std::int64_t> owned = view_owned_groups(*file, **classes);
    for (const ModelGroup& g : *groups) EXPECT_FALSE(owned.contains(g.id)) << g.id;
    if (!owned.empty())
      std::printf("%s: %zu detail group(s), %zu model group(s)\n", name.c_str(), owned.size(),
                  groups->size());
    detail += owned.size();
    model += groups->size();
  }
  EXPECT_GT(detail, 0u) << "the corpus holds detail groups";
  EXPECT_GT(model, 0u) << "beside them the scan keeps model groups";
}

}  // namespace
}  // namespace quelmar
