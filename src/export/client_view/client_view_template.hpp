#pragma once

// The standalone 3D view page the program carries: the page skeleton with
// three.js and the viewer bundled into its one inline script, built at
// build time (page/). The data marker "<!--DORVEK_DATA-->" stands once
// between the page body and the script.

#include <string_view>

namespace dorvek {

std::string_view client_view_template();

// "sha256-" and the base64 SHA-256 of the viewer script, as the page's
// content security policy names it.
std::string_view client_view_script_digest();

}  // namespace dorvek
