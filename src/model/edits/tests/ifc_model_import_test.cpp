#include <string>

#include <gtest/gtest.h>

#include "quelmar/corpus/corpus.hpp"
#include "src/i18n/language.hpp"
#include "src/model/edits/tests/edit_test_support.hpp"
#include "src/model/ifc_import/ifc_reader.hpp"

namespace dorvek {
namespace {

using test::small_model;

std::vector<std::uint8_t> ifc_of(std::string_view data) {
  const std::string text = "ISO-10303-21;HEADER;FILE_SCHEMA(('IFC4'));ENDSEC;DATA;" +
                           std::string(data) + "ENDSEC;END-ISO-10303-21;";
  return {text.begin(), text.end()};
}

// A metre file: storeys at 0.012 m (reuses level 1 at 0 ft) and 6 m (new),
// grid axes "A" (new) and "a" (the same label), one wall with an axis and a
// 3 m extrusion in the upper storey, one slab with a mark and a GUID.
const std::string kFile =
    "#1=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);#2=IFCUNITASSIGNMENT((#1));"
    "#3=IFCCARTESIANPOINT((0.,0.,0.));#4=IFCAXIS2PLACEMENT3D(#3,$,$);#5=IFCLOCALPLACEMENT($,#4);"
    "#6=IFCDIRECTION((0.,0.,1.));"
    "#10=IFCBUILDINGSTOREY('s0',$,'Ground',$,$,#5,$,$,.ELEMENT.,0.012);"
    "#11=IFCBUILDINGSTOREY('s1',$,'Upper',$,$,#5,$,$,.ELEMENT.,6.);"
    "#20=IFCCARTESIANPOINT((5.,0.,6.));#21=IFCCARTESIANPOINT((0.,0.,6.));"
    "#22=IFCPOLYLINE((#21,#20));#23=IFCSHAPEREPRESENTATION($,'Axis','Curve2D',(#22));"
    "#24=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,5.,0.2);#25=IFCCARTESIANPOINT((2.5,0.,6.));"
    "#26=IFCAXIS2PLACEMENT3D(#25,$,$);#27=IFCEXTRUDEDAREASOLID(#24,#26,#6,3.);"
    "#28=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#27));"
    "#29=IFCPRODUCTDEFINITIONSHAPE($,$,(#23,#28));"
    "#30=IFCWALL('w',$,'Wall',$,$,#5,#29,$,$);"
    "#31=IFCRELCONTAINEDINSPATIALSTRUCTURE('r',$,$,$,(#30),#11);"
    "#40=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,4.,4.);#41=IFCEXTRUDEDAREASOLID(#40,#4,#6,0.3);"
    "#42=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#41));"
    "#43=IFCPRODUCTDEFINITIONSHAPE($,$,(#42));"
    "#44=IFCSLAB('SLABGUID',$,'Slab',$,$,#5,#43,'S-1',$);"
    "#50=IFCCARTESIANPOINT((0.,-1.));#51=IFCCARTESIANPOINT((0.,10.));#52=IFCPOLYLINE((#50,#51));"
    "#53=IFCGRIDAXIS('A',#52,.T.);#54=IFCCARTESIANPOINT((5.,-1.));#55=IFCCARTESIANPOINT((5.,10.));"
    "#56=IFCPOLYLINE((#54,#55));#57=IFCGRIDAXIS('a',#56,.T.);"
    "#58=IFCGRID('g',$,$,$,$,#5,$,(#53,#57),$,$);";

TEST(ImportIfc, StoreysGridsWallsAndShapes) {
  set_current_language(Language::Russian);
  Model m = small_model();
  m.wall_template = 20;
  const auto summary = m.import_ifc(ifc_of(kFile), true);
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary->levels_created, 1u);
  ASSERT_EQ(m.levels.size(), 3u);
  EXPECT_EQ(m.levels[2].id, -5001);
  EXPECT_EQ(m.levels[2].name, "Upper");
  EXPECT_EQ(summary->grids_added, 1u);
  ASSERT_EQ(m.grids.size(), 1u);
  EXPECT_NEAR(m.grids[0].b[1], 10000, 1e-6);
  EXPECT_EQ(summary->native_walls, 1u);
  EXPECT_EQ(summary->geometry_elements, 1u);
  EXPECT_EQ(summary->elements_total, 2u);
  ASSERT_TRUE(m.elements.contains(-1));  // the wall copy
  EXPECT_NEAR(m.elements.at(-1).wall_line->start[0], 0, 1e-9);
  EXPECT_NEAR(m.elements.at(-1).wall_line->end[0], 5 / 0.3048, 1e-9);
  const Element& slab = m.elements.at(kFirstCustomElementId);
  EXPECT_EQ(slab.ifc, "IFCSLAB");
  EXPECT_EQ(slab.name, "Slab");
  EXPECT_EQ(slab.level, 1);  // no container: the nearest level in elevation
  const auto text_of = [&](std::int64_t param) {
    for (const auto& [id, v] : slab.params)
      if (id == param) return std::get<ParamValue::Text>(v.value).value;
    return std::string();
  };
  EXPECT_EQ(text_of(-1001203), "S-1");
  EXPECT_EQ(text_of(-1010106), "IFC GUID: SLABGUID");
  EXPECT_EQ(m.custom_elements.back().element, slab);

