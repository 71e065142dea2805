// The formats the menus offer as written and the formats that have a writer
// are one list: a format enabled in the menus without a writer would fail
// only when the user picked it, and a writer the menus grey out would never
// be reached.

#include "src/export/model_files/model_files.hpp"

#include <gtest/gtest.h>

#include "src/export/formats/view_formats.hpp"
#include "src/model/model.hpp"

namespace dorvek {
namespace {

TEST(ModelFiles, EveryFormatWithAWriterWritesAndNoOtherDoes) {
  const Model empty;
  int written = 0;
  for (const ExportFormat format : kExportFormats) {
    const std::optional<std::vector<std::uint8_t>> bytes = write_model_file(empty, format);
    EXPECT_EQ(bytes.has_value(),
              export_format_has_writer(format) && !export_format_draws_view(format))
        << static_cast<int>(format);
    // Even an empty model's file has its header.
    if (bytes) {
      EXPECT_FALSE(bytes->empty()) << static_cast<int>(format);
    }
    written += bytes.has_value();
  }
  EXPECT_EQ(written, 7);
}

}  // namespace
}  // namespace dorvek
