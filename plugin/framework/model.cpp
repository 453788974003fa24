/*
 * Renders a model's slots as one line of text, with no need of the model's type.
 */
#include "plugin/framework/model.h"

#include <algorithm>

#include "plugin/log/mask.h"

namespace fw {

std::string SlotsText(std::span<const ConstSlot> slots, std::span<const std::string_view> masked) {
  std::string out = "{";
  for (size_t i = 0; i < slots.size(); ++i) {
    if (i > 0) out += ' ';
    bool hide = std::find(masked.begin(), masked.end(), slots[i].key) != masked.end();
    // A null member prints its own text even when masked, so unset differs from hidden.
    out += std::visit(
        [&](const auto* v) { return hide && !v->IsNull() ? std::string(plugin::log::kMask) : v->ToString(); },
        slots[i].ref);
  }
  return out + "}";
}

}  // namespace fw
