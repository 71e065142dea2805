#pragma once

// A project read the way the group writers' tests compare one before and
// after a commit: its groups, its element table, every record stored once
// by id and kind, and the decoded element and header records asked for.

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quelmar/element_index/element_id_set.hpp"
#include "quelmar/native_floors/active_records.hpp"
#include "quelmar/partitions/frame_layout.hpp"
#include "quelmar/project_info/model_groups.hpp"
#include "quelmar/schema/file_records.hpp"

namespace quelmar::testing {

using Bytes = std::vector<std::uint8_t>;
using Key = std::pair<std::int64_t, std::uint32_t>;  // element id, frame kind

struct Project {
  std::vector<ModelGroup> groups;
  std::vector<std::int64_t> ids;                   // the element table, sorted
  std::map<Key, Bytes> bodies;                     // every record stored once, by id and kind
  std::map<std::int64_t, DecodedRecord> elements;  // the element records asked for
  std::map<std::int64_t, DecodedRecord> headers;   // their header records
  std::map<std::int64_t, DecodedRecord> graphics;  // and graphics records
  std::uint16_t membership_tag = 0;                // class ElementGroupMembership
};

inline Project read_project(const Bytes& bytes, const std::vector<std::int64_t>& decode) {
  Project out;
  const SharedBytes shared{Bytes(bytes)};
  auto file = RvtFile::open_shared(shared, ReadLimits{});
  EXPECT_TRUE(file.has_value());
  if (!file) return out;
  auto ids = element_id_set(*file);
  EXPECT_TRUE(ids.has_value());
  if (!ids) return out;
  out.ids = (*ids)->ordered;
  std::ranges::sort(out.ids);
  auto groups = scan_partitions_for_groups(*file, (*ids)->members);
  EXPECT_TRUE(groups.has_value());
  if (groups) out.groups = std::move(*groups);
  auto classes = class_table(*file);
  EXPECT_TRUE(classes.has_value());
  if (!classes) return out;
  out.membership_tag = (*classes)->tag_of("ElementGroupMembership").value_or(0);
  const NativeRecordLookup lookup(*file, **classes);
  std::map<Key, int> seen;
  for (const std::uint32_t kind : {kPlainFrameKind, kElementFrameKind, kGraphicsFrameKind}) {
    auto runs = lookup.runs(kind);
    EXPECT_TRUE(runs.has_value());
    if (!runs) continue;
    for (const InflatedRun& run : **runs)
      for (const RecordSpan& span : run.records) {
        const Key key{static_cast<std::int64_t>(span.id), kind};
        if (++seen[key] == 1)
          out.bodies[key].assign(run.bytes.begin() + span.offset,
                                 run.bytes.begin() + span.offset + span.len);
        else
          out.bodies.erase(key);  // stored twice: not compared
      }
  }
  for (const std::int64_t id : decode) {
    if (auto found = lookup.element(id)) out.elements.emplace(id, std::move(found->record));
    if (auto found = lookup.find(id, kPlainFrameKind))
      out.headers.emplace(id, std::move(found->record));
    if (auto found = lookup.find(id, kGraphicsFrameKind))
      out.graphics.emplace(id, std::move(found->record));
  }
  return out;
}

}  // namespace quelmar::testing
