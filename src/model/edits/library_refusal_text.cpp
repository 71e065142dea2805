#include "src/model/edits/library_refusal_text.hpp"

#include <array>
#include <utility>

#include "src/i18n/tr.hpp"

namespace dorvek {
namespace {

// The library's reason (a text it contains) and the interface text it stands for.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kKnownReasons{{
    {"the copied wall is joined along its length",
     "стена-образец соединена с другими стенами по длине. Выберите другой тип стены или "
     "стену-образец без таких соединений."},
    {"the copied wall is tied to other elements",
     "стена-образец связана с другими элементами. Выберите другую стену-образец."},
    {"the copied wall would still be joined to wall",
     "копия стены-образца осталась бы соединённой с другой стеной. Выберите другую "
     "стену-образец."},
    {"missing wall curve driver", "запись стены в файле неполна."},
    {"missing wall id", "запись стены в файле неполна."},
    {"missing element root", "запись элемента в файле неполна."},
    {"record body too large", "запись элемента стала бы слишком большой."},
    {"not applied: an earlier edit", "не выполнено, потому что отклонено более раннее изменение."},
}};

}  // namespace

std::string library_refusal_text(std::string_view reason) {
  for (const auto& [library, text] : kKnownReasons)
    if (reason.find(library) != std::string_view::npos) return std::string(tr(text));
  // Any other reason names the element and the cause (an element stored
  // twice, a dependant that stops a deletion): one general text would hide
  // what the user has to change, so it is shown as the library gives it.
  std::string text(reason);
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

}  // namespace dorvek
