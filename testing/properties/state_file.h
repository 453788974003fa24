// The workspace's state file as the properties' tests edit and read it:
// taking a resource out (what `terraform state rm` does) or its private
// state, and one instance's attributes.
#pragma once

#include <optional>
#include <string>

#include "freeipa/json.h"
#include "testing/e2e/e2e_kit.h"

namespace properties {

// Takes the resource TYPE.NAME out of the workspace's state, as
// `terraform state rm` does; false (with the reason in `why`) when the state
// does not read or holds no such resource.
bool RemoveFromState(const e2e::Workspace& ws, const std::string& addr, std::string* why);

// Takes TYPE.NAME's private state out of the workspace's state, as a
// release that kept none there left it; false (with the reason in `why`)
// when the state does not read or holds no such resource.
bool ForgetPrivateState(const e2e::Workspace& ws, const std::string& addr, std::string* why);

// Writes `id` as TYPE.NAME's identifier, as an older release that named its
// members otherwise left it; false (with the reason in `why`) when the state
// does not read or holds no such resource.
bool SetIdInState(const e2e::Workspace& ws, const std::string& addr, const std::string& id, std::string* why);

// The attributes of TYPE.NAME's instance; absent when it is not in state.
std::optional<freeipa::Json::Object> AttributesInState(const e2e::Workspace& ws, const std::string& addr);

}  // namespace properties
