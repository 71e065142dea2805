// The Navisworks clash report reader on hostile bytes: no crash, no hang,
// every number it hands on finite, and whatever it reads exports again to a
// report that reads back with the same results.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "src/clash_review/navis_xml_export.hpp"
#include "src/clash_review/navis_xml_import.hpp"
#include "src/model/model.hpp"

namespace {

using namespace dorvek;

void require(bool ok) {
  if (!ok) std::abort();
}

bool finite(const quelmar::Vec3& v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256 * 1024) return 0;
  auto tests = import_navisworks_clash_xml(std::span(data, size));
  if (!tests) return 0;
  require(!tests->empty());
  static const Model model;
  for (const ImportedClashTest& test : *tests) {
    require(test.tolerance_mm >= 0.1 && std::isfinite(test.tolerance_mm));
    std::vector<ClashExportRow> rows;
    for (const ImportedClashResult& r : test.results) {
      const quelmar::ClashFields& f = r.hit.fields;
      require(finite(f.point) && finite(f.zone_min) && finite(f.zone_max));
      require(f.depth >= 0 && f.distance >= 0 && std::isfinite(f.depth) &&
              std::isfinite(f.distance));
      rows.push_back({r.name, r.group, r.hit});
    }
    const std::string xml =
        export_navisworks_clash_xml(model, test.name, test.tolerance_mm, rows, {});
    auto back = import_navisworks_clash_xml(
        {reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()});
    require(back && back->size() == 1);
    require((*back)[0].name == test.name);
    require((*back)[0].results.size() == test.results.size());
  }
  return 0;
}
