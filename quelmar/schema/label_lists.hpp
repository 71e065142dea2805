#pragma once

// Small formatters that turn a list of records into a list of short texts
// for report lines, error texts and STEP attributes. Each allocates its
// result once, with exactly the entries it will hold.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quelmar {

struct CandidateNumber {
  std::uint64_t value = 0;
};
struct CandidateOffset {
  std::uint64_t offset = 0;
};

struct SchemaCandidateLabel {
  std::string name;
  std::variant<CandidateNumber, CandidateOffset> position;
};

// "{name}-{number}" or "{name}-offset-{hex offset}" for the first `n` entries.
std::vector<std::string> format_schema_candidates(std::span<const SchemaCandidateLabel> candidates,
                                                  std::size_t n);
// "{name}={count}".
std::vector<std::string> format_name_counts(
    std::span<const std::pair<std::string, std::uint64_t>> counts);
// "{first}: {second}".
std::vector<std::string> format_problem_lines(
    std::span<const std::pair<std::string, std::string>> problems);
// "#{number}".
std::vector<std::string> format_step_refs(std::span<const std::uint64_t> refs);

}  // namespace quelmar
