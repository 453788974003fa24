// Set attributes as the plain lists of text that FreeIPA's commands take
// and give.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plugin/framework/values.h"
#include "plugin/value/diagnostics.h"
#include "plugin/value/path.h"

namespace quillmoss {

// The set's texts (none for a null set); nullopt, with an error at the
// attribute, while the set or one of its elements is not known.
inline std::optional<std::vector<std::string>> SetTexts(const fw::Set& set, const std::string& attribute,
                                                        tf::Diagnostics& diags) {
  auto texts = set.AsStrings();
  if (!texts.ok()) {
    diags.add_attribute_error(tf::Path::Root(attribute), "Value Conversion Error",
                              "The set \"" + attribute + "\" cannot be sent: " + texts.error().to_string());
    return std::nullopt;
  }
  return std::move(*texts);
}

// FreeIPA leaves out an empty list: that is a known empty set.
inline fw::Set SetOf(const std::optional<std::vector<std::string>>& texts) {
  return fw::Set::FromStrings(texts.value_or(std::vector<std::string>{}));
}

}  // namespace quillmoss
