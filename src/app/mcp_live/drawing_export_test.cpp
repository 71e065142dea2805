// The window's export tool writes DXF and SVG of the first level's plan
// through the tool's checks and guarded write; the other formats and the
// refusals stay those of the shared tool.

#include "src/app/mcp_live/drawing_export.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "src/app/mcp_live/live_bridge_test_support.hpp"

namespace dorvek {
namespace {

using test::LiveBridge;

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST_F(LiveBridge, ExportWritesThePlanAsDxfAndSvg) {
  EXPECT_EQ(error_text("dorvek_export", R"({"format":"dxf","output_path":"/tmp/x.dxf"})"),
            "Нет открытой модели.");
  open_model();
  const std::string dxf = (dir / "plan.dxf").string();
  const std::string svg = (dir / "plan.svg").string();
  EXPECT_NE(ok_text("dorvek_export", R"({"format":"DXF","output_path":")" + dxf + "\"}")
                .find("\"format\":\"dxf\""),
            std::string::npos);
  EXPECT_TRUE(file_text(dxf).starts_with("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1021\n"));
  EXPECT_TRUE(file_text(dxf).ends_with("0\nENDSEC\n0\nEOF\n"));
  EXPECT_NE(ok_text("dorvek_export", R"({"format":"svg","output_path":")" + svg + "\"}")
                .find("\"ok\":true"),
            std::string::npos);
  EXPECT_NE(file_text(svg).find("<svg"), std::string::npos);
  // The tool's own refusals still apply: a missing path, a folder.
  EXPECT_EQ(error_text("dorvek_export", R"({"format":"svg"})"), "Укажите output_path.");
  const std::string refused =
      error_text("dorvek_export", R"({"format":"svg","output_path":")" + dir.string() + "\"}");
  EXPECT_FALSE(refused.starts_with("ok:")) << refused;
  EXPECT_FALSE(export_plan_drawing_tool(app, "dorvek_export", test::parse(R"({"format":"glb"})")));
}

}  // namespace
}  // namespace dorvek
