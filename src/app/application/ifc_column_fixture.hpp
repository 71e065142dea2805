#pragma once

// A small IFC file for the window's tests: one 400 x 400 mm column, 3 m
// high, at the origin, on the storey "Этаж 7" at 21 m.

#include <string_view>

namespace dorvek::test {

inline constexpr std::string_view kIfcColumnFile =
    "ISO-10303-21;HEADER;FILE_SCHEMA(('IFC2X3'));ENDSEC;DATA;"
    "#1=IFCSIUNIT(*,.LENGTHUNIT.,.MILLI.,.METRE.);#2=IFCUNITASSIGNMENT((#1));"
    "#3=IFCCARTESIANPOINT((0.,0.,0.));#4=IFCAXIS2PLACEMENT3D(#3,$,$);"
    "#5=IFCLOCALPLACEMENT($,#4);#6=IFCDIRECTION((0.,0.,1.));"
    "#13=IFCCARTESIANPOINT((0.,0.));#14=IFCAXIS2PLACEMENT2D(#13,$);"
    "#15=IFCRECTANGLEPROFILEDEF(.AREA.,$,#14,400.,400.);"
    "#16=IFCEXTRUDEDAREASOLID(#15,#4,#6,3000.);"
    "#17=IFCSHAPEREPRESENTATION($,'Body','SweptSolid',(#16));"
    "#18=IFCPRODUCTDEFINITIONSHAPE($,$,(#17));"
    "#20=IFCCOLUMN('c',$,'C1',$,$,#5,#18,$);"
    "#30=IFCBUILDINGSTOREY('s',$,'Этаж 7',$,$,#5,$,$,.ELEMENT.,21000.);"
    "#31=IFCRELCONTAINEDINSPATIALSTRUCTURE('r',$,$,$,(#20),#30);"
    "ENDSEC;END-ISO-10303-21;";

}  // namespace dorvek::test
