/*
 * Builds the diagnostics a callback returns and settles what the record keeps after a failure.
 * CreateFailure, UpdateFailure and ClosingRead first ask whether the server may have been changed,
 * and adjust the record before they return the error.
 */
#include "quillmoss/freeipa/callback.h"

#include "freeipa/member_names.h"
#include "freeipa/server_answered.h"
#include "plugin/legacy/resource_data.h"
#include "quillmoss/freeipa/config.h"

namespace quillmoss::legacyipa {

tf::Diagnostics Failure(std::string message) {
  tf::Diagnostics diags;
  diags.add_error(std::move(message), "");
  return diags;
}

tf::Diagnostics Failure(const std::string& context, const ::freeipa::Status& cause) {
  return Failure(context + ": " + cause.ToString());
}

tf::Diagnostics CreateFailure(legacy::ResourceData& d, const std::string& id, const std::string& context,
                              const ::freeipa::Status& cause) {
  // A record without an identifier counts as never created, so a failure that surely left nothing
  // behind sets none.
  if (::freeipa::MayHaveRun(cause)) d.SetId(id);
  return Failure(context, cause);
}

tf::Diagnostics UpdateFailure(legacy::ResourceData& d, const std::string& context, const ::freeipa::Status& cause,
                              bool wrote) {
  if (wrote || ::freeipa::MayHaveRun(cause)) d.SettleAfterFailure();
  return Failure(context, cause);
}

tf::Diagnostics ClosingRead(legacy::ResourceData& d, bool wrote, tf::Diagnostics read) {
  if (wrote && read.has_error()) d.SettleAfterFailure();
  return read;
}

std::shared_ptr<::freeipa::Client> ClientFor(const legacy::Context& ctx, const std::any& meta, tf::Diagnostics& diags) {
  auto config = ConfigOf(meta);
  // A config error is converted to the client's result type, so both failures leave through the
  // one branch below.
  auto client = config.ok() ? (*config)->Client(ctx.log) : ::freeipa::Result<std::shared_ptr<::freeipa::Client>>(config.status());
  if (!client.ok()) {
    diags.append(Failure("Error creating freeipa identity client", client.status()));
    return nullptr;
  }
  return *client;
}

legacy::Importer ImporterExpecting(std::string expected) {
  auto check = [expected = std::move(expected)](const std::string& id) -> std::optional<std::string> {
    // Here nullopt accepts the identifier; a text refuses it.
    if (!id.empty()) return std::nullopt;
    return "The import identifier is empty: expected " + expected + ".";
  };
  return legacy::PassthroughImporter(std::move(check));
}

bool SameNameIgnoringCase(const legacy::ResourceData& d) {
  auto [prior, planned] = d.GetChange("name");
  // An empty prior name means there is no earlier object to match. "editors" changed to "Editors"
  // gives true.
  return !prior.as_string().empty() && ::freeipa::SameIgnoringCase(prior.as_string(), planned.as_string());
}

}  // namespace quillmoss::legacyipa
