#pragma once

namespace dorvek {

struct App;

// What Escape does in the window, when no text field takes it and no menu
// of the toolkit's closed on it: an open context menu closes and nothing
// else happens; otherwise the typed code is dropped, the selection cleared
// and the active tool left (a plan tool with a typed value clears the value
// first). Only the frame in which the key went down answers: a key held
// past the toolkit's repeat delay would otherwise clear the selection a
// closed menu was opened on, or leave the tool whose value it cleared.
void answer_escape(App& app);

}  // namespace dorvek
