// What the assembly window says of a type's structure: its wall function
// and its summed thickness.

#include "src/app/dialogs/type_dialog_bodies.hpp"

#include <gtest/gtest.h>

#include "src/i18n/language.hpp"

namespace dorvek {
namespace {

TEST(AssemblyWindowTest, FunctionLabelAndThicknessOfAStructure) {
  set_current_language(Language::Russian);
  const std::pair<std::optional<std::int64_t>, const char*> functions[] = {
      {0, "Внутренние"}, {1, "Наружные"}, {5, "Шахта"}, {6, "—"}, {-1, "—"}, {std::nullopt, "—"}};
  for (const auto& [function, label] : functions)
    EXPECT_EQ(wall_function_label(function), label) << function.value_or(-99);

  quelmar::CompoundTypeInfo compound;
  EXPECT_EQ(compound_thickness_mm(compound), 0.0);
  compound.layers = {{.width_ft = 0.5}, {.width_ft = 0.25}};
  EXPECT_NEAR(compound_thickness_mm(compound), 228.6, 1e-9);
}

}  // namespace
}  // namespace dorvek
