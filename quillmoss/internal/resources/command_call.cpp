/*
 * Builds the two failure texts that framework resources share: the diagnostic for a failed command
 * and the status for a call made without a client.
 */
#include "quillmoss/internal/resources/command_call.h"

#include "quillmoss/settings.h"

namespace quillmoss {

void AddFailure(tf::Diagnostics& diags, std::string_view summary, const freeipa::Status& status) {
  diags.add_error(std::string(summary), "Reason: " + status.ToString());
}

freeipa::Status NoClient(const Provider& provider) {
  const std::vector<std::string> not_known = provider.SettingsNotKnown();
  // Marked as not sent, so the status itself records that FreeIPA received nothing.
  return freeipa::Status::FromText(not_known.empty() ? "the provider holds no FreeIPA client: it was not configured"
                                                    : NotKnownYetReadText(not_known),
                                   freeipa::Status::Kind::kNoAnswer, freeipa::Status::Delivery::kNotSent);
}

}  // namespace quillmoss
