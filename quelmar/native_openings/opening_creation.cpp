/*
 * Makes a replay plan from the revision pair, trying the compacted form first and the appended
 * form only when the first planner answers with an empty optional, then checks the target and
 * commits the plan to it.
 */
#include "quelmar/native_openings/opening_creation.hpp"

#include "quelmar/native_openings/compacted_opening_witness.hpp"
#include "quelmar/native_openings/opening_replay_plan.hpp"

namespace quelmar {

RvtResult<NativeOpeningCreation> create_opening_from_revision(std::vector<std::uint8_t> project,
                                                              std::span<const std::uint8_t> before,
                                                              std::span<const std::uint8_t> after,
                                                              bool is_window, std::int64_t wall,
                                                              std::int64_t opening) {
  SharedBytes target(std::move(project));
  auto compacted = plan_compacted_opening_witness(before, after, is_window, wall, opening);
  if (!compacted) return fail(compacted.error());
  std::optional<OpeningReplayPlan> plan = std::move(*compacted);
  if (!plan) {
    auto appended = plan_appended_opening_witness(before, after, is_window, wall, opening);
    if (!appended) return fail(appended.error());
    plan = std::move(*appended);
  }
  {
    // The copy of the before revision and the check's result end with this block, ahead of the
    // commit, which takes over the target bytes.
    const SharedBytes base(std::vector(before.begin(), before.end()));
    if (auto fits = check_target_against_witness(target, base, *plan); !fits)
      return fail(fits.error());
  }
  return commit_opening_plan(std::move(target), *plan);
}

}  // namespace quelmar
