// Texts FreeIPA stores in a normal form of its own: whether a configured
// text names the value the server holds, so a read keeps the configured
// text instead of planning a change after every apply (SameFn).
#pragma once

#include <string_view>

namespace brackenfold {

// An OpenSSH public key: FreeIPA re-writes the line, so texts that differ
// only in blanks (a key read from a file keeps its newline) are the same.
bool SameSshKey(std::string_view held, std::string_view server);
// A user principal: FreeIPA appends its realm to a name without one and
// lower-cases the user name.
bool SameUserPrincipal(std::string_view held, std::string_view server);
// An e-mail address: FreeIPA appends its default domain to a bare name.
bool SameMail(std::string_view held, std::string_view server);
// A MAC address: FreeIPA stores it in capitals.
bool SameIgnoringCaseText(std::string_view held, std::string_view server);
// A base64 certificate: line breaks and blanks do not count.
bool SameIgnoringBlanks(std::string_view held, std::string_view server);

}  // namespace brackenfold
