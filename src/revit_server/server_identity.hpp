#pragma once

// Who asks: every request to a Revit Server's administration service names
// the user, the machine and a fresh operation identity in its headers; the
// server keeps them in its log and lock records.

#include <string>
#include <string_view>

namespace dorvek {

// Letters, digits and "-._~" kept; every other byte as "%XX" (upper case), so
// a blank reads "%20", "|" reads "%7C" and a Cyrillic letter two escapes.
std::string percent_encode(std::string_view text);

// USERNAME, else USER, else "dorvek". A variable that is missing or not valid
// UTF-8 counts as absent; one that is set but empty is returned empty.
std::string default_user_name();

// COMPUTERNAME, else HOSTNAME, else "DORVEK-PC" (the same rule).
std::string local_machine_name();

// A new GUID text (36 characters, version 4 and variant 1 bits set) mixed
// from the clock, the process and a process-wide counter, so that two calls
// never give the same text.
std::string make_operation_guid();

}  // namespace dorvek
