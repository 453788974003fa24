// freeipa_user_group_membership: users, groups and external members of one
// user group, in the deprecated single form (user, group, external_member)
// or the list form (users, groups, external_members with an identifier).
#include <array>
#include <optional>
#include <strings.h>

#include "brackenfold/freeipa/convert.h"
#include "brackenfold/freeipa/id_attribute.h"
#include "brackenfold/freeipa/identity_types.h"
#include "brackenfold/freeipa/ipa_errors.h"
#include "brackenfold/freeipa/log_text.h"
#include "brackenfold/freeipa/membership_id.h"
#include "brackenfold/freeipa/provider_data.h"
#include "brackenfold/freeipa/refresh.h"
#include "plugin/framework/plan_modifiers.h"

namespace brackenfold {

namespace {

struct userGroupMembershipModel {
  fw::String Id;
  fw::String Name;
  fw::String User;
  fw::String Group;
  fw::String ExternalMember;
  fw::List Users;
  fw::List Groups;
  fw::List ExternalMembers;
  fw::String Identifier;

  static constexpr auto Fields() {
    using F = fw::Field<userGroupMembershipModel>;
    using M = userGroupMembershipModel;
    return std::array{F{"id", &M::Id},
                      F{"name", &M::Name},
                      F{"user", &M::User},
                      F{"group", &M::Group},
                      F{"external_member", &M::ExternalMember},
                      F{"users", &M::Users},
                      F{"groups", &M::Groups},
                      F{"external_members", &M::ExternalMembers},
                      F{"identifier", &M::Identifier}};
  }
};

// One member kind of the list form: the attribute, the member commands'
// key and the group's list of that kind.
struct ListKind {
  fw::List userGroupMembershipModel::*attr;
  std::optional<Texts> freeipa::GroupAddMemberOptionalArgs::*add;
  std::optional<Texts> freeipa::GroupRemoveMemberOptionalArgs::*remove;
  std::optional<Texts> freeipa::Group::*server;
  const char* word;  // in log lines
};

constexpr std::array<ListKind, 3> kListKinds{{
    {&userGroupMembershipModel::Users, &freeipa::GroupAddMemberOptionalArgs::User,
     &freeipa::GroupRemoveMemberOptionalArgs::User, &freeipa::Group::MemberUser, "member users"},
    {&userGroupMembershipModel::Groups, &freeipa::GroupAddMemberOptionalArgs::Group,
     &freeipa::GroupRemoveMemberOptionalArgs::Group, &freeipa::Group::MemberGroup, "member groups"},
    {&userGroupMembershipModel::ExternalMembers, &freeipa::GroupAddMemberOptionalArgs::Ipaexternalmember,
     &freeipa::GroupRemoveMemberOptionalArgs::Ipaexternalmember, &freeipa::Group::Ipaexternalmember,
     "external member"},
}};

bool Contains(const std::optional<Texts>& list, const std::string& text) {
  return list && std::find(list->begin(), list->end(), text) != list->end();
}

bool Contains(const Texts& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// The server keeps names in its own letter case.
bool ContainsIgnoringCase(const std::optional<Texts>& list, const std::string& text) {
  if (!list) return false;
  for (const auto& s : *list) {
    if (strcasecmp(s.c_str(), text.c_str()) == 0) return true;
  }
  return false;
}

bool AnyFailed(const freeipa::FailedOperations& failed) {
  for (const auto& [attr, kinds] : failed) {
    for (const auto& [kind, list] : kinds) {
      if (!list.empty()) return true;
    }
  }
  return false;
}

Texts Without(const Texts& from, const Texts& drop) {
  Texts out;
  for (const auto& s : from) {
    if (!Contains(drop, s)) out.push_back(s);
  }
  return out;
}

// The refresh of one list of the list form: only members the state lists
// and the server still holds stay; members added elsewhere never enter.
void RefreshMembers(const fw::Context& ctx, fw::List& attr, const std::optional<Texts>& server,
                    const std::string& word, tf::Diagnostics& diags) {
  if (attr.IsNull() || !server) return;
  std::string shown = "[";
  for (size_t i = 0; i < server->size(); ++i) shown += (i ? " " : "") + (*server)[i];
  ctx.log().Debug("[DEBUG] Read freeipa group " + word + " " + shown + "]");
  Texts kept;
  for (const auto& element : attr.Elements()) {
    if (!element.IsKnown()) {
      ctx.log().Debug("[DEBUG] Read freeipa group " + word + " failed with error " + element.ToString());
    }
    const std::string& text = element.ValueString();
    if (Contains(server, text)) {
      ctx.log().Debug("[DEBUG] Read freeipa group " + word + " " + text + " is present in results");
      kept.push_back(text);
    }
  }
  attr = ListValue(kept);
}

const char* const kFormatHint =
    "external member is not using the correct format. Use the lowercase upn format (ie: "
    "'domain users@ad.example.test'): ";

class userGroupMembership final : public fw::Resource, public fw::ResourceWithImportState {
 public:
  void Metadata(const fw::Context&, const fw::MetadataRequest& req, fw::MetadataResponse& resp) override {
    resp.type_name = req.provider_type_name + "_user_group_membership";
  }

  void Schema(const fw::Context&, fw::SchemaResponse& resp) override {
    resp.schema.markdown_description = "FreeIPA User Group Membership resource";
    resp.schema.attributes = {
        ResourceIdAttribute(),
        fw::Attribute::String("name").Required().MarkdownDescription("Group name").PlanModifiers(
            {fw::RequiresReplace()}),
        fw::Attribute::String("user")
            .Optional()
            .DeprecationMessage("use users instead")
            .MarkdownDescription("**deprecated** User to add. Will be replaced by users.")
            .PlanModifiers({fw::RequiresReplace()}),
        fw::Attribute::String("group")
            .Optional()
            .DeprecationMessage("use groups instead")
            .MarkdownDescription("**deprecated** User group to add. Will be replaced by groups.")
            .PlanModifiers({fw::RequiresReplace()}),
        fw::Attribute::String("external_member")
            .Optional()
            .DeprecationMessage("use external_members instead")
            .MarkdownDescription("**deprecated** External member to add. name must refer to an external group. "
                                 "(Requires a valid AD Trust configuration).. Will be replaced by external_members.")
            .PlanModifiers({fw::RequiresReplace()}),
        fw::Attribute::StringList("users").Optional().MarkdownDescription("Users to add as group members"),
        fw::Attribute::StringList("groups").Optional().MarkdownDescription("User groups to add as group members"),
        fw::Attribute::StringList("external_members")
            .Optional()
            .MarkdownDescription("External members to add as group members. name must refer to an external "
                                 "group. (Requires a valid AD Trust configuration)."),
        fw::Attribute::String("identifier")
            .Optional()
            .MarkdownDescription("Unique identifier to differentiate multiple user group membership resources on "
                                 "the same group. Manadatory for using users/groups/external_members "
                                 "configurations.")
            .PlanModifiers({fw::RequiresReplace()}),
    };
  }

  std::vector<fw::ConfigValidatorPtr> ConfigValidators(const fw::Context&) override {
    return {fw::Conflicting({"user", "group"}),
            fw::Conflicting({"user", "external_member"}),
            fw::Conflicting({"group", "external_member"}),
            fw::Conflicting({"user", "users"}),
            fw::Conflicting({"user", "groups"}),
            fw::Conflicting({"user", "external_members"}),
            fw::Conflicting({"group", "users"}),
            fw::Conflicting({"group", "groups"}),
            fw::Conflicting({"group", "external_members"}),
            fw::Conflicting({"external_member", "users"}),
            fw::Conflicting({"external_member", "groups"}),
            fw::Conflicting({"external_member", "external_members"}),
            fw::AtLeastOneOf({"user", "group", "external_member", "users", "groups", "external_members"})};
  }

  void Configure(const fw::Context&, const fw::ConfigureRequest& req, fw::ConfigureResponse& resp) override {
    ConfigureClient(req, resp, &client);
  }

  void Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) override;
  void Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) override;
  void Update(const fw::Context& ctx, const fw::UpdateRequest& req, fw::UpdateResponse& resp) override;
  void Delete(const fw::Context& ctx, const fw::DeleteRequest& req, fw::DeleteResponse& resp) override;

