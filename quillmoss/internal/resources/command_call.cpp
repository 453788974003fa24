#include "quillmoss/internal/resources/command_call.h"

namespace quillmoss {

bool HasErrorCode(const freeipa::Status& status, int64_t code) {
  const freeipa::Error* error = status.FindError();
  return error != nullptr && error->Code == code;
}

void AddFailure(tf::Diagnostics& diags, std::string_view summary, const freeipa::Status& status) {
  diags.add_error(std::string(summary), "Reason: " + status.ToString());
}

}  // namespace quillmoss
