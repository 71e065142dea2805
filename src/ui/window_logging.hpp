#pragma once

// The log of window mode: standard error, level filter from DORVEK_LOG
// (trace, debug, info, warn, error, critical, off; default warn), colour from
// DORVEK_LOG_STYLE (always, never, auto; default auto). The one-shot commands
// and the MCP mode set up no log.

namespace dorvek {

void setup_window_logging();

}  // namespace dorvek
