#pragma once

// The state a standard-input/output session keeps between calls when it runs
// its tools without a window: the model it opened, if any. Only the tools
// read and change it; the protocol layers just pass it along.

#include <any>

namespace dorvek::mcp {

struct HeadlessSession {
  // The model the session opened, held by the tools in their own type.
  std::any open_model;
};

}  // namespace dorvek::mcp
