// The workspace's state file, for tests that edit it by hand to stand for
// what an earlier release or an older apply left there.
#pragma once

#include "freeipa/json.h"
#include "freeipa/status.h"
#include "quillmoss/tests/e2e_kit.h"
#include "testing/kit/scratch_dir.h"

namespace quillmoss::e2e {

// The state as it is on disk; null when it does not read.
inline freeipa::Json ReadState(const Workspace& ws) {
  auto state = freeipa::Json::Parse(::testkit::ReadFile(ws.Path("state.json")));
  return state.ok() ? *state : freeipa::Json();
}

// The one instance of the state's one resource.
inline freeipa::Json::Object& OnlyInstance(freeipa::Json& state) {
  return state.as_object().at("resources").as_array().at(0).as_object().at("instances").as_array().at(0).as_object();
}

inline freeipa::Status WriteState(const Workspace& ws, const freeipa::Json& state) {
  auto text = state.Dump();
  if (!text.ok()) return text.status();
  ws.WriteFile("state.json", *text);
  return {};
}

}  // namespace quillmoss::e2e
