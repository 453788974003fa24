// What every resource and data source that talks to the server shares: the
// client handed over at configure, a pass-through import of "id", reading a
// model while checking that a client is there, and small texts.
#pragma once

#include <string>

#include "brackenfold/freeipa/log_text.h"
#include "brackenfold/freeipa/provider_data.h"
#include "freeipa/server_answered.h"
#include "freeipa/status.h"
#include "plugin/framework/data.h"
#include "plugin/framework/data_source.h"
#include "plugin/framework/resource.h"

namespace brackenfold {

class ClientResource : public fw::Resource, public fw::ResourceWithImportState {
 public:
  void Configure(const fw::Context&, const fw::ConfigureRequest& req, fw::ConfigureResponse& resp) override {
    ConfigureClient(req, resp, &handed_);
  }
  void ImportState(const fw::Context&, const fw::ImportStateRequest& req, fw::ImportStateResponse& resp) override {
    fw::ImportStatePassthroughID(tf::Path::Root("id"), req, resp);
  }

 protected:
  // The model from a plan or state; false when it does not read or no
  // client was handed over, the reason in `diags`.
  template <class M>
  bool Load(const fw::Data& data, M* model, tf::Diagnostics& diags) const {
    diags.append(data.Get(model));
    return !diags.has_error() && HaveClient(handed_, diags);
  }
  template <class M, class Table>
  bool Load(const fw::Data& data, const Table& fields, M* model, tf::Diagnostics& diags) const {
    diags.append(data.Get(fields, model));
    return !diags.has_error() && HaveClient(handed_, diags);
  }

  const freeipa::Client& client() const { return *handed_.client; }
  // For operations without a model to load, such as an import that asks
  // the server: false, with an error, while no client has been handed over.
  bool ClientReady(tf::Diagnostics& diags) const { return HaveClient(handed_, diags); }
  // The values this process's resources claimed (freeipa/value_claims.h);
  // none when a bare client was handed over.
  const std::shared_ptr<freeipa::MemberClaims>& claims() const { return handed_.claims; }

 private:
  ResourceData handed_;
};

// The same for data sources: Configure, and reading the configuration
// while checking that a client is there.
class ClientDataSource : public fw::DataSource {
 public:
  void Configure(const fw::Context&, const fw::ConfigureRequest& req, fw::ConfigureResponse& resp) override {
    ConfigureClient(req, resp, &handed_);
  }

 protected:
  template <class M, class Table>
  bool Load(const fw::Data& config, const Table& fields, M* model, tf::Diagnostics& diags) const {
    diags.append(config.Get(fields, model));
    return !diags.has_error() && HaveClient(handed_, diags);
  }

  const freeipa::Client& client() const { return *handed_.client; }

 private:
  ResourceData handed_;  // its claims unused
};

// A create whose add FreeIPA may have run with no answer read (the
// connection broke after the request went out, a request cancelled after it
// was sent): the planned object, under the id the add makes, goes back with
// the error. Terraform keeps it tainted, so the next apply destroys what the
// add may have made (a read that finds nothing drops it first) before
// creating it again, with the private state the create set. Values the plan
// left unknown are stored as null. Sound because every add sends only what
// a show just found absent: an object (freeipa::AddIfAbsent), or the values
// their parent lacks.
template <class M>
void KeepIfMayHaveRun(const freeipa::Status& failure, const M& planned, fw::CreateResponse& resp) {
  if (freeipa::MayHaveRun(failure)) resp.diagnostics.append(resp.state.Set(planned));
}

// A command's result for log lines: "<nil>" when the command failed.
template <class R>
std::string ResultText(const freeipa::Result<R>& res) {
  return res.ok() ? LogText(*res) : std::string("<nil>");
}

// The name an object was created under; after an import only "id" holds it.
inline std::string NameOrId(const fw::String& name, const fw::String& id) {
  return name.IsNull() ? id.ValueString() : name.ValueString();
}

}  // namespace brackenfold
