#pragma once

// Category texts shared by the model, plan, search and export code: matching
// a typed query in any interface language, folding stored labels onto the
// program's constant ones, and the signed elevation marks of drawings.

#include <string>
#include <string_view>
#include <vector>

namespace dorvek {

// Whether the query occurs in the lower-cased category name or, for a name of
// the category table, in any of its lower-cased translations. The query is
// used as given (callers lower-case it for a case-insensitive search); an
// empty query matches everything.
bool category_matches_text(std::string_view category_name, std::string_view query);

// The constant copy of a known Russian category label (the spelling with "е"
// for "ё" folds onto "Обобщённые модели"); "Прочее" for anything else. Exact
// byte comparison: no trimming, no case folding.
std::string_view static_category_label(std::string_view label);

// The Russian category keys that `name` names exactly in some interface
// language ("Walls", "Wände" and "Стены" all give "Стены"), so that a name
// the interface showed can be handed back as a filter. Empty for a name no
// category has.
std::vector<std::string_view> category_keys_named(std::string_view name);

// "±0.000" below half a thousandth, else three decimals with the sign always
// written ("+3.300", "-2.750"). No unit.
std::string format_elevation_mark(double value);

}  // namespace dorvek