  void ImportState(const fw::Context&, const fw::ImportStateRequest& req, fw::ImportStateResponse& resp) override {
    fw::ImportStatePassthroughID(tf::Path::Root("id"), req, resp);
  }

 private:
  std::optional<freeipa::Group> Show(const std::string& name, const std::string& error_context,
                                     tf::Diagnostics& diags) const;
  // Takes each external member the group does not hold under its exact
  // text off again, with an error; returns those taken off.
  Texts CheckExternalMembers(const fw::Context& ctx, const std::string& name, const freeipa::Group& group,
                             const Texts& members, tf::Diagnostics& diags) const;
  // The list attributes cut down to what the group really holds, for the
  // state of a change that stopped part-way.
  static void KeepPresent(userGroupMembershipModel& m, const userGroupMembershipModel& prior,
                          const freeipa::Group& group);

  ClientPtr client;
};

std::optional<freeipa::Group> userGroupMembership::Show(const std::string& name, const std::string& error_context,
                                                         tf::Diagnostics& diags) const {
  freeipa::GroupShowArgs args{.Cn = name};
  freeipa::GroupShowOptionalArgs opt{.All = true};
  auto res = client->GroupShow(&args, &opt);
  if (!res.ok()) {
    AddClientError(diags, error_context + res.status().ToString());
    return std::nullopt;
  }
  return std::move(res->Result);
}

Texts userGroupMembership::CheckExternalMembers(const fw::Context& ctx, const std::string& name,
                                                const freeipa::Group& group, const Texts& members,
                                                tf::Diagnostics& diags) const {
  Texts refused;
  ctx.log().Debug("[DEBUG] group show return is " + LogText(group));
  for (const auto& member : members) {
    if (Contains(group.Ipaexternalmember, member)) {
      ctx.log().Debug("[DEBUG] group show " + member + " is " + LogText(group));
      continue;
    }
    freeipa::GroupRemoveMemberArgs args{.Cn = name};
    freeipa::GroupRemoveMemberOptionalArgs opt{.Ipaexternalmember = Texts{member}};
    auto res = client->GroupRemoveMember(&args, &opt);
    if (!res.ok()) {
      AddClientError(diags, "Error deleting invalid freeipa user group membership: " + res.status().ToString());
    }
    AddClientError(diags, kFormatHint + member);
    refused.push_back(member);
  }
  return refused;
}

void userGroupMembership::KeepPresent(userGroupMembershipModel& m, const userGroupMembershipModel& prior,
                                      const freeipa::Group& group) {
  for (const auto& kind : kListKinds) {
    Texts candidates = (m.*kind.attr).ValueStrings();
    for (const auto& s : (prior.*kind.attr).ValueStrings()) {
      if (!Contains(candidates, s)) candidates.push_back(s);
    }
    Texts kept;
    for (const auto& s : candidates) {
      if (ContainsIgnoringCase(group.*kind.server, s)) kept.push_back(s);
    }
    if (kept.empty() && (m.*kind.attr).IsNull() && (prior.*kind.attr).IsNull()) continue;
    m.*kind.attr = ListValue(kept);
  }
}

void userGroupMembership::Create(const fw::Context& ctx, const fw::CreateRequest& req, fw::CreateResponse& resp) {
  userGroupMembershipModel plan;
  resp.diagnostics.append(req.plan.Get(&plan));
  if (resp.diagnostics.has_error() || !HaveClient(client, resp.diagnostics)) return;
  ctx.log().Debug("[DEBUG] Create user group membership " + plan.Id.ValueString());

  const std::string name = plan.Name.ValueString();
  freeipa::GroupAddMemberArgs args{.Cn = name};
  freeipa::GroupAddMemberOptionalArgs opt;
  if (!plan.User.IsNull()) {
    opt.User = Texts{plan.User.ValueString()};
    ctx.log().Debug("[DEBUG] Create user group membership user " + plan.User.ValueString());
    plan.Id = fw::String::Known(ComposeMembershipID(name, "u", plan.User.ValueString()));
  }
  if (!plan.Group.IsNull()) {
    opt.Group = Texts{plan.Group.ValueString()};
    ctx.log().Debug("[DEBUG] Create user group membership group " + plan.Group.ValueString());
    plan.Id = fw::String::Known(ComposeMembershipID(name, "g", plan.Group.ValueString()));
  }
  if (!plan.ExternalMember.IsNull()) {
    opt.Ipaexternalmember = Texts{plan.ExternalMember.ValueString()};
    plan.Id = fw::String::Known(ComposeMembershipID(name, "e", plan.ExternalMember.ValueString()));
  }
  const bool list_form = !plan.Users.IsNull() || !plan.Groups.IsNull() || !plan.ExternalMembers.IsNull();
  if (list_form) {
    if (!plan.Users.IsNull()) opt.User = plan.Users.ValueStrings();
    if (!plan.Groups.IsNull()) {
      opt.Group = plan.Groups.ValueStrings();
      if (Contains(*opt.Group, name)) {
        AddClientError(resp.diagnostics,
                       "Error creating freeipa user group membership: " + name + " cannot be membership of itself");
        return;
      }
    }
    if (!plan.ExternalMembers.IsNull()) opt.Ipaexternalmember = plan.ExternalMembers.ValueStrings();
    plan.Id = fw::String::Known(ComposeMembershipID(name, "m", plan.Identifier.ValueString()));
  }

  auto res = client->GroupAddMember(&args, &opt);
  ctx.log().Debug("[DEBUG] Error creating freeipa user group membership: " +
                  (res.ok() ? LogText(*res) : std::string("<nil>")));
  if (!res.ok()) {
    AddClientError(resp.diagnostics, "Error creating freeipa user group membership: " + res.status().ToString());
    return;
  }
  if (res->Completed == 0) {
    AddClientError(resp.diagnostics, "Error creating freeipa user group membership: " + res->Failed.Format());
    return;
  }
  // Some members refused: the others were added, so the state records them
  // (Terraform taints it) for a retry or destroy to clean up.
  bool partial = AnyFailed(res->Failed);
  if (partial) {
    AddClientError(resp.diagnostics, "Error creating freeipa user group membership: " + res->Failed.Format());
  }

  Texts externals;
  if (!plan.ExternalMember.IsNull()) externals.push_back(plan.ExternalMember.ValueString());
  if (!plan.ExternalMembers.IsNull()) externals = plan.ExternalMembers.ValueStrings();
  std::optional<freeipa::Group> group;
  if (!externals.empty() || partial) {
    group = Show(name, "Error looking up freeipa user group membership: ", resp.diagnostics);
    if (!group) {
      // What the server holds is unknown: keep what was asked for, so that
      // a destroy takes it off again.
      if (list_form) resp.diagnostics.append(resp.state.Set(plan));
      return;
    }
  }
  if (!externals.empty()) {
    Texts refused = CheckExternalMembers(ctx, name, *group, externals, resp.diagnostics);
    if (!refused.empty()) {
      partial = true;
      // Taken off again: whatever letter case the server stored them in.
      if (group->Ipaexternalmember) {
        Texts left;
        for (const auto& s : *group->Ipaexternalmember) {
          if (!ContainsIgnoringCase(refused, s)) left.push_back(s);
        }
        group->Ipaexternalmember = std::move(left);
      }
    }
  }
  if (!partial) {
    resp.diagnostics.append(resp.state.Set(plan));
    return;
  }
  if (!list_form) return;  // the one member is not there
  KeepPresent(plan, userGroupMembershipModel{}, *group);
  bool any = false;
  for (const auto& kind : kListKinds) any = any || !(plan.*kind.attr).Elements().empty();
  if (any) resp.diagnostics.append(resp.state.Set(plan));
}

void userGroupMembership::Read(const fw::Context& ctx, const fw::ReadRequest& req, fw::ReadResponse& resp) {
  userGroupMembershipModel state;
  resp.diagnostics.append(req.state.Get(&state));
  if (resp.diagnostics.has_error() || !HaveClient(client, resp.diagnostics)) return;

  const std::string& id = state.Id.ValueString();
  MembershipID parts;
  if (auto parsed = parseUserMembershipID(id); parsed.ok()) {
    parts = *parsed;
  } else {
    resp.diagnostics.add_error("State Error",
                               "Unable to parse resource " + id + ": " + parsed.status().ToString());
  }
  ctx.log().Debug("[DEBUG] Read user group membership " + id + " optArgs {All:true}");
  freeipa::GroupShowArgs args{.Cn = parts.parent};
  freeipa::GroupShowOptionalArgs opt{.All = true};
  auto res = client->GroupShow(&args, &opt);
  if (!res.ok()) {
    if (IsNotFound4001(res.status())) {
      ctx.log().Debug("[DEBUG] User group not found");
      resp.state.RemoveResource();
    } else {
      AddClientError(resp.diagnostics, "Error reading information on freeipa user group " + parts.parent + ": " +
                                           res.status().ToString());
    }
    return;
  }
  const freeipa::Group& group = res->Result;

  // Right after an import only "id" is set: the parts that force
  // replacement come from it, the members from the server.
  const bool imported = state.Name.IsNull();
  if (imported) state.Name = fw::String::Known(parts.parent);

  auto single = [&](fw::String& attr, const std::optional<Texts>& server) {
    if (!Contains(server, parts.member)) {
      resp.state.RemoveResource();
      return false;
    }
    attr = fw::String::Known(parts.member);
    return true;
  };
  if (parts.kind == "u") {
    if (!single(state.User, group.MemberUser)) return;
  } else if (parts.kind == "g") {
    if (!single(state.Group, group.MemberGroup)) return;
  } else if (parts.kind == "e") {
    if (!single(state.ExternalMember, group.Ipaexternalmember)) return;
  } else if (parts.kind == "m") {
    if (imported) {
      state.Identifier = parts.member.empty() ? fw::String::Null() : fw::String::Known(parts.member);
      for (const auto& kind : kListKinds) Take(state.*kind.attr, group.*kind.server);
    } else {
      for (const auto& kind : kListKinds) RefreshMembers(ctx, state.*kind.attr, group.*kind.server, kind.word,
                                                         resp.diagnostics);
    }
    if (!group.MemberUser && !group.MemberGroup && !group.Ipaexternalmember) {
      resp.state.RemoveResource();
      return;
    }
  }
  if (resp.diagnostics.has_error()) return;
  resp.diagnostics.append(resp.state.Set(state));
}

void userGroupMembership::Update(const fw::Context& ctx, const fw::UpdateRequest& req, fw::UpdateResponse& resp) {
  userGroupMembershipModel plan, state;
  resp.diagnostics.append(req.plan.Get(&plan));
  resp.diagnostics.append(req.state.Get(&state));
  if (resp.diagnostics.has_error() || !HaveClient(client, resp.diagnostics)) return;

  const std::string name = plan.Name.ValueString();
  freeipa::GroupAddMemberArgs add_args{.Cn = name};
  freeipa::GroupAddMemberOptionalArgs add;
  freeipa::GroupRemoveMemberArgs remove_args{.Cn = name};
  freeipa::GroupRemoveMemberOptionalArgs remove;
  bool add_due = false, remove_due = false;
  for (const auto& kind : kListKinds) {
    const fw::List& planned = plan.*kind.attr;
    const fw::List& prior = state.*kind.attr;
    if (planned == prior) continue;
    ctx.log().Debug("[DEBUG] Update freeipa group " + std::string(kind.word) + " " + planned.ToString());
    Texts adding = Without(planned.ValueStrings(), prior.ValueStrings());
    Texts removing = Without(prior.ValueStrings(), planned.ValueStrings());
    if (!adding.empty()) {
      add.*kind.add = std::move(adding);
      add_due = true;
    }
    if (!removing.empty()) {
      remove.*kind.remove = std::move(removing);
      remove_due = true;
    }
  }

  // A step that fails after an earlier one changed the server records what
  // the group then holds, not the prior state.
  auto stop_part_way = [&] {
    if (auto group = Show(name, "Error looking up freeipa user group membership: ", resp.diagnostics)) {
      userGroupMembershipModel actual = plan;
      KeepPresent(actual, state, *group);
      resp.diagnostics.append(resp.state.Set(actual));
    }
  };

  bool changed = false;
  Texts refused_externals;
  if (add_due) {
    auto res = client->GroupAddMember(&add_args, &add);
    ctx.log().Debug("[DEBUG] Error creating freeipa user group membership: " +
                    (res.ok() ? LogText(*res) : std::string("<nil>")));
    if (!res.ok()) {
      AddClientError(resp.diagnostics, "Error creating freeipa user group membership: " + res.status().ToString());
      return;
    }
    if (res->Completed == 0 || AnyFailed(res->Failed)) {
      AddClientError(resp.diagnostics, "Error creating freeipa user group membership: " + res->Failed.Format());
      if (res->Completed > 0) stop_part_way();
      return;
    }
    changed = true;
    if (add.Ipaexternalmember) {
      auto group = Show(name, "Error looking up freeipa user group membership: ", resp.diagnostics);
      if (!group) return;
      refused_externals = CheckExternalMembers(ctx, name, *group, *add.Ipaexternalmember, resp.diagnostics);
    }
  }
  if (remove_due) {
    auto res = client->GroupRemoveMember(&remove_args, &remove);
    ctx.log().Debug("[DEBUG] Error removing freeipa user group membership: " +
                    (res.ok() ? LogText(*res) : std::string("<nil>")));
    if (!res.ok()) {
      AddClientError(resp.diagnostics, "Error removing freeipa user group membership: " + res.status().ToString());
      if (changed) stop_part_way();
      return;
    }
    if (res->Completed == 0 || AnyFailed(res->Failed)) {
      AddClientError(resp.diagnostics, "Error removing freeipa user group membership: " + res->Failed.Format());
      if (changed || res->Completed > 0) stop_part_way();
      return;
    }
  }
  if (!refused_externals.empty()) {
    plan.ExternalMembers = ListValue(Without(plan.ExternalMembers.ValueStrings(), refused_externals));
  }
  resp.diagnostics.append(resp.state.Set(plan));
}

void userGroupMembership::Delete(const fw::Context&, const fw::DeleteRequest& req, fw::DeleteResponse& resp) {
  userGroupMembershipModel state;
  resp.diagnostics.append(req.state.Get(&state));
  if (resp.diagnostics.has_error() || !HaveClient(client, resp.diagnostics)) return;

  const std::string& id = state.Id.ValueString();
  auto parsed = parseUserMembershipID(id);
  if (!parsed.ok()) {
    AddClientError(resp.diagnostics, "Error parsing ID of freeipa_user_group_membership " + id + ": " +
                                         parsed.status().ToString());
    return;
  }
  freeipa::GroupRemoveMemberArgs args{.Cn = parsed->parent};
  freeipa::GroupRemoveMemberOptionalArgs opt;
  const std::string& member = parsed->member;
  if (parsed->kind == "u") opt.User = Texts{member};
  if (parsed->kind == "g") opt.Group = Texts{member};
  if (parsed->kind == "e") opt.Ipaexternalmember = Texts{member};
  if (parsed->kind == "m") {
    for (const auto& kind : kListKinds) {
      if (!(state.*kind.attr).Elements().empty()) opt.*kind.remove = (state.*kind.attr).ValueStrings();
    }
  }
  auto res = client->GroupRemoveMember(&args, &opt);
  DeleteSucceeded(res.status(), "Error remove user group membership " + id + ": " + res.status().ToString(),
                  resp.diagnostics);
}

}  // namespace

std::unique_ptr<fw::Resource> NewUserGroupMembershipResource() { return std::make_unique<userGroupMembership>(); }

}  // namespace brackenfold
