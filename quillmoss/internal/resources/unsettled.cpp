/*
 * Keeps a JSON list of attribute names in a resource's private state, naming those whose server
 * value is in doubt. SettleAfterLostReply extends the list and runs the resource's Read at once,
 * Unsettled answers from the same list, and EndUnsettled closes it.
 */
#include "quillmoss/internal/resources/unsettled.h"

#include <algorithm>

#include "freeipa/json.h"

namespace quillmoss {

namespace {

constexpr const char* kUnsettledKey = "unsettled";

// Text that does not parse, or is no array, counts as no names, and elements other than strings
// are skipped: ["a", 3] yields just "a".
std::vector<std::string> UnsettledNames(const fw::PrivateState& state) {
  std::vector<std::string> out;
  auto kept = state.GetKey(kUnsettledKey);
  if (!kept) return out;
  auto parsed = freeipa::Json::Parse(*kept);
  if (!parsed.ok() || parsed->kind() != freeipa::Json::Kind::kArray) return out;
  for (const auto& name : parsed->as_array()) {
    if (name.kind() == freeipa::Json::Kind::kString) out.push_back(name.as_string());
  }
  return out;
}

tf::Diagnostics KeepUnsettled(fw::PrivateState& state, const std::vector<std::string>& names) {
  if (names.empty()) return state.SetKey(kUnsettledKey, "");
  std::vector<freeipa::Json> list;
  for (const auto& name : names) list.emplace_back(name);
  auto text = freeipa::Json(std::move(list)).Dump();
  tf::Diagnostics diags;
  if (!text.ok()) {
    diags.add_error("Failed to keep what the update left unsettled", text.status().ToString());
    return diags;
  }
  return state.SetKey(kUnsettledKey, *text);
}

}  // namespace

bool Unsettled(const fw::PrivateState& state, std::string_view attribute) {
  const auto names = UnsettledNames(state);
  return std::find(names.begin(), names.end(), attribute) != names.end();
}

tf::Diagnostics EndUnsettled(fw::PrivateState& state) { return state.SetKey(kUnsettledKey, ""); }

void SettleAfterLostReply(const fw::Context& ctx, fw::Resource& resource, const fw::UpdateRequest& req,
                          const std::vector<std::string>& sent, fw::UpdateResponse& resp) {
  // Names from an earlier failed update stay in doubt, so they are merged without duplicates: "a"
  // kept and "a", "b" sent give "a", "b".
  std::vector<std::string> names = UnsettledNames(req.private_state);
  for (const auto& name : sent) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  // The marks go on a copy before the read, so that Read already sees them and `req` stays
  // unchanged.
  fw::PrivateState marked = req.private_state;
  tf::Diagnostics kept = KeepUnsettled(marked, names);
  resp.diagnostics.append(kept);
  if (kept.has_error()) return;
  fw::ReadResponse read{req.state, {}, marked};
  resource.Read(ctx, fw::ReadRequest{req.state, marked}, read);
  // A null state means the read found no object; that case takes the fallback below, as a failed
  // read does.
  if (!read.diagnostics.has_error() && !read.state.IsNull()) {
    resp.state = read.state;
    resp.private_state = read.private_state;
    return;
  }
  tf::Value state = req.state.Raw();
  for (const auto& name : names) {
    // The null keeps the attribute's type, and a name the state does not have is passed over.
    if (auto v = state.attribute(name)) state = state.with_attribute(name, tf::Value::Null(v->type()));
  }
  resp.state.SetRaw(std::move(state));
  resp.private_state = std::move(marked);
}

}  // namespace quillmoss
