// A Revit Server folder listing on hostile bytes: read as the text goes by,
// it never crashes, and it gives what the tree reading of the same bytes
// gives, the same listing or the same complaint.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/revit_server/server_client.hpp"
#include "src/revit_server/server_transport.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto streamed = dorvek::read_folder_contents(body, 2024, "P");
  const auto tree = dorvek::parse_server_json(body);
  if (!tree) {
    if (streamed || streamed.error() != tree.error()) std::abort();
  } else if (!streamed || *streamed != dorvek::folder_contents_of(*tree, 2024, "P")) {
    std::abort();
  }
  return 0;
}