  // A second import of the same file adds no level and no grid line again.
  const auto again = m.import_ifc(ifc_of(kFile), false);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->levels_created, 0u);
  EXPECT_EQ(again->grids_added, 0u);
  EXPECT_EQ(again->native_walls, 0u);
  EXPECT_EQ(again->geometry_elements, 2u);

  // A bad file changes nothing.
  const std::string digest = test::edit_digest(m);
  EXPECT_FALSE(m.import_ifc(ifc_of("#1=IFCWALL('x',$,$,$,$,$,$,$,$);"), true));
  EXPECT_EQ(test::edit_digest(m), digest);
}

// A wall with a window opening cut out of it comes in as a 3D body with the
// hole, not as a native copy of the template wall, which would have none;
// the opening itself is no element.
TEST(ImportIfc, AWallWithAnOpeningKeepsItsHole) {
  set_current_language(Language::Russian);
  const std::string opening =
      "#60=IFCRECTANGLEPROFILEDEF(.AREA.,$,$,1.,0.4);#61=IFCCARTESIANPOINT((2.5,0.,7.));"
      "#62=IFCAXIS2PLACEMENT3D(#61,$,$);#63=IFCEXTRUDEDAREASOLID(#60,#62,#6,1.2);"
      "#64=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#63));"
      "#65=IFCPRODUCTDEFINITIONSHAPE($,$,(#64));"
      "#66=IFCOPENINGELEMENT('o',$,$,$,$,#5,#65,$);#67=IFCRELVOIDSELEMENT('v',$,$,$,#30,#66);";
  Model m = small_model();
  m.wall_template = 20;
  const auto summary = m.import_ifc(ifc_of(kFile + opening), true);
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(summary->native_walls, 0u);
  EXPECT_EQ(summary->geometry_elements, 2u);  // the wall and the slab
  EXPECT_EQ(summary->openings_cut, 1u);
  EXPECT_NE(ifc_import_summary_text(*summary, "w.ifc").find(" · вырезано проёмов: 1"),
            std::string::npos);
  const Element& wall = m.elements.at(kFirstCustomElementId);
  EXPECT_EQ(wall.ifc, "IFCWALL");
}

TEST(ImportIfc, LevelIdsContinueBelowTheLowest) {
  Model m = small_model();
  m.levels.push_back({-7000, "W", 30.0});
  ASSERT_TRUE(m.import_ifc(ifc_of(kFile), false));
  EXPECT_EQ(m.levels.back().id, -7001);
}

// Every real IFC file that reads imports into a model: one authored element
// per element the reader gave (no native walls without a template), and one
// undo takes all of them back at once.
TEST(ImportIfcCorpus, RealFilesImportIntoAModel) {
  for (const auto& path : quelmar::corpus::ifc_paths()) {
    const auto bytes = quelmar::corpus::read_file_bytes(path);
    const auto read = read_ifc_step(bytes);
    Model m = small_model();
    const auto summary = m.import_ifc(bytes, true);
    ASSERT_EQ(summary.has_value(), read.has_value()) << path.filename();
    if (!summary) continue;
    std::uint64_t with_triangles = 0;
    for (const auto& e : read->elements) with_triangles += e.triangles.empty() ? 0 : 1;
    EXPECT_EQ(summary->geometry_elements, with_triangles) << path.filename();
    EXPECT_EQ(summary->native_walls, 0u);
    const std::size_t before = m.elements.size();
    m.undo();
    EXPECT_EQ(m.elements.size(), before - with_triangles) << path.filename();
  }
}

}  // namespace
}  // namespace dorvek
