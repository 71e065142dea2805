#pragma once

// The class name a building element is given ("IFCWALL"), as one shared
// text. A large model's hundreds of thousands of elements hold a handful of
// classes: each held its own copy of the name (on the heap for the longer
// ones, "IFCFURNISHINGELEMENT"), where they now share one.

#include <string_view>

#include "quelmar/base/shared_text.hpp"

namespace quelmar {

// Every class the conversion's tables give is lasting text, which copies
// without counting and so may be copied on any thread; any other name
// (one read from elsewhere) gets a text of its own.
SharedText ifc_class_text(std::string_view ifc_class);

// "IFCBUILDINGELEMENTPROXY", the class of an element typed by nothing else,
// found once for the process (never freed, as the texts it is one of): the
// class's search, for each of a large project's proxies, was more than the
// rest of their making.
const SharedText& proxy_class_text();

}  // namespace quelmar
