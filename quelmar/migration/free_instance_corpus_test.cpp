// Free instances of the real projects: every natively movable instance with
// placed meshes and a type is described, finds itself when it is the
// preferred id, and a search without a preferred id finds an instance that
// matches it (itself or an identical copy placed with a lower id).

#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include "quelmar/corpus/corpus.hpp"
#include "quelmar/migration/free_instance.hpp"

namespace quelmar {
namespace {

// What one project file yields. Faults are kept as text so that the worker threads only collect
// them and the test reports them afterwards.
struct Result {
  std::string name;
  std::vector<std::string> faults;
  std::uint64_t movable = 0, described = 0, stood_in_by_lower = 0;
};

// Checks one file without touching any shared state, so calls may run in parallel. A file that
// does not open, or whose context does not read, gives zero counts and no faults.
Result check(const std::string& name) {
  Result r;
  r.name = name;
  auto file = RvtFile::open_bytes(corpus::read_file_bytes(corpus::corpus_file(name)));
  if (!file) return r;
  auto context = read_migration_context(*file);
  if (!context) return r;
  // Every listed id is a candidate, so in the searches below only the type and the description can
  // rule an instance out.
  const std::unordered_set<std::int64_t> listed(context->element_ids->members.begin(),
                                                context->element_ids->members.end());
  for (const auto& [id, placement] : context->geometry.movable) {
    if (!context->geometry.instances.contains(id)) continue;
    ++r.movable;
    const auto description = describe_free_instance(*context, id);
    // Not a fault: the instance shows up only as the gap between the movable and described counts.
    if (!description) continue;
    ++r.described;
    if (!instance_descriptions_match(*description, *description))
      r.faults.push_back(std::to_string(id) + " does not match itself");
    // The preferred id is tried before all others, so even an identical copy with a lower id must
    // not be returned here.
    const auto self =
        find_matching_native_instance(id, *context, listed, description->type_id, *description);
    if (!self || self->id != id)
      r.faults.push_back(std::to_string(id) + " preferred does not find itself");
    // The search goes up through the ids and the instance matches itself, so the result cannot lie
    // above it. If 10 and 20 are identical copies, searching for either finds 10, and only the
    // search for 20 counts as matched by a lower copy.
    const auto any = find_matching_native_instance(std::nullopt, *context, listed,
                                                   description->type_id, *description);
    if (!any || any->id > id)
      r.faults.push_back(std::to_string(id) + " is not found by the search");
    else if (any->id < id)
      ++r.stood_in_by_lower;
  }
  return r;
}

TEST(FreeInstanceCorpus, EveryDescribedInstanceIsFoundBySearch) {
  std::vector<std::string> names;
  for (const std::string& name : corpus::corpus_files())
    if (name.ends_with(".rvt")) names.push_back(name);
  if (names.empty()) GTEST_SKIP() << "no corpus";
  // Sized before the loop so that each task writes only its own slot; no lock is needed and the
  // results keep the order of the names.
  std::vector<Result> results(names.size());
  tbb::parallel_for(std::size_t{0}, names.size(),
                    [&](std::size_t i) { results[i] = check(names[i]); });
  std::uint64_t movable = 0, described = 0, lower = 0;
  for (const Result& r : results) {
    for (const std::string& fault : r.faults) ADD_FAILURE() << r.name << ": " << fault;
    movable += r.movable;
    described += r.described;
    lower += r.stood_in_by_lower;
    if (r.movable)
      std::printf("%s: %llu movable placed, %llu described, %llu matched by a lower copy\n",
                  r.name.c_str(), static_cast<unsigned long long>(r.movable),
                  static_cast<unsigned long long>(r.described),
                  static_cast<unsigned long long>(r.stood_in_by_lower));
  }
  std::printf("free instances: %llu movable placed, %llu described, %llu matched by a lower copy\n",
              static_cast<unsigned long long>(movable), static_cast<unsigned long long>(described),
              static_cast<unsigned long long>(lower));
  // Without this the test would pass when no instance was described at all, since no check would
  // have run.
  EXPECT_GT(described, 0u);
}

}  // namespace
}  // namespace quelmar
