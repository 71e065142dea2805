#pragma once

// The views a native floor plan copy and a native sheet creation need to know
// about: the existing views of a project with their names, sheet placements
// and plan facts, read while the records the copy builds on are proved
// unchanged; and, for a list of view templates, the existing views that match
// one of them.
//
// What makes a plan acceptable for copying and what makes a view match a
// template belong to the floor-plan and sheet writers; they hand those tests
// in as callables, and this reader only decides which records reach them.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quelmar/archive/archive_value.hpp"
#include "quelmar/visitors/record_visitors.hpp"

namespace quelmar {

class RvtFile;
struct ClassTable;
struct LiveCopies;

// The facts of a floor plan the plan writers accept as a copy source.
struct PlanViewData {
  std::string name;
  std::int64_t view_id = 0;
  std::int64_t view_type_id = 0;
  std::int64_t level_id = 0;
  std::uint32_t scale = 0;  // 100 means 1:100

  friend bool operator==(const PlanViewData&, const PlanViewData&) = default;
};

// The plan writers' test of a plan view's root object (with its id and
// name): its plan facts when they accept it as a copy source, else none.
using PlanViewDataReader = std::function<std::optional<PlanViewData>(
    const Object& root, std::int64_t view_id, std::string_view name)>;

struct ExistingView {
  std::optional<std::int64_t> sheet_viewport_id;  // "m_sheetViewportElemId"
  std::string name;                               // "m_viewName"
  std::optional<PlanViewData> plan;

  friend bool operator==(const ExistingView&, const ExistingView&) = default;
};

// View id -> what the copy needs of that view.
using ExistingViews = std::map<std::int64_t, ExistingView>;

struct PlanCopyContext {
  const ClassTable& classes;
  // Records never looked at (the copy's own records of an earlier run).
  const std::unordered_set<std::int64_t>& skip_ids;
  // Element id -> CRC-32 of the body the copy was built on; entries leave
  // the map as their records are met, so what is left was never found.
  std::unordered_map<std::int64_t, std::uint32_t>& expected_checksums;
  // The class whose views get plan facts ("DBViewPlan"); none: no view does.
  std::optional<std::uint16_t> plan_class_tag;
  PlanViewDataReader read_plan_view_data;
  ExistingViews& views;
  // The views met so far, so that a second record of one view is noticed.
  std::unordered_set<std::int64_t> recorded_view_ids;
  // Older copies of elements stored in more than one partition are not
  // looked at: `stream` names the partition the batches come from.
  const LiveCopies* copies = nullptr;
  std::string_view stream;
};

// For every record of the batch: a dependency whose body changed is refused
// with MalformedData "Исходная зависимость №{id} изменена."; a record of a
// "DBView..." class with a text "m_viewName" is a view, and a view whose
// root does not name its own id, or a view met twice, is refused with
// "Неоднозначная запись существующего вида.". The batch is read with the
// id width of the context's class table.
CollectOutcome visit_plan_copy_view_records(PlanCopyContext& context, const RunView& batch);

// The same over the element records of every partition stream of the file.
// A frame that does not inflate fails the read: a dependency or a view that
// could not be looked at must not pass as checked.
RvtResult<void> read_plan_copy_views(const RvtFile& file, PlanCopyContext& context);

// What a view must be for sheet creation to place it: at least its view type
// and its level.
struct ViewTemplateCandidate {
  std::int64_t view_type_id = 0;
  std::int64_t level_id = 0;
};

// The sheet writers' test of a view's root object against one candidate.
using ViewTemplateMatcher =
    std::function<bool(const Object& root, const ViewTemplateCandidate& candidate)>;

struct MatchingView {
  std::string name;
  std::int64_t view_id = 0;
  std::int64_t level_id = 0;        // "m_genElemId"
  std::size_t candidate_index = 0;  // the first candidate the view matched
  std::int64_t viewer_id = 0;       // "m_viewerId", positive

  friend bool operator==(const MatchingView&, const MatchingView&) = default;
};

struct MatchingViewContext {
  std::uint16_t view_class_tag = 0;
  const ClassTable& classes;
  const std::vector<ViewTemplateCandidate>& candidates;
  ViewTemplateMatcher view_matches_template;
  std::vector<MatchingView>& matches;  // appended to, in scan order
};

// Every record of the view class that matches a candidate (the first in list
// order), names its own id and has a non-empty name, a level and a positive
// viewer is appended to the matches; other records are skipped.
CollectOutcome visit_matching_view_records(MatchingViewContext& context, const RunView& batch);

RvtResult<void> read_matching_views(const RvtFile& file, MatchingViewContext& context);

}  // namespace quelmar
