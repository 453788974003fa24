// freeipa_host_hostgroup_membership: hosts and host groups as members of one
// host group (hostgroup_add_member, hostgroup_remove_member, hostgroup_show).
// The single form ("host", "hostgroup") is replaced on every change; the
// list form ("hosts", "hostgroups", "identifier") adds and removes the
// difference in place.
#include <algorithm>
#include <array>

#include "brackenfold/freeipa/convert.h"
#include "brackenfold/freeipa/host_lists.h"
#include "brackenfold/freeipa/host_types.h"
#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/log_text.h"
#include "brackenfold/freeipa/membership_id.h"
#include "brackenfold/freeipa/provider_data.h"
#include "brackenfold/freeipa/refresh.h"
#include "plugin/framework/plan_modifiers.h"

namespace brackenfold {

namespace {

struct HostGroupMembershipModel {
  fw::String Id;
  fw::String Name;
  fw::String Host;
  fw::String HostGroup;
  fw::List Hosts;
  fw::List HostGroups;
  fw::String Identifier;

  static constexpr auto Fields() {
    using F = fw::Field<HostGroupMembershipModel>;
    using M = HostGroupMembershipModel;
    return std::array{F{"id", &M::Id},           F{"name", &M::Name},
                      F{"host", &M::Host},       F{"hostgroup", &M::HostGroup},
                      F{"hosts", &M::Hosts},     F{"hostgroups", &M::HostGroups},
                      F{"identifier", &M::Identifier}};
  }
};

bool Contains(const Texts& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The members of `kind` that a "failed" report lists.
Texts Refused(const freeipa::FailedOperations& failed, const std::string& kind) {
  Texts out;
  for (const auto& [attr, kinds] : failed) {
    auto it = kinds.find(kind);
    if (it == kinds.end()) continue;
    for (const auto& f : it->second) out.push_back(f.Name);
  }
  return out;
}

bool AnyFailed(const freeipa::FailedOperations& failed) {
  for (const auto& [attr, kinds] : failed) {
    for (const auto& [kind, list] : kinds) {
      if (!list.empty()) return true;
    }
  }
  return false;
}

// Go's "%v" of a list of texts: [a b].
std::string GoList(const Texts& texts) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? " " : "") + texts[i];
  return out + "]";
}

// One list attribute's change in an update: what is added and removed, and
// what the server holds after whatever part of it succeeded.
struct ListChange {
  const fw::List* plan;
  const fw::List* state;
  Texts add, remove;
  Texts added, removed;  // what the server accepted

  ListChange(const fw::List& p, const fw::List& s) : plan(&p), state(&s) {
    if (p == s) return;
    const Texts planned = p.ValueStrings(), prior = s.ValueStrings();
    for (const auto& t : planned) {
      if (!Contains(prior, t)) add.push_back(t);
    }
    for (const auto& t : prior) {
      if (!Contains(planned, t)) remove.push_back(t);
    }
  }

  // The planned list when everything went through; otherwise the planned
  // elements the server holds, then the prior ones it still holds.
  fw::List Result() const {
    if (added.size() == add.size() && removed.size() == remove.size()) return *plan;
    const Texts prior = state->ValueStrings();
    Texts out;
    for (const auto& t : plan->ValueStrings()) {
      if (Contains(prior, t) || Contains(added, t)) out.push_back(t);
    }
    for (const auto& t : prior) {
      if (!Contains(out, t) && !Contains(removed, t)) out.push_back(t);
    }
    if (out.empty() && plan->IsNull()) return fw::List::Null();
    return ListValue(out);
  }
};

class HostGroupMembership final : public fw::Resource, public fw::ResourceWithImportState {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_host_hostgroup_membership";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    using A = fw::Attribute;
    resp.schema.markdown_description = "FreeIPA Host Hostgroup Membership resource";
    resp.schema.attributes = {
        ResourceIdAttribute(),
        A::String("name").Required().MarkdownDescription("Hostgroup name").PlanModifiers({fw::RequiresReplace()}),
        A::String("host")
            .Optional()
            .DeprecationMessage("use hosts instead")
            .MarkdownDescription("**deprecated** Host to add. Will be replaced by hosts.")
            .PlanModifiers({fw::RequiresReplace()}),
        A::String("hostgroup")
            .Optional()
            .DeprecationMessage("use hostgroups instead")
            .MarkdownDescription("**deprecated** Hostgroup to add. Will be replaced by hostgroups.")
            .PlanModifiers({fw::RequiresReplace()}),
        A::StringList("hosts").Optional().MarkdownDescription("Hosts to add as hostgroup members"),
        A::StringList("hostgroups").Optional().MarkdownDescription("Hostgroups to add as hostgroup members"),
        A::String("identifier")
            .Optional()
            .MarkdownDescription(
                "Unique identifier to differentiate multiple hostgroup membership resources on the same "
                "hostgroup. Manadatory for using hosts/hostgroups configurations.")
            .PlanModifiers({fw::RequiresReplace()}),
    };
  }

