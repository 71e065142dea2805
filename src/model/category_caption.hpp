#pragma once

// The caption of a built-in category a project parameter is bound to, in
// the interface language, as the project parameters dialog lists it.

#include <cstdint>
#include <string>

namespace dorvek {

// A category without a caption of its own is "Прочие категории".
std::string category_caption(std::int64_t category_id);

}  // namespace dorvek
