#pragma once

// The state a standard-input/output session keeps between calls when it runs
// its tools without a window: the model it opened, if any. Only the tools
// read and change it; the protocol layers just pass it along.

#include <any>

namespace dorvek::mcp {

struct HeadlessSession {
  // The model the session opened, held by the tools in their own type.
  std::any open_model;
  // How the tools get a floor plan's linework, given by the program (the
  // plan view sits above the server); empty: placed plans are not drawn.
  std::any plan_linework;
};

}  // namespace dorvek::mcp
