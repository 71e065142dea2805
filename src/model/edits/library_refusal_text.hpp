#pragma once

// The writer library says why it refuses an edit in English, for its own
// log and tests. The editor shows a refusal after its own translated lead-in,
// so each reason the user can meet is shown here in the interface language:
// a known reason by its own translated text (the library's detail in
// parentheses, a field name, is dropped). Any other is shown as the library
// gives it: it names the element and why, which a general text would lose.

#include <string>
#include <string_view>

namespace dorvek {

// The reason in the interface language, ending with a full stop.
std::string library_refusal_text(std::string_view reason);

}  // namespace dorvek
