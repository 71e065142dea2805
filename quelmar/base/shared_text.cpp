/*
 * Streams shared text, keeping `<ostream>` out of the header.
 */
#include "quelmar/base/shared_text.hpp"

#include <ostream>

namespace quelmar {

// Stream width and fill apply, as for any std::string.
std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.str(); }

}  // namespace quelmar
