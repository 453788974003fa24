#include "quillmoss/freeipa/callback.h"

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

std::shared_ptr<::freeipa::Client> ClientFor(const legacy::Context& ctx, const std::any& meta, tf::Diagnostics& diags) {
  auto config = ConfigOf(meta);
  auto client = config.ok() ? (*config)->Client(ctx.log) : ::freeipa::Result<std::shared_ptr<::freeipa::Client>>(config.status());
  if (!client.ok()) {
    diags.append(Failure("Error creating freeipa identity client", client.status()));
    return nullptr;
  }
  return *client;
}

}  // namespace quillmoss::legacyipa
