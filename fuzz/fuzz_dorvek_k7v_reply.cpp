// Arbitrary bytes as the whole reply of the local Revit bridge: a value or
// the user's text for a refusal, never a read past the reply or a crash. The
// bridge is a peer on this machine, but any local program can answer on its
// port.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/app/mcp_live/k7v/k7v_client.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  if (auto value = dorvek::read_k7v_reply("inspect", reply); !value && value.error().empty())
    __builtin_trap();  // a refusal always says why
  return 0;
}
