/*
 * Compares the whole text, case included, with two fixed word lists; "tRUE" matches neither and
 * gives nullopt.
 */
#include "plugin/strconv/parse_bool.h"

namespace plugin::strconv {

std::optional<bool> ParseBool(std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == no) return false;
  }
  return std::nullopt;
}

}  // namespace plugin::strconv
