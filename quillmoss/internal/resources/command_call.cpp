#include "quillmoss/internal/resources/command_call.h"

namespace quillmoss {

void AddFailure(tf::Diagnostics& diags, std::string_view summary, const freeipa::Status& status) {
  diags.add_error(std::string(summary), "Reason: " + status.ToString());
}

}  // namespace quillmoss
