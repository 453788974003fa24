// Go's text forms of strings, which Terraform's messages and JSON use.
#pragma once

#include <string>
#include <string_view>

namespace tf {

// Go's strconv.Quote (the %q verb): "a\"b\n", control bytes and DEL as
// \xNN, invalid UTF-8 bytes as \xNN, non-printable characters as \uNNNN or
// \UNNNNNNNN, printable characters kept. Unassigned code points count as
// printable here (Go knows its Unicode tables; we only know the categories
// that matter in practice).
std::string GoQuote(std::string_view s);

// Appends `s` as a JSON string the way Go's encoding/json writes it:
// <, > and & as \u003c \u003e \u0026, U+2028/U+2029 escaped, control bytes
// other than \n \r \t as \u00NN, invalid UTF-8 as \ufffd.
void AppendGoJsonString(std::string& out, std::string_view s);

// Decodes one UTF-8 sequence at s[pos] as Go's utf8.DecodeRuneInString
// does. Returns its length; an invalid sequence yields U+FFFD with length 1.
size_t DecodeRune(std::string_view s, size_t pos, char32_t* rune);

}  // namespace tf