  std::vector<fw::ConfigValidatorPtr> ConfigValidators(const fw::Context&) override {
    return {fw::Conflicting({"host", "hostgroup"}),
            fw::Conflicting({"host", "hosts"}),
            fw::Conflicting({"host", "hostgroups"}),
            fw::Conflicting({"hostgroup", "hosts"}),
            fw::Conflicting({"hostgroup", "hostgroups"}),
            fw::AtLeastOneOf({"host", "hostgroup", "hosts", "hostgroups"})};
  }

  void Configure(const fw::Context&, const fw::ConfigureRequest& req, fw::ConfigureResponse& resp) override {
    ConfigureClient(req, resp, &client);
  }

  void Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) override {
    HostGroupMembershipModel plan;
    resp.diagnostics.append(req.plan.Get(&plan));
    if (resp.diagnostics.has_error() || !HaveClient(client, resp.diagnostics)) return;

    ctx.log().Debug("[DEBUG] Create hostgroup membership " + plan.Id.ValueString());
    const std::string name = plan.Name.ValueString();
    freeipa::HostgroupAddMemberArgs args{.Cn = name};
    freeipa::HostgroupAddMemberOptionalArgs opt;
    if (plan.Host.IsKnown()) {
      opt.Host = Texts{plan.Host.ValueString()};
      ctx.log().Debug("[DEBUG] Create hostgroup membership host " + plan.Host.ValueString());
      plan.Id = fw::String::Known(ComposeMembershipID(name, "h", plan.Host.ValueString()));
    }
    if (plan.HostGroup.IsKnown()) {
      opt.Hostgroup = Texts{plan.HostGroup.ValueString()};
      ctx.log().Debug("[DEBUG] Create hostgroup membership hostgroup " + plan.HostGroup.ValueString());
      plan.Id = fw::String::Known(ComposeMembershipID(name, "hg", plan.HostGroup.ValueString()));
    }
    const bool list_form = !plan.Hosts.IsNull() || !plan.HostGroups.IsNull();
    if (list_form) {
      if (!plan.Hosts.IsNull()) opt.Host = plan.Hosts.ValueStrings();
      if (!plan.HostGroups.IsNull()) {
        opt.Hostgroup = plan.HostGroups.ValueStrings();
        if (Contains(*opt.Hostgroup, name)) {
          AddClientError(resp.diagnostics,
                         "Error creating freeipa hostgroup membership: " + name + " cannot be membership of itself");
          return;
        }
      }
      plan.Id = fw::String::Known(ComposeMembershipID(name, "m", plan.Identifier.ValueString()));
    }

    auto res = client->HostgroupAddMember(&args, &opt);
    ctx.log().Debug("[DEBUG] Error creating freeipa hostgroup membership: " +
                    (res.ok() ? LogText(*res) : std::string("<nil>")));
    if (!res.ok()) {
      AddClientError(resp.diagnostics, "Error creating freeipa hostgroup membership: " + res.status().ToString());
      return;
    }
    const std::string refused_detail = "Error creating freeipa hostgroup membership: " + res->Failed.Format();
    if (res->Completed == 0) {
      AddClientError(resp.diagnostics, refused_detail);
      return;
    }
    // Some members went in and some were refused: the state records those
    // that went in, so that a retry or a destroy takes them out again.
    if (list_form && AnyFailed(res->Failed)) {
      plan.Hosts = Without(plan.Hosts, Refused(res->Failed, "host"));
      plan.HostGroups = Without(plan.HostGroups, Refused(res->Failed, "hostgroup"));
      AddClientError(resp.diagnostics, refused_detail);
    }
    resp.diagnostics.append(resp.state.Set(plan));
  }

  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override {
    HostGroupMembershipModel state;
    resp.diagnostics.append(req.state.Get(&state));
    if (resp.diagnostics.has_error() || !HaveClient(client, resp.diagnostics)) return;

    MembershipID id;
    if (auto parsed = parseHostgroupMembershipID(state.Id.ValueString()); parsed.ok()) {
      id = *parsed;
    } else {
      resp.diagnostics.add_error("State Error", "Unable to parse resource " + state.Id.ValueString() + ": " +
                                                    parsed.status().ToString());
    }
    ctx.log().Debug("[DEBUG] Read hostgroup membership " + state.Id.ValueString() + " optArgs {All:true}");
    freeipa::HostgroupShowArgs args{.Cn = id.parent};
    freeipa::HostgroupShowOptionalArgs opt{.All = true};
    auto res = client->HostgroupShow(&args, &opt);
    if (!res.ok()) {
      if (IsNotFound4001(res.status())) {
        resp.state.RemoveResource();
        return;
      }
      AddClientError(resp.diagnostics,
                     "Error reading information on freeipa hostgroup " + id.parent + ": " + res.status().ToString());
      return;
    }
    const freeipa::Hostgroup& group = res->Result;

    // Right after an import only "id" is set: it names the parent and, for
    // the list form, the identifier; the members come from the server.
    const bool imported = state.Name.IsNull();
    if (imported) state.Name = fw::String::Known(id.parent);

    if (id.kind == "h" || id.kind == "hg") {
      const auto& members = id.kind == "h" ? group.MemberHost : group.MemberHostgroup;
      if (!members || !Contains(*members, id.member)) {
        resp.state.RemoveResource();
        return;
      }
      (id.kind == "h" ? state.Host : state.HostGroup) = fw::String::Known(id.member);
    } else if (id.kind == "m") {
      if (imported) {
        state.Identifier = id.member.empty() ? fw::String::Null() : fw::String::Known(id.member);
        Take(state.Hosts, group.MemberHost);
        Take(state.HostGroups, group.MemberHostgroup);
      } else {
        RefreshMembers(ctx, "hosts", state.Hosts, group.MemberHost);
        RefreshMembers(ctx, "hostgroups", state.HostGroups, group.MemberHostgroup);
      }
      if (!group.MemberHost && !group.MemberHostgroup) {
        resp.state.RemoveResource();
        return;
      }
    }
    resp.diagnostics.append(resp.state.Set(state));
  }

  void Update(const fw::Context& ctx, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override {
    HostGroupMembershipModel plan, state;
    resp.diagnostics.append(req.plan.Get(&plan));
    resp.diagnostics.append(req.state.Get(&state));
    if (resp.diagnostics.has_error() || !HaveClient(client, resp.diagnostics)) return;

    ListChange hosts(plan.Hosts, state.Hosts), hostgroups(plan.HostGroups, state.HostGroups);
    if (plan.Hosts != state.Hosts) ctx.log().Debug("[DEBUG] Update hostgroup membership hosts " + plan.Hosts.ToString());
    if (plan.HostGroups != state.HostGroups) {
      ctx.log().Debug("[DEBUG] Update hostgroup membership hostgroups " + plan.HostGroups.ToString());
    }
    // Whatever happens, the state written is what the server was left with.
    auto finish = [&] {
      plan.Hosts = hosts.Result();
      plan.HostGroups = hostgroups.Result();
      resp.diagnostics.append(resp.state.Set(plan));
    };

    const std::string name = plan.Name.ValueString();
    if (!hosts.add.empty() || !hostgroups.add.empty()) {
      freeipa::HostgroupAddMemberArgs args{.Cn = name};
      freeipa::HostgroupAddMemberOptionalArgs opt;
      if (!hosts.add.empty()) opt.Host = hosts.add;
      if (!hostgroups.add.empty()) opt.Hostgroup = hostgroups.add;
      auto res = client->HostgroupAddMember(&args, &opt);
      ctx.log().Debug("[DEBUG] Error creating freeipa hostgroup membership: " +
                      (res.ok() ? LogText(*res) : std::string("<nil>")));
      if (!res.ok()) {
        AddClientError(resp.diagnostics, "Error creating freeipa hostgroup membership: " + res.status().ToString());
        return;
      }
      // A refused member is an error even when others went in; the state
      // then records what did.
      hosts.added = Without(hosts.add, Refused(res->Failed, "host"));
      hostgroups.added = Without(hostgroups.add, Refused(res->Failed, "hostgroup"));
      if (res->Completed == 0 || AnyFailed(res->Failed)) {
        AddClientError(resp.diagnostics, "Error creating freeipa hostgroup membership: " + res->Failed.Format());
        finish();
        return;
      }
    }
    if (!hosts.remove.empty() || !hostgroups.remove.empty()) {
      freeipa::HostgroupRemoveMemberArgs args{.Cn = name};
      freeipa::HostgroupRemoveMemberOptionalArgs opt;
      if (!hosts.remove.empty()) opt.Host = hosts.remove;
      if (!hostgroups.remove.empty()) opt.Hostgroup = hostgroups.remove;
      auto res = client->HostgroupRemoveMember(&args, &opt);
      ctx.log().Debug("[DEBUG] Error removing freeipa hostgroup membership: " +
                      (res.ok() ? LogText(*res) : std::string("<nil>")));
      if (!res.ok()) {
        AddClientError(resp.diagnostics, "Error removing freeipa hostgroup membership: " + res.status().ToString());
        finish();
        return;
      }
      hosts.removed = Without(hosts.remove, Refused(res->Failed, "host"));
      hostgroups.removed = Without(hostgroups.remove, Refused(res->Failed, "hostgroup"));
      if (res->Completed == 0 || AnyFailed(res->Failed)) {
        AddClientError(resp.diagnostics, "Error removing freeipa hostgroup membership: " + res->Failed.Format());
        finish();
        return;
      }
    }
    finish();
  }

  void Delete(const fw::Context& ctx, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override {
    HostGroupMembershipModel state;
    resp.diagnostics.append(req.state.Get(&state));
    if (resp.diagnostics.has_error() || !HaveClient(client, resp.diagnostics)) return;

    auto parsed = parseHostgroupMembershipID(state.Id.ValueString());
    if (!parsed.ok()) {
      AddClientError(resp.diagnostics, "Error parsing ID of freeipa_host_hostgroup_membership " +
                                           state.Id.ValueString() + ": " + parsed.status().ToString());
      return;
    }
    const MembershipID& id = *parsed;
    freeipa::HostgroupRemoveMemberArgs args{.Cn = id.parent};
    freeipa::HostgroupRemoveMemberOptionalArgs opt;
    if (id.kind == "h") {
      opt.Host = Texts{id.member};
    } else if (id.kind == "hg") {
      opt.Hostgroup = Texts{id.member};
    } else if (id.kind == "m") {
      ctx.log().Debug("[DEBUG] Delete freeipa hostgroup member hosts " + state.Hosts.ToString() + " ");
      ctx.log().Debug("[DEBUG] Delete freeipa hostgroup member hostgroups " + state.HostGroups.ToString() + " ");
      if (!state.Hosts.IsNull()) opt.Host = state.Hosts.ValueStrings();
      if (!state.HostGroups.IsNull()) opt.Hostgroup = state.HostGroups.ValueStrings();
    }
    auto res = client->HostgroupRemoveMember(&args, &opt);
    DeleteSucceeded(res.status(),
                    "Error remove hostgroup membership " + state.Id.ValueString() + ": " + res.status().ToString(),
                    resp.diagnostics);
  }

  void ImportState(const fw::Context&, const fw::ImportStateRequest& req, fw::ImportStateResponse& resp) override {
    fw::ImportStatePassthroughID(tf::Path::Root("id"), req, resp);
  }

 private:
  static Texts Without(const Texts& texts, const Texts& drop) {
    Texts out;
    for (const auto& t : texts) {
      if (!Contains(drop, t)) out.push_back(t);
    }
    return out;
  }
  static fw::List Without(const fw::List& list, const Texts& drop) {
    if (list.IsNull() || drop.empty()) return list;
    return ListValue(Without(list.ValueStrings(), drop));
  }

  // The state's members that the group still holds, in state order; the
  // members the group holds beyond them belong to someone else.
  static void RefreshMembers(const fw::Context& ctx, const std::string& what, fw::List& attr,
                             const std::optional<Texts>& server) {
    if (attr.IsNull() || !server) return;
    ctx.log().Debug("[DEBUG] Read freeipa hostgroup member " + what + " " + GoList(*server));
    for (const auto& element : attr.Elements()) {
      if (!element.IsKnown()) {
        ctx.log().Debug("[DEBUG] Read freeipa hostgroup member " + what + " failed with error " +
                        element.ToString());
      } else if (Contains(*server, element.ValueString())) {
        ctx.log().Debug("[DEBUG] Read freeipa hostgroup member " + what + " " + element.ValueString() +
                        " is present in results");
      }
    }
    attr = KeepPresent(attr, *server);
  }

  ClientPtr client;
};

}  // namespace

std::unique_ptr<fw::Resource> NewHostGroupMembershipResource() { return std::make_unique<HostGroupMembership>(); }

}  // namespace brackenfold
