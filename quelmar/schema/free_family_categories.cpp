/*
 * Decides whether a category id belongs to a fixed set of categories by turning the id into its
 * built-in name and looking that name up in a list. No ids are stored here, so the answer depends
 * on the names being spelled exactly as the built-in table spells them. An id without a name is
 * simply not in the set.
 */
#include "quelmar/schema/free_family_categories.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "quelmar/schema/builtin_names.hpp"

namespace quelmar {

namespace {

// The size must match the number of names: one name too many does not compile, while one too few
// would leave an empty entry at the end. Order does not matter, as the lookup goes through the
// list from the front.
constexpr std::array<std::string_view, 29> kFreeFamilyCategories = {"OST_Furniture",
                                                                    "OST_FurnitureSystems",
                                                                    "OST_Casework",
                                                                    "OST_SpecialityEquipment",
                                                                    "OST_LightingFixtures",
                                                                    "OST_PlumbingFixtures",
                                                                    "OST_Planting",
                                                                    "OST_Entourage",
                                                                    "OST_Parking",
                                                                    "OST_Site",
                                                                    "OST_GenericModel",
                                                                    "OST_FoodServiceEquipment",
                                                                    "OST_MechanicalEquipment",
                                                                    "OST_ElectricalEquipment",
                                                                    "OST_ElectricalFixtures",
                                                                    "OST_Signage",
                                                                    "OST_MedicalEquipment",
                                                                    "OST_Hardscape",
                                                                    "OST_Columns",
                                                                    "OST_SecurityDevices",
                                                                    "OST_FireAlarmDevices",
                                                                    "OST_CommunicationDevices",
                                                                    "OST_DataDevices",
                                                                    "OST_NurseCallDevices",
                                                                    "OST_TelephoneDevices",
                                                                    "OST_LightingDevices",
                                                                    "OST_Sprinklers",
                                                                    "OST_DuctTerminal",
                                                                    "OST_PlumbingEquipment"};

}  // namespace

// The span views a constant with static storage, so callers may keep it for as long as the program
// runs.
std::span<const std::string_view> free_family_category_names() { return kFreeFamilyCategories; }

std::optional<std::string_view> category_builtin_name(std::int64_t category_id) {
  // Checked before the cast, because narrowing would drop the high bits: -2000080 minus 2^32 would
  // come out as -2000080 again and pass for OST_Furniture. Both ends of the 32-bit range are let
  // through.
  if (category_id < INT32_MIN || category_id > INT32_MAX) return std::nullopt;
  return builtin_category_name(static_cast<std::int32_t>(category_id));
}

bool is_free_family_category(std::int64_t category_id) {
  const auto name = category_builtin_name(category_id);
  // The test on `name` must come first, since an id without a built-in name leaves nothing to
  // dereference. The comparison is by text, so -2000080 becomes "OST_Furniture" and is found,
  // while a named category that is not listed, such as that of walls, gives false.
  return name && std::ranges::find(kFreeFamilyCategories, *name) != kFreeFamilyCategories.end();
}

}  // namespace quelmar
