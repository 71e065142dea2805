// What a link reading takes from a linked file besides its model, over
// arbitrary bytes opened as a Revit file: the document history's lineage,
// the element table's births and the class layouts they are read through;
// and the same bytes as a registry record (parse, write, parse again) and as
// an IFC GUID parameter. A result or nothing, never a read past the input,
// a crash or a record that does not read back as written.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quelmar/container/reader.hpp"
#include "quelmar/schema/file_records.hpp"
#include "src/linked_models/link_snapshot_records.hpp"
#include "src/linked_models/registry_record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto record = dorvek::links::parse_live_links_registry(text)) {
    auto written = dorvek::links::write_live_links_record(*record);
    if (written && dorvek::links::parse_live_links_registry(*written) != record) __builtin_trap();
  }
  const std::vector<std::pair<std::int64_t, quelmar::ParamValue>> params = {
      {dorvek::links::kIfcGuidParam,
       quelmar::ParamValue{quelmar::ParamValue::Text{std::string(text)}}}};
  if (auto guid = dorvek::links::link_ifc_guid(params); guid && guid->size() != 22)
    __builtin_trap();

  auto file = quelmar::RvtFile::open_bytes(std::vector<std::uint8_t>(data, data + size));
  if (!file) return 0;
  auto classes = quelmar::class_table(*file);
  if (!classes) return 0;
  if (auto lineage = dorvek::links::read_link_document_history(*file, **classes))
    if (lineage->size() != 32 * 3 + 2) __builtin_trap();
  if (auto births = dorvek::links::read_link_elem_table(*file, **classes))
    for (const auto& [id, birth] : *births)
      if (id < 1 || (birth && (birth->first < 1 || birth->second < 0))) __builtin_trap();
  // Every class's flat layout, as the element table reader takes it.
  for (std::uint32_t tag = 0; tag < 4096; ++tag) {
    dorvek::links::FieldLayout layout;
    std::uint64_t offset = 0;
    (void)dorvek::links::flatten_class_layout(**classes, static_cast<std::uint16_t>(tag), "", 0,
                                              offset, layout);
  }
  return 0;
}
