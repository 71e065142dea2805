/*
 * Tells a document's kind by one stream's presence, its content unread.
 */
#include "quelmar/schema/document_kind.hpp"

namespace quelmar {

// A reported size of 0 still counts as present.
bool is_family_document(const RvtFile& file) {
  return file.stream_size(kPartAtomStream).has_value();
}

}  // namespace quelmar
