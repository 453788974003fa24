#include "quillmoss/internal/resources/host_plan.h"

#include "freeipa/enrolled_host.h"
#include "quillmoss/internal/resources/host_model.h"
#include "freeipa/host_name.h"
#include "freeipa/member_names.h"

namespace quillmoss {

namespace {

constexpr const char* kModificationSummary = "Attribute modification considerations";
constexpr const char* kUserPasswordRemoved =
    "Removing “userpassword” attribute will not effectively delete the enrollment password from the host in "
    "FreeIPA. It will only be removed from Terraform state.";
constexpr const char* kRandomUnset =
    "Unsetting (removing or setting to false) “random” attribute will not effectively delete the enrollment "
    "password from the host in FreeIPA. It will only be removed from Terraform state.";

// The attribute by which the plan asks FreeIPA for a new one-time
// password; empty when it asks for none (turning them off sends nothing).
std::string_view NewPasswordAttribute(const HostModel& plan, const HostModel& state) {
  if (plan.UserPassword != state.UserPassword && GivesPassword(plan.UserPassword)) return "userpassword";
  if (plan.Random != state.Random && plan.Random.IsTrue()) return "random";
  return {};
}

// Whether the planned name replaces the host, as the plan modifier of
// "fqdn" decides: unless both are known and name one host.
bool NamesAnotherHost(const fw::String& held, const fw::String& planned) {
  if (!held.IsKnown() || !planned.IsKnown()) return true;
  return freeipa::HostNameKey(held.ValueString()) != freeipa::HostNameKey(planned.ValueString());
}

}  // namespace

bool GivesPassword(const fw::String& password) {
  return !password.IsNull() && !(password.IsKnown() && password.ValueString().empty());
}

void ValidateHostConfig(const fw::ValidateConfigRequest& req, fw::ValidateConfigResponse& resp) {
  HostModel config;
  resp.diagnostics.append(req.config.Get(&config));
  if (resp.diagnostics.has_error()) return;
  // A short name would send the show before the add to the host of that
  // short name, and a replacement would delete that host before FreeIPA
  // refused the add: it is refused before any request.
  if (config.Fqdn.IsKnown() && !config.Fqdn.IsNull()) {
    if (std::string refusal = freeipa::HostNameRefusalDetail(config.Fqdn.ValueString()); !refusal.empty()) {
      resp.diagnostics.add_attribute_error(tf::Path::Root("fqdn"), "Invalid Attribute Value", refusal);
    }
  }
  // An unknown password will be set too, so it counts.
  if (config.Random.IsTrue() && !config.UserPassword.IsNull()) {
    resp.diagnostics.add_error("Invalid configuration",
                               "“userpassword” must not be set when “random” is set to true.");
  }
  // FreeIPA would report an empty name as a host it cannot find, and every
  // apply would send it again. So it would a name with several final dots:
  // one goes before the name is sent, the rest would be taken as part of
  // it; the advice is the host-list memberships'.
  for (const fw::String& manager : config.ManagedByHosts.Elements()) {
    if (!manager.IsKnown()) continue;
    const std::string& name = manager.ValueString();
    if (name.empty()) {
      resp.diagnostics.add_attribute_error(tf::Path::Root("managedby_hosts"), "Invalid Attribute Value",
                                           "“managedby_hosts” must not hold an empty host name.");
      break;
    }
    if (name.ends_with("..")) {
      resp.diagnostics.add_attribute_error(tf::Path::Root("managedby_hosts"), "Invalid Attribute Value",
                                           freeipa::MemberNameRefusal("host", name));
    }
  }
}

void ModifyHostPlan(const fw::ModifyPlanRequest& req, fw::ModifyPlanResponse& resp) {
  if (req.plan.IsNull()) return;

  const bool has_prior = !req.state.IsNull();
  HostModel state, config, plan;
  tf::Diagnostics reads;
  if (has_prior) reads.append(req.state.Get(&state));
  reads.append(req.config.Get(&config));
  reads.append(req.plan.Get(&plan));
  resp.diagnostics.append(reads);
  if (reads.has_error()) return;

  if (plan.Random.IsUnknown()) {
    // Known only at apply: the password may come or go, and whether the
    // stored one is dropped cannot be told yet.
    plan.RandomPassword = fw::String::Unknown();
  } else if (!plan.Random.IsTrue()) {
    plan.RandomPassword = fw::String::Null();
    // FreeIPA keeps an enrolment password it was once given: say so when
    // the configuration stops naming it.
    if (has_prior && !GivesPassword(plan.UserPassword)) {
      if (plan.Random == state.Random) {
        if (plan.UserPassword != state.UserPassword) {
          resp.diagnostics.add_warning(kModificationSummary, kUserPasswordRemoved);
        }
      } else {
        resp.diagnostics.add_warning(kModificationSummary, kRandomUnset);
      }
    }
  } else if (has_prior && plan.Random == state.Random) {
    // Generated once, when "random" turned true; every later plan repeats it.
    plan.RandomPassword = state.RandomPassword;
  }

  if (config.ManagedByHosts.IsNull()) plan.ManagedByHosts = fw::Set::Known({plan.Fqdn});

  // A new one-time password for a host the last read found enrolled fails
  // an update in place (FreeIPA refuses it at apply, which then changes
  // nothing), while a replacement's add takes it. A `-replace` and the plan
  // `terraform destroy` makes first look like an update here: the plan warns.
  if (has_prior && req.private_state.GetKey(kEnrolledKey) && !NamesAnotherHost(state.Fqdn, plan.Fqdn)) {
    if (auto attribute = NewPasswordAttribute(plan, state); !attribute.empty()) {
      resp.diagnostics.add_attribute_warning(
          tf::Path::Root(std::string(attribute)), freeipa::kEnrolledHostSummary,
          freeipa::EnrolledHostDetail(plan.Fqdn.ValueString(), attribute, "“userpassword” and “random”"));
    }
  }

  if (resp.diagnostics.has_error()) return;
  resp.diagnostics.append(resp.plan.Set(plan));
}

}  // namespace quillmoss
