#pragma once

// An element of a linked model as the window and the agents target it: its
// review anchor (boxes in metres, identity as decimal text), refused when the
// links are held for another host than the open model's file, when the link
// is being read or failed, or when the element or its identity is gone.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "src/app/links_window/links_window.hpp"
#include "src/review_issues/anchor.hpp"

namespace dorvek {

// `model_path` is the open model's saved file (`AppServices::model_path`).
[[nodiscard]] std::expected<LinkedElementAnchor, std::string> linked_element_target(
    const LinksWindowState& window, const std::optional<std::filesystem::path>& model_path,
    const std::string& link_id, std::int64_t source_element_id);

}  // namespace dorvek
