// The RPC bodies both adapters share. Protocol 5 and 6 messages have the
// same field names, so one template serves both; each adapter's methods
// only forward here.
#pragma once

#include <grpcpp/support/status.h>

#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include "plugin/server/provider_server.h"

namespace plugin::server::adapter {

// Presence comes from the caller's has_ check, not from the contents: a field sent with empty
// bytes becomes a DynamicValue of two empty strings, while an unsent one becomes nullopt. Both
// encodings are passed on undecoded.
template <class PValue>
OptionalValue FromProto(bool present, const PValue& v) {
  if (!present) return std::nullopt;
  return DynamicValue{v.msgpack(), v.json()};
}

// An absent value leaves `out` as it is, but calling a mutable_ accessor to obtain `out` already
// marks the field as sent. That is why the handlers test the optional before they call this;
// without the test, an absent state would go out as a present, empty one.
template <class PValue>
void ToProto(const OptionalValue& v, PValue* out) {
  if (!v) return;
  out->set_msgpack(v->msgpack);
  if (!v->json.empty()) out->set_json(v->json);
}

// The wire cannot name a set element, so the path stops before one.
template <class PPath>
bool PathToProto(const tf::Path& path, PPath* out) {
  // Steps are appended to `out`, which callers pass in empty, and the result tells whether it
  // holds at least one. An attribute `rules`, a set element and then `port` are written as `rules`
  // alone and give true; a path that starts with a set element writes nothing and gives false, so
  // the caller must take its message back.
  for (const auto& step : path.steps()) {
    switch (step.kind()) {
      case tf::PathStep::Kind::kAttribute:
        out->add_steps()->set_attribute_name(step.name());
        break;
      case tf::PathStep::Kind::kElementKeyString:
        out->add_steps()->set_element_key_string(step.name());
        break;
      case tf::PathStep::Kind::kElementKeyInt:
        out->add_steps()->set_element_key_int(step.index());
        break;
      case tf::PathStep::Kind::kElementKeyValue:
        return out->steps_size() > 0;
    }
  }
  return out->steps_size() > 0;
}

// Appends after whatever `out` already holds, in the order of `diags`. The message type is deduced
// from Add(), which lets one body use the severity constants nested in either protocol's
// diagnostic.
template <class Repeated>
void DiagnosticsToProto(const tf::Diagnostics& diags, Repeated* out) {
  using PDiag = std::remove_pointer_t<decltype(out->Add())>;
  for (const auto& d : diags) {
    PDiag* p = out->Add();
    p->set_severity(d.severity == tf::Severity::kError ? PDiag::ERROR : PDiag::WARNING);
    p->set_summary(d.summary);
    p->set_detail(d.detail);
    // mutable_attribute() creates the path before any step is written, so a path without a step
    // that can be sent has to be cleared again; the diagnostic then goes out with no attribute
    // instead of an empty path.
    if (d.attribute && !PathToProto(*d.attribute, p->mutable_attribute())) p->clear_attribute();
  }
}

// Description, kind and deprecation: the fields a block and an attribute
// share on the wire.
template <class Thing, class PThing>
void DescribedToProto(const Thing& thing, PThing* out) {
  using Kind = std::remove_cv_t<decltype(out->description_kind())>;
  out->set_description(thing.description);
  // The enum belongs to each protocol's own generated code, hence the type taken from the getter
  // and the cast from the wire numbers: 1 for markdown, 0 otherwise.
  out->set_description_kind(static_cast<Kind>(thing.description_kind == DescriptionKind::kMarkdown ? 1 : 0));
  out->set_deprecated(thing.deprecated);
  out->set_deprecation_message(thing.deprecation_message);
}

template <class PSchema>
void SchemaToProto(const Schema& s, PSchema* out) {
  out->set_version(s.version);
  auto* block = out->mutable_block();
  DescribedToProto(s.block, block);
  for (const Attribute& a : s.block.attributes) {
    auto* p = block->add_attributes();
    p->set_name(a.name);
    p->set_type(a.type.to_json());
    p->set_required(a.required);
    p->set_optional(a.optional);
    p->set_computed(a.computed);
    p->set_sensitive(a.sensitive);
    DescribedToProto(a, p);
  }
}

template <class PCaps>
void CapabilitiesToProto(const ServerCapabilities& c, PCaps* out) {
  out->set_plan_destroy(c.plan_destroy);
  out->set_get_provider_schema_optional(c.get_provider_schema_optional);
  out->set_move_resource_state(c.move_resource_state);
  out->set_generate_resource_config(c.generate_resource_config);
}

// A handler never lets an exception reach gRPC: it becomes an error
// diagnostic in an otherwise normal answer.
template <class Resp, class Body>
grpc::Status Guarded(Resp* resp, Body&& body) {
  // Declared outside the try because the exception, and the text e.what() points to, may be gone
  // once the catch block ends.
  std::string what;
  try {
    // The body runs to its end before Guarded returns, so the handlers can capture their arguments
    // by reference. Fields it set before throwing stay in the answer beside the error.
    body();
    return grpc::Status::OK;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "unknown exception";
  }
  tf::Diagnostics diags;
  diags.add_error(
      "Unexpected Provider Error",
      "The provider failed while handling the request. This is always an issue with the provider and "
      "should be reported to the provider developers.\n\n" +
          what);
  DiagnosticsToProto(diags, resp->mutable_diagnostics());
  // OK even after a failure: with an error status gRPC would give the client the status without
  // the message, and the diagnostic would be lost.
  return grpc::Status::OK;
}

// The RPCs, one template each.

template <class Resp>
grpc::Status GetMetadata(ProviderServer& server, Resp* resp) {
  return Guarded(resp, [&] {
    GetMetadataResult r = server.GetMetadata();
    CapabilitiesToProto(r.capabilities, resp->mutable_server_capabilities());
    for (const auto& name : r.resources) resp->add_resources()->set_type_name(name);
    for (const auto& name : r.data_sources) resp->add_data_sources()->set_type_name(name);
    DiagnosticsToProto(r.diagnostics, resp->mutable_diagnostics());
  });
}

template <class Resp>
grpc::Status GetProviderSchema(ProviderServer& server, Resp* resp) {
  return Guarded(resp, [&] {
    GetProviderSchemaResult r = server.GetProviderSchema();
    CapabilitiesToProto(r.capabilities, resp->mutable_server_capabilities());
    if (r.provider) SchemaToProto(*r.provider, resp->mutable_provider());
    if (r.provider_meta) SchemaToProto(*r.provider_meta, resp->mutable_provider_meta());
    // operator[] inserts the entry that SchemaToProto then fills in place, so a type with an empty
    // schema is still listed.
    for (const auto& [name, s] : r.resources) SchemaToProto(s, &(*resp->mutable_resource_schemas())[name]);
    for (const auto& [name, s] : r.data_sources)
      SchemaToProto(s, &(*resp->mutable_data_source_schemas())[name]);
    DiagnosticsToProto(r.diagnostics, resp->mutable_diagnostics());
  });
}

// Protocol 6 has no prepared configuration: the result's is dropped.
template <class Req, class Resp>
grpc::Status ValidateProviderConfig(ProviderServer& server, const Req& req, Resp* resp) {
  return Guarded(resp, [&] {
    ValidateProviderConfigResult r = server.ValidateProviderConfig(FromProto(req.has_config(), req.config()));
    // The requires test looks at the response type at compile time: the branch is kept for
    // protocol 5 and discarded for a response without mutable_prepared_config(), where it would
    // not compile.
    if constexpr (requires { resp->mutable_prepared_config(); }) {
      if (r.prepared_config) ToProto(r.prepared_config, resp->mutable_prepared_config());
    }
    DiagnosticsToProto(r.diagnostics, resp->mutable_diagnostics());
  });
}

template <class Req, class Resp>
grpc::Status ValidateResourceConfig(ProviderServer& server, const Req& req, Resp* resp) {
  return Guarded(resp, [&] {
    DiagnosticsToProto(
        server.ValidateResourceConfig(req.type_name(), FromProto(req.has_config(), req.config())),
        resp->mutable_diagnostics());
  });
}

template <class Req, class Resp>
grpc::Status ValidateDataSourceConfig(ProviderServer& server, const Req& req, Resp* resp) {
  return Guarded(resp, [&] {
    DiagnosticsToProto(
        server.ValidateDataSourceConfig(req.type_name(), FromProto(req.has_config(), req.config())),
        resp->mutable_diagnostics());
  });
}

template <class Req, class Resp>
grpc::Status ConfigureProvider(ProviderServer& server, const Req& req, Resp* resp) {
  return Guarded(resp, [&] {
    DiagnosticsToProto(
        server.ConfigureProvider(req.terraform_version(), FromProto(req.has_config(), req.config())),
        resp->mutable_diagnostics());
  });
}

template <class Req, class Resp>
grpc::Status UpgradeResourceState(ProviderServer& server, const Req& req, Resp* resp) {
  return Guarded(resp, [&] {
    UpgradeResourceStateCall call{req.type_name(), req.version(), std::nullopt};
    // An unsent raw state stays nullopt, distinct from one sent with empty JSON and no flatmap
    // entries. The flatmap is copied pair by pair because the protobuf map and the std::map in
    // RawState are different types.
    if (req.has_raw_state()) {
      RawState raw{req.raw_state().json(), {}};
      for (const auto& [k, v] : req.raw_state().flatmap()) raw.flatmap.emplace(k, v);
      call.raw_state = std::move(raw);
    }
    UpgradeResourceStateResult r = server.UpgradeResourceState(call);
    if (r.upgraded_state) ToProto(r.upgraded_state, resp->mutable_upgraded_state());
    DiagnosticsToProto(r.diagnostics, resp->mutable_diagnostics());
  });
}

template <class Req, class Resp>
grpc::Status ReadResource(ProviderServer& server, const Req& req, Resp* resp) {
  return Guarded(resp, [&] {
    ReadResourceCall call{req.type_name(), FromProto(req.has_current_state(), req.current_state()),
                          req.private_()};
    ReadResourceResult r = server.ReadResource(call);
    if (r.new_state) ToProto(r.new_state, resp->mutable_new_state());
    resp->set_private_(r.private_state);
    DiagnosticsToProto(r.diagnostics, resp->mutable_diagnostics());
  });
}

template <class Req, class Resp>
grpc::Status PlanResourceChange(ProviderServer& server, const Req& req, Resp* resp) {
  return Guarded(resp, [&] {
    // Filled by position: prior state, proposed state, configuration. The three share one type, so
    // a swap would compile without complaint.
    PlanResourceChangeCall call{req.type_name(), FromProto(req.has_prior_state(), req.prior_state()),
                                FromProto(req.has_proposed_new_state(), req.proposed_new_state()),
                                FromProto(req.has_config(), req.config()), req.prior_private()};
    PlanResourceChangeResult r = server.PlanResourceChange(call);
    if (r.planned_state) ToProto(r.planned_state, resp->mutable_planned_state());
    resp->set_legacy_type_system(r.legacy_type_system);
    for (const auto& path : r.requires_replace) {
      // PathToProto needs a message to write into, so the entry is added first and removed when no
      // step could be written. Given the path `name` and one that starts with a set element, one
      // entry remains. A path cut short further along is kept and names what encloses the element.
      auto* p = resp->add_requires_replace();
      if (!PathToProto(path, p)) resp->mutable_requires_replace()->RemoveLast();
    }
    resp->set_planned_private(r.planned_private);
    DiagnosticsToProto(r.diagnostics, resp->mutable_diagnostics());
  });
}

template <class Req, class Resp>
grpc::Status ApplyResourceChange(ProviderServer& server, const Req& req, Resp* resp) {
  return Guarded(resp, [&] {
    // Also by position, but with the planned state in second place, and the private bytes are
    // those of the plan, not of the prior state.
    ApplyResourceChangeCall call{req.type_name(), FromProto(req.has_prior_state(), req.prior_state()),
                                 FromProto(req.has_planned_state(), req.planned_state()),
                                 FromProto(req.has_config(), req.config()), req.planned_private()};
    ApplyResourceChangeResult r = server.ApplyResourceChange(call);
    if (r.new_state) ToProto(r.new_state, resp->mutable_new_state());
    resp->set_private_(r.private_state);
    resp->set_legacy_type_system(r.legacy_type_system);
    DiagnosticsToProto(r.diagnostics, resp->mutable_diagnostics());
  });
}

template <class Req, class Resp>
grpc::Status ImportResourceState(ProviderServer& server, const Req& req, Resp* resp) {
  return Guarded(resp, [&] {
    ImportResourceStateResult r = server.ImportResourceState(req.type_name(), req.id());
    for (const auto& imported : r.imported) {
      auto* p = resp->add_imported_resources();
      p->set_type_name(imported.type_name);
      // ImportedResource holds a plain DynamicValue, so it is wrapped to fit ToProto; the state
      // field is sent for each entry, even if its bytes are empty.
      ToProto(OptionalValue(imported.state), p->mutable_state());
      p->set_private_(imported.private_state);
    }
    DiagnosticsToProto(r.diagnostics, resp->mutable_diagnostics());
  });
}

template <class Req, class Resp>
grpc::Status ReadDataSource(ProviderServer& server, const Req& req, Resp* resp) {
  return Guarded(resp, [&] {
    ReadDataSourceResult r =
        server.ReadDataSource(req.type_name(), FromProto(req.has_config(), req.config()));
    if (r.state) ToProto(r.state, resp->mutable_state());
    DiagnosticsToProto(r.diagnostics, resp->mutable_diagnostics());
  });
}

template <class Req, class Resp>
grpc::Status MoveResourceState(ProviderServer& server, const Req& req, Resp* resp) {
  return Guarded(resp, [&] {
    MoveResourceStateResult r = server.MoveResourceState({req.source_type_name(), req.target_type_name()});
    if (r.target_state) ToProto(r.target_state, resp->mutable_target_state());
    DiagnosticsToProto(r.diagnostics, resp->mutable_diagnostics());
  });
}

// Stop's answer has no diagnostics: a failure becomes its error text.
template <class Resp>
grpc::Status StopProvider(ProviderServer& server, Resp* resp) {
  // Guarded cannot serve here, as it writes to mutable_diagnostics().
  try {
    resp->set_error(server.StopProvider());
  } catch (const std::exception& e) {
    resp->set_error(e.what());
  } catch (...) {
    resp->set_error("unknown exception");
  }
  return grpc::Status::OK;
}

// RPCs for kinds of objects the server layer does not carry (ephemeral and
// list resources, actions, state stores, identities): there is no such type
// to act on.
template <class Resp>
grpc::Status NoSuchType(Resp* resp, const std::string& what, const std::string& name) {
  // The server is not consulted; the answer is built from the two strings. With "action" as
  // `what`, the summary reads "Action Type Not Found".
  return Guarded(resp, [&] { DiagnosticsToProto(TypeNotFound(what, name), resp->mutable_diagnostics()); });
}

}  // namespace plugin::server::adapter
