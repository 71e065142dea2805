#pragma once

// What the MCP server needs of a window's GUI: a way to make the interface
// thread run a frame now (and so drain the request channel) from any thread.

#include <memory>

namespace dorvek::mcp {

class McpGuiContext {
 public:
  virtual ~McpGuiContext() = default;
  // Called from connection threads; must be thread-safe and never block.
  virtual void request_repaint() = 0;
};

using McpGuiHandle = std::shared_ptr<McpGuiContext>;

}  // namespace dorvek::mcp
