#include "src/model/edits/param_value_rules.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <variant>

#include "quelmar/grep_mesh/element_facts_lookup.hpp"
#include "quelmar/grep_mesh/model_geometry.hpp"
#include "src/i18n/tr.hpp"
#include "src/model/edits/enum_param_values.hpp"
#include "src/model/edits/file_record_classes.hpp"

namespace dorvek {
namespace {

// Parameters every placed element may carry though the file stores them
// only once they are given a value.
constexpr std::array<std::int64_t, 2> kEveryElementParams = {
    -1010106,  // ALL_MODEL_INSTANCE_COMMENTS
    -1001203,  // ALL_MODEL_MARK
};

const ParamValue* carried(const Element& element, std::int64_t param) {
  for (const auto& [p, value] : element.params)
    if (p == param) return &value;
  return nullptr;
}

const std::string* class_name(const quelmar::ModelGeometry& g, ElementId id) {
  const auto it = g.classes.find(id);
  return it == g.classes.end() ? nullptr : &it->second;
}

// Whether another element of the same class carries the parameter. Elements
// of no known class are compared with those of no known class.
bool class_carries(const Model& model, const Element& element, std::int64_t param) {
  const quelmar::ModelGeometry* g = model.catalog.geometry.get();
  const std::string* own = g ? class_name(*g, element.id) : nullptr;
  for (const auto& [id, other] : model.elements) {
    if (id == element.id || carried(other, param) == nullptr) continue;
    const std::string* theirs = g ? class_name(*g, id) : nullptr;
    if ((own == nullptr) == (theirs == nullptr) && (own == nullptr || *own == *theirs)) return true;
  }
  return false;
}

// The classes the file gives the records a reference edit names: looked up
// once for the edit, not kept for every record of the open model.
using RecordClasses = std::map<ElementId, std::uint16_t>;

// Whether the document holds a record of that id at all.
bool document_knows(const Model& model, const RecordClasses& classes, ElementId id) {
  if (model.elements.contains(id) || model.name_of(id) || classes.contains(id)) return true;
  if (const quelmar::ModelGeometry* g = model.catalog.geometry.get())
    return g->types.contains(id) || quelmar::find_info(*g, id);
  return false;
}

// What kind of record an id names, as far as the document tells: its
// record class where the file it was read from has one, else whether it is
// a placed element, a type, a level or a phase. None when nothing tells.
enum class RecordKind { Element, Type, Level, Phase };
using KindOf = std::variant<std::monostate, std::uint16_t, RecordKind>;

KindOf kind_of(const Model& model, const RecordClasses& classes, ElementId id) {
  if (const auto it = classes.find(id); it != classes.end()) return it->second;
  const quelmar::ModelGeometry* g = model.catalog.geometry.get();
  if (std::ranges::any_of(model.levels, [&](const Level& l) { return l.id == id; }))
    return RecordKind::Level;
  if (g != nullptr) {
    if (g->types.contains(id)) return RecordKind::Type;
    if (std::ranges::any_of(g->phases, [&](const auto& p) { return p.first == id; }))
      return RecordKind::Phase;
    if (quelmar::find_level_elevation(*g, id)) return RecordKind::Level;
  }
  if (model.elements.contains(id)) return RecordKind::Element;
  return std::monostate{};
}

std::optional<std::string> reference_refusal(const Model& model, const edit::SetParam& c,
                                             std::int64_t now) {
  const auto* given = std::get_if<std::int64_t>(&c.value);
  if (given == nullptr)
    return std::string(tr("Этот параметр ссылается на другой элемент: укажите его id."));
  if (*given == now) return std::nullopt;
  const std::array<ElementId, 2> named = {now, *given};
  const RecordClasses classes = file_record_classes(model, named);
  // Whether the reference may be left empty the file does not say.
  if (*given < 0 || !document_knows(model, classes, *given))
    return tr_format("Элемент #{0} не найден в документе: ссылка на него не может быть сохранена.",
                     *given);
  if (*given == c.element)
    return std::string(tr("Элемент не может ссылаться в этом параметре на самого себя."));
  const KindOf was = kind_of(model, classes, now);
  if (!std::holds_alternative<std::monostate>(was) && kind_of(model, classes, *given) != was)
    return tr_format(
        "Элемент #{0} другого вида, чем элемент #{1}, на который параметр ссылается сейчас.",
        *given, now);
  return std::nullopt;
}

// An enumerated built-in takes one of its values, whatever element or type
// it is set on: any other number would be saved as a value Revit has no
// meaning for. Texts are left to the rules that read them.
std::optional<std::string> enum_value_refusal(const edit::SetParam& c) {
  const auto options = enum_param_options(c.param);
  if (options.empty() || std::holds_alternative<std::string>(c.value)) return std::nullopt;
  const double given = std::holds_alternative<double>(c.value)
                           ? std::get<double>(c.value)
                           : static_cast<double>(std::get<std::int64_t>(c.value));
  std::string allowed;
  for (const EnumOption& option : options) {
    if (static_cast<double>(option.value) == given) return std::nullopt;
    if (!allowed.empty()) allowed += ", ";
    allowed += std::to_string(option.value) + " (" + std::string(tr(option.label)) + ")";
  }
  char shown[64];
  if (std::holds_alternative<double>(c.value))
    std::snprintf(shown, sizeof shown, "%g", given);
  else
    std::snprintf(shown, sizeof shown, "%lld",
                  static_cast<long long>(std::get<std::int64_t>(c.value)));
  return tr_format("Значение {0} не из допустимых для этого параметра: {1}.", std::string(shown),
                   allowed);
}

}  // namespace

std::optional<std::string> param_value_refusal(const Model& model, const edit::SetParam& c) {
  if (auto refused = enum_value_refusal(c)) return refused;
  const Element* element = model.element(c.element);
  if (element == nullptr) return std::nullopt;
  const ParamValue* now = carried(*element, c.param);
  if (now != nullptr) {
    if (const auto* id = std::get_if<ParamValue::Id>(&now->value))
      return reference_refusal(model, c, id->value);
    return std::nullopt;
  }
  // Parameters the document defines are bound to categories the file
  // records elsewhere; only Revit's own are judged by what the file shows.
  if (c.param >= 0 || std::ranges::find(kEveryElementParams, c.param) != kEveryElementParams.end())
    return std::nullopt;
  if (class_carries(model, *element, c.param)) return std::nullopt;
  return tr_format(
      "У элемента нет параметра {0}, и ни один элемент того же вида в документе его не хранит: "
      "значение не может быть сохранено.",
      c.param);
}

}  // namespace dorvek
