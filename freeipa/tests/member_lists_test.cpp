// No member command goes out with a list that names no member, nor naming
// no member at all: FreeIPA turns such a list into None and keeps its key,
// and its callbacks test the key. One row per member command the programs
// send; the posted requests are judged by FreeIPA's conversion, apart from
// the writer.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "family_test_support.h"

namespace freeipa {
namespace {

using namespace family_test;
using Texts = std::vector<std::string>;
using Lists = std::vector<std::optional<Texts>>;
using Send = std::function<Status(const Client&, const Lists&)>;

// A row ties a command's name to the keys of its lists and to a call that fills those lists. Entry
// i of the keys and list i given to the call must mean the same option, because the test fills
// list i and then expects to find keys[i] in the posted request.
struct Row {
  // Serves both as the name looked up with Find and as the method expected in the posted request.
  const char* command;
  std::vector<std::string> keys;  // the list options, in the order `send` takes them
  // Hides the argument, option and result types, which differ from command to command, so one loop
  // can drive the whole table.
  Send send;
};

// Sends `call` with each list under its option; the parent is named as the
// command names it.
template <class A, class O, class R>
Send Bind(Result<R> (Client::*call)(const A*, const O*) const, std::vector<std::optional<Texts> O::*> options) {
  // Captures by value, because the closure is kept in the table long after the parameters of Bind
  // are gone.
  return [call, options](const Client& client, const Lists& lists) {
    // Both records are built anew on every call, so a list set by one send cannot leak into the
    // next.
    A args{};
    O opt{};
    // The test is made at compile time on the record's type. A record without the field drops the
    // assignment instead of failing to compile, which lets one template serve parents named by Cn,
    // Fqdn or UID.
    if constexpr (requires { args.Cn; }) args.Cn = "parent";
    if constexpr (requires { args.Fqdn; }) args.Fqdn = "parent.example.test";
    // This name sits in the optional record, so that record is not blank even when its lists are.
    // Whether there is something to send must therefore be judged by the lists alone.
    if constexpr (requires { opt.UID; }) opt.UID = "parent";
    // An entry of nullopt leaves the option unset, while an empty vector sets it to an empty list.
    // The test relies on that difference to try both forms.
    for (size_t i = 0; i < options.size() && i < lists.size(); ++i) opt.*(options[i]) = lists[i];
    // Only the status is kept, as the result type R is particular to the command.
    return (client.*call)(&args, &opt).status();
  };
}

// In each row the member pointers must follow the order of the keys. For sudorule_add_host,
// filling list 2 sets Hostmask and the test then looks for keys[2], "hostmask"; swapping two
// pointers without their keys would make it fail. A member command missing from this table is not
// tested here.
std::vector<Row> Rows() {
  using GA = GroupAddMemberOptionalArgs;
  using GR = GroupRemoveMemberOptionalArgs;
  using HA = HostgroupAddMemberOptionalArgs;
  using HR = HostgroupRemoveMemberOptionalArgs;
  using CA = SudocmdgroupAddMemberOptionalArgs;
  using CR = SudocmdgroupRemoveMemberOptionalArgs;
  using AA = SudoruleAddAllowCommandOptionalArgs;
  using AR = SudoruleRemoveAllowCommandOptionalArgs;
  using DA = SudoruleAddDenyCommandOptionalArgs;
  using DR = SudoruleRemoveDenyCommandOptionalArgs;
  using SHA = SudoruleAddHostOptionalArgs;
  using SHR = SudoruleRemoveHostOptionalArgs;
  using SUA = SudoruleAddUserOptionalArgs;
  using SUR = SudoruleRemoveUserOptionalArgs;
  using RUA = SudoruleAddRunasuserOptionalArgs;
  using RUR = SudoruleRemoveRunasuserOptionalArgs;
  using RGA = SudoruleAddRunasgroupOptionalArgs;
  using RGR = SudoruleRemoveRunasgroupOptionalArgs;
  using BUA = HbacruleAddUserOptionalArgs;
  using BUR = HbacruleRemoveUserOptionalArgs;
  using BHA = HbacruleAddHostOptionalArgs;
  using BHR = HbacruleRemoveHostOptionalArgs;
  using BSA = HbacruleAddServiceOptionalArgs;
  using BSR = HbacruleRemoveServiceOptionalArgs;
  using MA = HostAddManagedbyOptionalArgs;
  using MR = HostRemoveManagedbyOptionalArgs;
  using UA = UserAddManagerOptionalArgs;
  using UR = UserRemoveManagerOptionalArgs;
  // These key lists are shared by several rows, so reordering one means reordering the pointers in
  // each row that uses it.
  const std::vector<std::string> users{"user", "group"}, hosts{"host", "hostgroup"},
      commands{"sudocmd", "sudocmdgroup"}, services{"hbacsvc", "hbacsvcgroup"};
  const std::vector<std::string> group_members{"user", "group", "ipaexternalmember"};
  return {
      {"group_add_member", group_members,
       Bind(&Client::GroupAddMember, {&GA::User, &GA::Group, &GA::Ipaexternalmember})},
      {"group_remove_member", group_members,
       Bind(&Client::GroupRemoveMember, {&GR::User, &GR::Group, &GR::Ipaexternalmember})},
      {"hostgroup_add_member", hosts, Bind(&Client::HostgroupAddMember, {&HA::Host, &HA::Hostgroup})},
      {"hostgroup_remove_member", hosts, Bind(&Client::HostgroupRemoveMember, {&HR::Host, &HR::Hostgroup})},
      {"sudocmdgroup_add_member", {"sudocmd"}, Bind(&Client::SudocmdgroupAddMember, {&CA::Sudocmd})},
      {"sudocmdgroup_remove_member", {"sudocmd"}, Bind(&Client::SudocmdgroupRemoveMember, {&CR::Sudocmd})},
      {"sudorule_add_allow_command", commands,
       Bind(&Client::SudoruleAddAllowCommand, {&AA::Sudocmd, &AA::Sudocmdgroup})},
      {"sudorule_remove_allow_command", commands,
       Bind(&Client::SudoruleRemoveAllowCommand, {&AR::Sudocmd, &AR::Sudocmdgroup})},
      {"sudorule_add_deny_command", commands,
       Bind(&Client::SudoruleAddDenyCommand, {&DA::Sudocmd, &DA::Sudocmdgroup})},
      {"sudorule_remove_deny_command", commands,
       Bind(&Client::SudoruleRemoveDenyCommand, {&DR::Sudocmd, &DR::Sudocmdgroup})},
      {"sudorule_add_host", {"host", "hostgroup", "hostmask"},
       Bind(&Client::SudoruleAddHost, {&SHA::Host, &SHA::Hostgroup, &SHA::Hostmask})},
      {"sudorule_remove_host", {"host", "hostgroup", "hostmask"},
       Bind(&Client::SudoruleRemoveHost, {&SHR::Host, &SHR::Hostgroup, &SHR::Hostmask})},
      {"sudorule_add_user", users, Bind(&Client::SudoruleAddUser, {&SUA::User, &SUA::Group})},
      {"sudorule_remove_user", users, Bind(&Client::SudoruleRemoveUser, {&SUR::User, &SUR::Group})},
      {"sudorule_add_runasuser", users, Bind(&Client::SudoruleAddRunasuser, {&RUA::User, &RUA::Group})},
      {"sudorule_remove_runasuser", users, Bind(&Client::SudoruleRemoveRunasuser, {&RUR::User, &RUR::Group})},
      {"sudorule_add_runasgroup", {"group"}, Bind(&Client::SudoruleAddRunasgroup, {&RGA::Group})},
      {"sudorule_remove_runasgroup", {"group"}, Bind(&Client::SudoruleRemoveRunasgroup, {&RGR::Group})},
      {"hbacrule_add_user", users, Bind(&Client::HbacruleAddUser, {&BUA::User, &BUA::Group})},
      {"hbacrule_remove_user", users, Bind(&Client::HbacruleRemoveUser, {&BUR::User, &BUR::Group})},
      {"hbacrule_add_host", hosts, Bind(&Client::HbacruleAddHost, {&BHA::Host, &BHA::Hostgroup})},
      {"hbacrule_remove_host", hosts, Bind(&Client::HbacruleRemoveHost, {&BHR::Host, &BHR::Hostgroup})},
      {"hbacrule_add_service", services, Bind(&Client::HbacruleAddService, {&BSA::Hbacsvc, &BSA::Hbacsvcgroup})},
      {"hbacrule_remove_service", services,
       Bind(&Client::HbacruleRemoveService, {&BSR::Hbacsvc, &BSR::Hbacsvcgroup})},
      {"host_add_managedby", {"host"}, Bind(&Client::HostAddManagedby, {&MA::Host})},
      {"host_remove_managedby", {"host"}, Bind(&Client::HostRemoveManagedby, {&MR::Host})},
      {"user_add_manager", {"user"}, Bind(&Client::UserAddManager, {&UA::User})},
      {"user_remove_manager", {"user"}, Bind(&Client::UserRemoveManager, {&UR::User})},
  };
}

// The list options of a posted request that FreeIPA would take as None (no
// element that is a text other than ""), and those it would take as names.
struct Posted {
  std::string method;
  // A key lands in one of the two, never in both; scalar options land in neither.
  std::vector<std::string> none, named;
};

// Sorts the options of one posted body. It looks at the JSON as sent, so a list that the writer
// should have dropped shows up under `none`.
Posted Read(const std::string& body) {
  Posted out;
  auto request = Json::Parse(body);
  // The body is put in the method's place, so the later comparison with the command's name fails
  // and prints what was posted.
  if (!request.ok() || request->kind() != Json::Kind::kObject) return {"(unreadable) " + body};
  const auto& top = request->as_object();
  if (top.contains("method")) out.method = top.at("method").as_string();
  const Json& params = top.at("params");
  // The second element of params holds the options by name; the positional arguments before it are
  // not looked at.
  for (const auto& [key, value] : params.as_array().at(1).as_object()) {
    // Scalars such as the parent's name are passed over. A null is kept and counts as a list
    // naming nobody.
    if (value.kind() != Json::Kind::kArray && !value.is_null()) continue;
    bool named = false;
    if (value.kind() == Json::Kind::kArray) {
      for (const auto& e : value.as_array()) {
        // One non-empty text is enough: ["", "m"] counts as named, while [], [""] and [1] do not.
        named = named || (e.kind() == Json::Kind::kString && !e.as_string().empty());
      }
    }
    (named ? out.named : out.none).push_back(key);
  }
  return out;
}

TEST(MemberLists, NoneSentEmptyAndNoCallNamingNone) {
  ScriptedIpa ipa;
  auto client = ipa.Connect();
  ASSERT_TRUE(client.ok()) << client.status().ToString();
  // The two present forms of a list that names nobody: no elements, and one empty text.
  const Texts none, blank{""};
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.command);
    // A name unknown to the description ends the whole test here, before a call is tried.
    ASSERT_NE(Find(row.command), nullptr);
    const size_t n = row.keys.size();
    // Each list naming a member beside the others empty: only it goes out.
    for (size_t i = 0; i < n; ++i) {
      for (const Texts& empty : {none, blank}) {
        // With three keys and i = 1, the lists become empty, {"m"}, empty, so the request may
        // carry keys[1] and no other list.
        Lists lists(n, empty);
        lists[i] = Texts{"m"};
        // The posts pile up over the whole test, so the check is on growth by one and not on a
        // total.
        const size_t before = ipa.Posts().size();
        ASSERT_TRUE(row.send(**client, lists).ok());
        const auto posts = ipa.Posts();
        ASSERT_EQ(posts.size(), before + 1);
        const Posted sent = Read(posts.back());
        EXPECT_EQ(sent.method, row.command);
        // Catches a list sent as [], [""] or null, each of which would be filed under `none`.
        EXPECT_EQ(sent.none, std::vector<std::string>{}) << "beside " << row.keys[i] << ": " << posts.back();
        EXPECT_EQ(sent.named, std::vector<std::string>{row.keys[i]}) << posts.back();
      }
    }
    // No list names a member: nothing to send.
    for (const Lists& lists : {Lists(n), Lists(n, none), Lists(n, blank)}) {
      // Covers unset lists, empty lists and lists of one empty text. The call must still report
      // success, so a caller with nothing to change sees no error.
      const size_t before = ipa.Posts().size();
      auto sent = row.send(**client, lists);
      EXPECT_TRUE(sent.ok()) << sent.ToString();
      // The last post is read only if one was added, since back() on an empty list is undefined.
      EXPECT_EQ(ipa.Posts().size(), before) << (ipa.Posts().size() > before ? ipa.Posts().back() : "");
    }
  }
}

// A modify's empty list is meant: FreeIPA removes the attribute.
TEST(MemberLists, AModifyStillSendsAnEmptyList) {
  UserModArgs req;
  UserModOptionalArgs opt{.UID = "jdoe"};
  // Assigning an empty vector sets the option, which is how the writer tells "clear this" from
  // "not given".
  opt.Telephonenumber = Texts{};
  EXPECT_EQ(Request("user_mod", {}, &req, &opt), Want("user_mod", "[]", R"("uid":"jdoe","telephonenumber":[],)"));
}

}  // namespace
}  // namespace freeipa
