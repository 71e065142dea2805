/*
 * Turns spans of records into vectors of short strings. Each public function passes its span and a
 * small formatting lambda to one shared template, which reserves the space and runs the loop, so
 * output order follows input order and an empty span gives an empty vector.
 */
#include "quelmar/schema/label_lists.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace quelmar {
namespace {

template <class In, class Format>
std::vector<std::string> format_each(std::span<const In> items, Format&& format) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const In& item : items) out.push_back(format(item));
  return out;
}

}  // namespace

std::vector<std::string> format_schema_candidates(std::span<const SchemaCandidateLabel> candidates,
                                                  std::size_t n) {
  // first() must not be asked for more than the span holds, so the count is clamped: 100 requested
  // from 20 entries gives 20.
  return format_each(
      candidates.first(std::min(n, candidates.size())), [](const SchemaCandidateLabel& c) {
        if (const auto* number = std::get_if<CandidateNumber>(&c.position))
          return fmt::format("{}-{}", c.name, number->value);
        // The variant has two alternatives, so what is not a number is read as an offset.
        return fmt::format("{}-offset-{:x}", c.name, std::get<CandidateOffset>(c.position).offset);
      });
}

std::vector<std::string> format_name_counts(
    std::span<const std::pair<std::string, std::uint64_t>> counts) {
  return format_each(counts, [](const auto& c) { return fmt::format("{}={}", c.first, c.second); });
}

std::vector<std::string> format_problem_lines(
    std::span<const std::pair<std::string, std::string>> problems) {
  return format_each(problems,
                     [](const auto& p) { return fmt::format("{}: {}", p.first, p.second); });
}

std::vector<std::string> format_step_refs(std::span<const std::uint64_t> refs) {
  return format_each(refs, [](std::uint64_t r) { return fmt::format("#{}", r); });
}

}  // namespace quelmar
