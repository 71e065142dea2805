#pragma once

// The elements a few views own, for a sheet that draws those views from
// what they hold rather than from the model: each record whose root names
// one of the views as its owner. Detail curves and text notes are decoded
// whole, to be drawn; of any other element only its class is kept, so that
// what is not drawn can be named. What every view owns for its settings
// (its drawing, sketch plane, viewer, sun, styles, categories and fonts)
// is left out: it shows nothing.

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>

#include "quelmar/native_views/visit_imports.hpp"

namespace quelmar::native_sheet {

struct ViewOwnedElements {
  std::map<std::int64_t, DecodedRecord> drawn;  // detail curves and text notes, by id
  std::map<std::string, std::size_t> other;     // the others, counted by class
  IdSet counted;                                // the others' ids
};

struct ViewOwnedContext {
  unsigned id_width;
  const FileIdSet& file_ids;
  const ClassTable& classes;
  const IdSet& views;
  std::map<std::int64_t, ViewOwnedElements>& by_view;
};

// A record kept in several partitions counts once, its last copy read.
void visit_view_owned_records(ViewOwnedContext& context, RunBytes batch);
void visit_view_owned_records(ViewOwnedContext& context, RunBytes batch,
                              std::span<const RecordSpan> records);

}  // namespace quelmar::native_sheet
