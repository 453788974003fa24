// The shape all framework resources share: a reference to the provider
// record and nothing else; the client is fetched from it at each call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "freeipa/server_answered.h"
#include "freeipa/status.h"
#include "plugin/framework/data.h"
#include "plugin/framework/plan_modifiers.h"
#include "plugin/framework/resource.h"
#include "plugin/framework/values.h"
#include "quillmoss/internal/provider/provider.h"

namespace quillmoss {

// An attribute as an optional command member: sent only when set.
inline std::optional<std::string> IfSet(const fw::String& v) {
  return v.IsKnown() ? std::optional<std::string>(v.ValueString()) : std::nullopt;
}
inline std::optional<int64_t> IfSet(const fw::Int64& v) {
  return v.IsKnown() ? std::optional<int64_t>(v.ValueInt64()) : std::nullopt;
}
inline std::optional<bool> IfSet(const fw::Bool& v) {
  return v.IsKnown() ? std::optional<bool>(v.ValueBool()) : std::nullopt;
}

// A text for a modify: the planned value, or FreeIPA's clearing value (an
// empty text) when the configuration dropped a value the state holds.
inline std::optional<std::string> OrCleared(const fw::String& planned, const fw::String& prior) {
  if (planned.IsNull() && !prior.IsNull()) return std::string();
  return IfSet(planned);
}

// Whether a text holds what FreeIPA stores for "" and for nothing: no value.
inline bool NoText(const fw::String& v) { return v.IsNull() || (v.IsKnown() && v.ValueString().empty()); }

// Texts as FreeIPA would store them: equal, or both no value.
inline bool SameStoredText(const fw::String& a, const fw::String& b) { return a == b || (NoText(a) && NoText(b)); }

// The refresh rule of reads: the server's value goes only into an attribute
// the state holds, so one the configuration leaves out stays null even where
// FreeIPA fills it in (a group's number, the TTL a record name carries) and
// plans settle. A value the server no longer holds becomes null.
// FreeIPA stores no empty text (it takes "" as no value), so a state's ""
// stays while the server holds none.
inline fw::String Refreshed(const fw::String& prior, const std::optional<std::string>& server) {
  if (prior.IsNull()) return prior;
  if (server) return fw::String::Known(*server);
  return NoText(prior) ? prior : fw::String::Null();
}
inline fw::Int64 Refreshed(const fw::Int64& prior, const std::optional<int64_t>& server) {
  if (prior.IsNull()) return prior;
  return server ? fw::Int64::Known(*server) : fw::Int64::Null();
}
inline fw::Bool Refreshed(const fw::Bool& prior, bool server) {
  return prior.IsNull() ? prior : fw::Bool::Known(server);
}

// A create whose add FreeIPA may have run with no answer read (the
// connection broke after the request went out, a request cancelled after it
// was sent): the planned object goes back with the error. Terraform keeps it
// tainted, so the next apply deletes what the add may have made (a read that
// finds nothing drops it first) and creates it again, instead of failing on
// the object it does not know. Values the plan left unknown are stored as
// null. Sound because every add sends only what a show just found absent:
// an object (freeipa::AddIfAbsent), or the values their parent lacks.
template <class M>
void KeepIfMayHaveRun(const freeipa::Status& failure, const M& planned, fw::CreateResponse& resp) {
  if (freeipa::MayHaveRun(failure)) resp.diagnostics.append(resp.state.Set(planned));
}

// An import identifier must name the object: an empty one is refused with
// the form expected (such as "the group's name") before anything is sent.
inline bool ImportIdGiven(const fw::ImportStateRequest& req, const std::string& expected, tf::Diagnostics& diags) {
  if (!req.id.empty()) return true;
  diags.add_error("Failed to import state", "The import identifier is empty: expected " + expected + ".");
  return false;
}

// Refreshed, except that a read after an import (fw::IsImported) takes every
// value the server holds, and null where it holds none: the plan then shows
// what the apply would change.
template <class V, class S>
V Refreshed(const V& prior, const S& server, bool imported) {
  if (imported && !server) return V::Null();
  return Refreshed(imported ? V::Known({}) : prior, server);
}

// "Requires replacement" for a key FreeIPA normalizes before it stores it:
// only a new name replaces the object; another spelling of the same one
// (`same` says which) changes in place. An unknown name replaces.
fw::PlanModifierPtr ReplacedUnlessSameName(bool (*same)(std::string_view, std::string_view));

class ProviderResource : public fw::Resource, public fw::ResourceWithImportState {
 public:
  explicit ProviderResource(Provider& provider) : provider(provider) {}

 protected:
  // Reads a plan or state into `model`; false when an error was added.
  template <class M>
  static bool Load(const fw::Data& data, M* model, tf::Diagnostics& diags) {
    diags.append(data.Get(model));
    return !diags.has_error();
  }

  Provider& provider;
};

}  // namespace quillmoss
