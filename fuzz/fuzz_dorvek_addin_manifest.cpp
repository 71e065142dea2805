// A Revit add-in manifest of any bytes gives its add-ins or a reason, never a
// crash, and every add-in it gives names an assembly and a class.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/plugins/addin_discovery.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto addins = dorvek::parse_addin_xml(bytes, "/nonexistent/fuzz.addin", "Fuzz", 2026);
  if (!addins) {
    if (addins.error().empty()) std::abort();
    return 0;
  }
  for (const dorvek::RevitAddin& addin : *addins)
    if (addin.full_class_name.empty() || addin.assembly.empty() || addin.name.empty()) std::abort();
  return 0;
}
