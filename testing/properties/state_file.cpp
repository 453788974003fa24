/*
 * Reads and edits the state.json of a test workspace, so that a test can make the state disagree
 * with what was applied. The edits share one path: ReadState parses and checks the file, the
 * change is made on that copy in memory, and WriteState puts it back. A failed step returns false
 * with the reason in `why` and leaves the file unwritten. AttributesInState takes only the reading
 * half.
 */
#include "testing/properties/state_file.h"

#include <functional>

namespace properties {

namespace state_file {

using freeipa::Json;

// A missing key and a value that is not a string both give an empty string, so callers need no
// kind checks of their own.
std::string Text(const Json::Object& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->second.kind() == Json::Kind::kString ? it->second.as_string() : std::string();
}

// Rebuilds the address from its parts and compares it whole: mode "data", type "t" and name "n"
// match "data.t.n", while any other mode matches "t.n". No instance index is part of it.
bool Names(const Json& resource, const std::string& addr) {
  if (resource.kind() != Json::Kind::kObject) return false;
  const auto& o = resource.as_object();
  return (Text(o, "mode") == "data" ? "data." : "") + Text(o, "type") + "." + Text(o, "name") == addr;
}

std::optional<Json> ReadState(const e2e::Workspace& ws, std::string* why) {
  auto state = Json::Parse(testkit::ReadFile(ws.Path("state.json")));
  if (!state.ok() || state->kind() != Json::Kind::kObject) {
    *why = "the state file does not read";
    return std::nullopt;
  }
  // Callers index "resources" as an array without checking again, so they rely on this test.
  auto rs = state->as_object().find("resources");
  if (rs == state->as_object().end() || rs->second.kind() != Json::Kind::kArray) {
    *why = "the state file holds no resources";
    return std::nullopt;
  }
  return *state;
}

// Writes `state` back, counted as Terraform counts every write of a state.
bool WriteState(const e2e::Workspace& ws, Json& state, std::string* why) {
  auto& object = state.as_object();
  // A serial of 7 is written as 8; a missing or non-numeric one is left as it is.
  if (auto serial = object.find("serial"); serial != object.end() && serial->second.kind() == Json::Kind::kNumber) {
    serial->second = Json(static_cast<long long>(serial->second.as_number()) + 1);
  }
  auto text = state.Dump();
  if (!text.ok()) {
    *why = "the state does not write: " + text.status().ToString();
    return false;
  }
  ws.WriteFile("state.json", *text);
  return true;
}

}  // namespace state_file

bool RemoveFromState(const e2e::Workspace& ws, const std::string& addr, std::string* why) {
  using namespace state_file;
  auto state = ReadState(ws, why);
  if (!state) return false;
  auto& resources = state->as_object()["resources"].as_array();
  auto before = resources.size();
  // Erasing reports nothing here, so the size before and after tells whether the address matched.
  std::erase_if(resources, [&](const Json& r) { return Names(r, addr); });
  if (resources.size() == before) {
    *why = addr + " is not in the state";
    return false;
  }
  return WriteState(ws, *state, why);
}

namespace state_file {

// Applies `edit` to each instance of `addr` and writes the state back.
bool EditInstances(const e2e::Workspace& ws, const std::string& addr, std::string* why,
                   const std::function<void(Json::Object&)>& edit) {
  auto state = ReadState(ws, why);
  if (!state) return false;
  bool found = false;
  for (auto& r : state->as_object()["resources"].as_array()) {
    if (!Names(r, addr)) continue;
    auto is = r.as_object().find("instances");
    if (is == r.as_object().end() || is->second.kind() != Json::Kind::kArray) continue;
    for (auto& instance : is->second.as_array()) {
      if (instance.kind() == Json::Kind::kObject) edit(instance.as_object());
    }
    // Set once an instances array is found, even an empty one, so the state is then written with a
    // new serial though nothing was edited.
    found = true;
  }
  if (!found) {
    *why = addr + " is not in the state";
    return false;
  }
  return WriteState(ws, *state, why);
}

}  // namespace state_file

bool ForgetPrivateState(const e2e::Workspace& ws, const std::string& addr, std::string* why) {
  // Erasing a key that an instance lacks does nothing, so repeating this still succeeds.
  return state_file::EditInstances(ws, addr, why, [](freeipa::Json::Object& instance) { instance.erase("private"); });
}

bool SetIdInState(const e2e::Workspace& ws, const std::string& addr, const std::string& id, std::string* why) {
  return state_file::EditInstances(ws, addr, why, [&](freeipa::Json::Object& instance) {
    auto attrs = instance.find("attributes");
    if (attrs != instance.end() && attrs->second.kind() == freeipa::Json::Kind::kObject) attrs->second.as_object()["id"] = freeipa::Json(id);
  });
}

// Gives a copy of the first instance's attributes, since the parsed state ends with the call. The
// reason for a failed read is dropped: callers see nullopt for that as for an absent address.
std::optional<freeipa::Json::Object> AttributesInState(const e2e::Workspace& ws, const std::string& addr) {
  using namespace state_file;
  std::string why;
  auto state = ReadState(ws, &why);
  if (!state) return std::nullopt;
  for (const auto& r : state->as_object().at("resources").as_array()) {
    if (!Names(r, addr)) continue;
    auto is = r.as_object().find("instances");
    if (is == r.as_object().end() || is->second.kind() != Json::Kind::kArray || is->second.as_array().empty()) {
      return std::nullopt;
    }
    const auto& instance = is->second.as_array()[0].as_object();
    auto attrs = instance.find("attributes");
    if (attrs == instance.end() || attrs->second.kind() != Json::Kind::kObject) return std::nullopt;
    return attrs->second.as_object();
  }
  return std::nullopt;
}

}  // namespace properties
