/*
 * Prints the held text itself, so an empty holder prints nothing.
 */
#include "src/model/shared_text.hpp"

#include <ostream>

namespace dorvek {

std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

}  // namespace dorvek
