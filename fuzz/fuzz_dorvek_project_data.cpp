// The project data record, the project parameter store and the editor extras
// record from outside text:
// any input gives a record or an error, and a record read writes a text that
// reads back equal and writes the same bytes again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/json/document.hpp"
#include "src/model/project_data/editor_extras.hpp"
#include "src/model/project_data/pro_model_data.hpp"
#include "src/model/project_data/project_param_store.hpp"

namespace {

template <class T>
void round_trip(std::string_view text) {
  auto value = dorvek::json::parse<T>(text);
  if (!value) return;
  auto written = dorvek::json::to_json(*value, dorvek::json::JsonLayout::Compact);
  if (!written) return;  // a non-finite number read as a float
  auto again = dorvek::json::parse<T>(*written);
  if (!again || !(*again == *value)) std::abort();
  auto rewritten = dorvek::json::to_json(*again, dorvek::json::JsonLayout::Compact);
  if (!rewritten || *rewritten != *written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  round_trip<dorvek::ProModelData>(text);
  round_trip<dorvek::ProjectParamStore>(text);
  round_trip<dorvek::ExtrasOwned>(text);
  return 0;
}
