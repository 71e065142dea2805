#pragma once

// Which records the annotation readers decode at all. Tag outlines and paper
// symbols come from a few record classes; a `Grep` that knows them says so
// through `may_draw_annotation(root_tag)`, and the readers then pass over
// every other record by its class tag instead of decoding it.

#include <cstdint>
#include <span>

#include "quelmar/partitions/record_framing.hpp"
#include "quelmar/visitors/visit_steps.hpp"

namespace quelmar::native_records {

// Whether the record of `span` may give annotation graphics, by its root
// class alone; true when `grep` cannot tell or the tag does not read.
template <class Grep>
bool may_draw_annotation(const Grep& grep, std::span<const std::uint8_t> run,
                         const RecordSpan& span) {
  if constexpr (requires { grep.may_draw_annotation(std::uint16_t{}); }) {
    const auto tag = span_class_tag(run, span);
    return !tag || grep.may_draw_annotation(*tag);
  } else {
    return true;
  }
}

}  // namespace quelmar::native_records
