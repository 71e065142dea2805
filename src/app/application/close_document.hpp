#pragma once

// "Закрыть" of the File menu: the open document goes and the home screen
// shows, as at the start of the program. Unsaved work is never dropped
// behind the user's back: the window asks first, as it does before opening
// another model over it.

namespace dorvek {

struct App;

// Closes the document at once when it holds nothing unsaved; otherwise
// opens the question whether to close without saving. Refused, with the
// reason in the status line, while a save runs (its result would land in
// no document). Nothing without an open model.
void request_close_document(App& app);

// Lets go of the open document and of what belongs to it alone: its model
// and scene, the view tabs and cameras, the selection and what views hide,
// the sheets, the review history, clash runs, jobs working for it and the
// file and authoring commands' state. What belongs to the window (the
// browser's open nodes, settings, point clouds, links, recent files) stays.
void close_open_document(App& app);

}  // namespace dorvek
