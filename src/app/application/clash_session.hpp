#pragma once

// What the clash window keeps beside its review state: the 3D view from
// before the first clash it showed, and the check running on a worker
// (clash_check_job.cpp). Apart from app.hpp, which holds it behind a
// pointer, so that only the clash window's units parse the 3D camera.

#include <cstdint>
#include <optional>
#include <unordered_set>

#include "src/app/jobs/job_board.hpp"
#include "src/app/services/view_ref.hpp"
#include "src/view3d/view3d.hpp"

namespace dorvek {

struct SavedClashView {
  View3d camera;
  std::unordered_set<std::int64_t> hidden;  // what the 3D view hid for now
  ViewRef tab;
};

struct ClashSession {
  std::optional<SavedClashView> saved_view;
  JobHandle check_job;
};

}  // namespace dorvek
