// An update whose request FreeIPA may have run with no answer read (a lost
// reply, Ctrl-C once it was sent): its state says what the server is known
// to hold, never the prior values, which a roll-back of the configuration
// would find unchanged. The resource's own read settles each attribute the
// update sent; where that read fails too, each is null in the state and
// named in the private state, so that the next read takes it from the
// server even where the state holds none.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plugin/framework/private_state.h"
#include "plugin/framework/resource.h"

namespace quillmoss {

// Whether a read takes `attribute` from the server: one a failed update
// left unsettled.
bool Unsettled(const fw::PrivateState& state, std::string_view attribute);

// Ends what a read or an update that succeeded settled.
tf::Diagnostics EndUnsettled(fw::PrivateState& state);

// After a failed update that may have changed the object: `resp` takes the
// prior state with each of `sent` as `resource`'s Read finds it.
void SettleAfterLostReply(const fw::Context& ctx, fw::Resource& resource, const fw::UpdateRequest& req,
                          const std::vector<std::string>& sent, fw::UpdateResponse& resp);

}  // namespace quillmoss
