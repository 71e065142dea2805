#pragma once

// What the views draw of the open project's links: the edges of every
// element of every shown link that has been read, in the host's internal
// coordinates.

#include <memory>

#include "src/view3d/linked_edges.hpp"

namespace dorvek::links {

struct LiveLinks;

// Links in id order, elements in ascending id order; none when nothing is
// to be drawn.
std::shared_ptr<const LinkedEdges> shown_link_edges(const LiveLinks& links);

}  // namespace dorvek::links
