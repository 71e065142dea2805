#pragma once

// What the status says of elements left out: when a project opens with no
// model element placed,
// an empty view must not look like a reading failure. The geometry model
// knows why each element with graphics was left out; a loaded family's own
// document (the host wall a door or window family is drawn in, its forms)
// is the usual reason a project that lists walls shows none.

#include <cstddef>
#include <optional>
#include <string>

namespace quelmar {
struct ModelGeometry;
}

namespace dorvek {

// None while the model has elements. Otherwise one or two sentences in the
// interface language: that nothing is placed and, when the geometry model is
// at hand with its reasons (a snapshot does not keep them), how many
// elements with graphics belong to families (and how many of them are
// walls) or to views, other owners, demolition and design options. Types,
// family-editor classes, hidden categories, graphics drawn as another
// element's instance and graphics that give no mesh (sketches, viewers) are
// not counted: a project shows none of them anyway.
std::optional<std::string> unplaced_elements_note(std::size_t element_count,
                                                  const quelmar::ModelGeometry* geometry);

// None unless the geometry model left placed elements out because the
// document's element table does not list them (stale copies of deleted or
// replaced elements, which the project no longer holds): then one sentence
// with how many, whether or not the model shows other elements, so that a
// project that shows one element fewer than its records hold says why.
std::optional<std::string> unlisted_elements_note(const quelmar::ModelGeometry* geometry);

}  // namespace dorvek
