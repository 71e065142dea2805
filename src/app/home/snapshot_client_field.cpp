/*
 * Writes the key, then exactly one value, so an absent client still fills its place.
 */
#include "src/app/home/snapshot_client_field.hpp"

namespace dorvek {

void write_client_field(quelmar::MsgpackWriter& writer, std::optional<std::string_view> client) {
  writer.key("client");
  if (client) {
    writer.str(*client);
  } else {
    writer.nil();
  }
}

}  // namespace dorvek
