/*
 * Gathers the edges and boxes of shown, loaded links into one set for the views.
 */
#include "src/linked_models/link_view_edges.hpp"

#include "src/linked_models/live_links.hpp"

namespace dorvek::links {

std::shared_ptr<const LinkedEdges> shown_link_edges(const LiveLinks& links) {
  auto edges = std::make_shared<LinkedEdges>();
  for (const auto& [id, link] : links.links) {
    if (!link.shown || !link.elements) continue;
    for (const auto& [element_id, entry] : *link.elements)
      edges->add(id, element_id, entry.edges, entry.min_ft, entry.max_ft);
  }
  // Also reached when shown links have no elements, so callers must test for null.
  if (edges->elements.empty()) return nullptr;
  return edges;
}

}  // namespace dorvek::links
