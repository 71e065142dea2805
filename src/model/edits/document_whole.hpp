#pragma once

// A model opened from its path reads the file on demand (`Model::source`):
// it holds what it has read, not the file a second time. Its first edit,
// before it changes anything, makes the bytes whole (read once more,
// straight into one buffer, with `source_file` opened over them), so that an
// edit once taken can be saved whatever later happens to the file on disk.
// A file changed or shortened on disk since the open gives no bytes: the
// edit is refused with that reason, translated, and the model stays as it
// was; the user opens the file again.
//
// A model that is not edited goes on reading from the path: a lookup, a
// reader or a save without edits that needs bytes not read yet gets the
// library's I/O error for the changed file (and every later read the same),
// never bytes of the new file mixed with those of the old.

#include <expected>
#include <string>

namespace dorvek {

struct Model;

// Nothing to do for a model that holds its bytes already; otherwise the
// read above, or the refusal text for the user.
[[nodiscard]] std::expected<void, std::string> hold_document_whole(Model& model);

}  // namespace dorvek
