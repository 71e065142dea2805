#pragma once

// The `client` field of the model snapshot record: the name of the program
// that wrote the snapshot, when known.

#include <optional>
#include <string_view>

#include "quelmar/ifc/msgpack_writer.hpp"

namespace dorvek {

// With field names on, the key "client" first (a fixstr); then nil when the
// text is absent, else the text as a MessagePack string in its shortest form.
void write_client_field(quelmar::MsgpackWriter& writer, std::optional<std::string_view> client);

}  // namespace dorvek
