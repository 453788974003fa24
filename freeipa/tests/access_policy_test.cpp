// Sudo, HBAC, automember, SELinux user map, permission, privilege, role,
// ACI and netgroup commands of the real description at one level.
#include "family_test_support.h"
#include "freeipa/text.h"

namespace freeipa {
namespace {

using namespace family_test;

// Pins the JSON sent and read for these commands, mostly as tables whose cases hold a label, a
// callable that returns text, and the text expected of it. The first two tests write request
// bodies from argument records. The decoding tests turn JSON into records or whole results and
// compare their text form, or the "error:" text when the JSON is refused. The last test drives a
// connected client against scripted replies, so that the generated methods are shown to produce
// the same bodies as the tables.
TEST(AccessPolicyRequests, Shapes) {
  Check({
      {"a find with an empty search text and no optional record",
       [] {
         // Left without members on purpose: the keyword part then stays empty, while the empty
         // search text still goes out as the one positional value, [""].
         SudocmdFindArgs req;
         return Request("sudocmd_find", {""}, &req, nullptr);
       },
       Want("sudocmd_find", R"([""])", "")},
      {"automember_find_orphans takes criteria before its required type",
       [] {
         // Only the criteria text is positional. The required type goes by name, and required
         // members are written ahead of optional ones, so type comes before pkey_only.
         AutomemberFindOrphansArgs req{.Type = "group"};
         AutomemberFindOrphansOptionalArgs opt{.PkeyOnly = true};
         return Request("automember_find_orphans", {"web"}, &req, &opt);
       },
       Want("automember_find_orphans", R"(["web"])", R"("type":"group","pkey_only":true,)")},
      {"a list-keyed delete sends every name",
       [] {
         // Cn is a list here, yet it travels by name: the positional list stays [] and the names
         // go under "cn" as one array.
         SudoruleDelArgs req{.Cn = {"a", "b"}};
         // A false value is still sent, because the member is present.
         SudoruleDelOptionalArgs opt{.Continue = false};
         return Request("sudorule_del", {}, &req, &opt);
       },
       Want("sudorule_del", "[]", R"("cn":["a","b"],"continue":false,)")},
      {"a list-keyed delete with no names sends no key",
       [] {
         // Cn is an empty list, and a required list without elements drops its key altogether; it
         // does not go out as "cn":[].
         HbacruleDelArgs req;
         return Request("hbacrule_del", {}, &req, nullptr);
       },
       Want("hbacrule_del", "[]", "")},
      {"automember_del: a list of names beside the required type",
       [] {
         AutomemberDelArgs req{.Cn = {"g"}, .Type = "group"};
         return Request("automember_del", {}, &req, nullptr);
       },
       Want("automember_del", "[]", R"("cn":["g"],"type":"group",)")},
      {"present optional members are sent whatever they hold; an empty required text is not",
       [] {
         // Cn stays empty, so the expected body has no "cn" at all. This is the contrast to the
         // optional members below.
         SudoruleAddArgs req;
         // Presence decides for an optional member, not its value: "", false, 0 and [] are all
         // written. A test for emptiness in the writer would lose the caller's way to send these
         // values.
         SudoruleAddOptionalArgs opt{.Description = "", .Ipaenabledflag = false, .Sudoorder = 0,
                                     .Externalhost = std::vector<std::string>{}};
         return Request("sudorule_add", {}, &req, &opt);
       },
       Want("sudorule_add", "[]", R"("description":"","ipaenabledflag":false,"sudoorder":0,"externalhost":[],)")},
      {"a clearable integer goes out as its number, or as \"\" to remove the attribute",
       [] {
         // The same required record serves both requests below, which differ only in their
         // optional record.
         SudoruleModArgs req{.Cn = "r"};
         SudoruleModOptionalArgs set{.Sudoorder = 7};
         // Empty() is a present value that stands for removal, so the key is sent with "". Leaving
         // the member unset would send no key.
         SudoruleModOptionalArgs clear{.Sudoorder = ClearableInteger::Empty()};
         // Joins two whole bodies in one text, so the expected side is likewise two Want texts in
         // the same order: first the number 7, then "".
         return Request("sudorule_mod", {}, &req, &set) + Request("sudorule_mod", {}, &req, &clear);
       },
       Want("sudorule_mod", "[]", R"("cn":"r","sudoorder":7,)") +
           Want("sudorule_mod", "[]", R"("cn":"r","sudoorder":"",)")},
      {"required text lists of the ACI family",
       [] {
         // The list sits between two texts, and the body follows the record's member order:
         // aciname, permissions, aciprefix.
         AciAddArgs req{.Aciname = "n", .Permissions = {"read", "write"}, .Aciprefix = "none"};
         return Request("aci_add", {}, &req, nullptr);
       },
       Want("aci_add", "[]", R"("aciname":"n","permissions":["read","write"],"aciprefix":"none",)")},
      {"permission_add_noaci: the permission type is a required list",
       [] {
         // Two types show that a required list goes out as one array under its key, with the
         // elements in the order given.
         PermissionAddNoaciArgs req{.Cn = "p", .Ipapermissiontype = {"SYSTEM", "V2"}};
         return Request("permission_add_noaci", {}, &req, nullptr);
       },
       Want("permission_add_noaci", "[]", R"("cn":"p","ipapermissiontype":["SYSTEM","V2"],)")},
      {"hbactest: three required texts and an integer limit",
       [] {
         HbactestArgs req{.User = "u", .Targethost = "h", .Service = "sshd"};
         // Sizelimit 0 must appear as the number 0, without quotes; it is present, so it is not
         // taken for "no limit given".
         HbactestOptionalArgs opt{.Rules = std::vector<std::string>{"r1"}, .Sizelimit = 0};
         return Request("hbactest", {}, &req, &opt);
       },
       Want("hbactest", "[]", R"("user":"u","targethost":"h","service":"sshd","rules":["r1"],"sizelimit":0,)")},
      {"an enable with its memberless optional record",
       [] {
         SudoruleEnableArgs req{.Cn = "r"};
         // This record has no members to set. Passing its address instead of nullptr must add
         // nothing to the body, which holds only "cn":"r".
         SudoruleEnableOptionalArgs opt;
         return Request("sudorule_enable", {}, &req, &opt);
       },
       Want("sudorule_enable", "[]", R"("cn":"r",)")},
      {"member commands send their member lists",
       [] {
         HbacruleAddSourcehostArgs req{.Cn = "r"};
         // The hosts to add go by name as an array after the rule's own "cn".
         HbacruleAddSourcehostOptionalArgs opt{.Host = std::vector<std::string>{"a", "b"}};
         return Request("hbacrule_add_sourcehost", {}, &req, &opt);
       },
       Want("hbacrule_add_sourcehost", "[]", R"("cn":"r","host":["a","b"],)")},
  });
}

// Ipasudoopt has a different C++ type at each level, so one test body must compile against both.
// The generic lambda fills the member by its type, and k2254 picks the matching JSON.
TEST(AccessPolicyRequests, SudoOptionIsTextOrListByLevel) {
  // One option per call at 2.251, a list at 2.254; empty is not sent.
  auto set = [](auto& member, bool empty) {
    // The branch is chosen when the lambda is instantiated, so the assignment for the other type
    // never has to compile. decay_t is needed because member is a reference: decltype gives
    // std::string&, which is not the same type as std::string.
    if constexpr (std::is_same_v<std::decay_t<decltype(member)>, std::string>) {
      member = empty ? "" : "!authenticate";
    } else {
      // Both arms are spelled as vectors because the conditional operator needs one common type.
      member = empty ? std::vector<std::string>{} : std::vector<std::string>{"!authenticate"};
    }
  };
  // Holds the JSON value with its own quotes or brackets, so it can be joined straight after
  // "ipasudoopt": in the expected texts below.
  const std::string value = k2254 ? R"(["!authenticate"])" : R"("!authenticate")";
  SudoruleAddOptionArgs add{.Cn = "r"};
  set(add.Ipasudoopt, false);
  EXPECT_EQ(Request("sudorule_add_option", {}, &add, nullptr),
            Want("sudorule_add_option", "[]", R"("cn":"r","ipasudoopt":)" + value + ","));
  // The remove command is checked twice with this one record, first with an option and then with
  // the member emptied again.
  SudoruleRemoveOptionArgs remove{.Cn = "r"};
  set(remove.Ipasudoopt, false);
  EXPECT_EQ(Request("sudorule_remove_option", {}, &remove, nullptr),
            Want("sudorule_remove_option", "[]", R"("cn":"r","ipasudoopt":)" + value + ","));
  set(remove.Ipasudoopt, true);
  // With the text or list empty the key is gone, and only "cn" is left. This holds at both levels,
  // so the expected text does not use value.
  EXPECT_EQ(Request("sudorule_remove_option", {}, &remove, nullptr),
            Want("sudorule_remove_option", "[]", R"("cn":"r",)"));
}

// Decodes one JSON object into a record and compares its text form. A single text may come bare or
// as an array of one, so "cn":"r" and "cn":["r"] both give "r". For an optional member an empty
// array means absent, two elements are an error, and a required member that is missing is refused.
// Error texts are compared in full, so a change to their wording shows up here.
TEST(AccessPolicyDecoding, Entities) {
  // Two member kinds are stricter than plain text. Sudoorder must be an array of at most one
  // decimal string: ["-5"] gives -5, while 5 and ["1x"] are refused. The enabled flag may be a
  // boolean or an array of one boolean word, so true and ["TRUE"] give true and ["0"] gives false,
  // but a bare "TRUE" is refused. Text lists take a bare text as a list of one, and an optional
  // list that came empty prints as null, which keeps it apart from one that never came.
  Check({
      {"a rule with two source hosts and a bare source host group",
       [] { return Entity<Hbacrule>(R"({"cn":["r"],"sourcehost_host":["a","b"],"sourcehost_hostgroup":"g"})"); },
       R"(Hbacrule{"cn":"r","sourcehost_host":["a","b"],"sourcehost_hostgroup":["g"]})"},
      {"sudoorder as one decimal text",
       [] { return Entity<Sudorule>(R"({"cn":"r","sudoorder":["-5"]})"); }, R"(Sudorule{"cn":"r","sudoorder":-5})"},
      {"sudoorder as an empty list stays absent",
       [] { return Entity<Sudorule>(R"({"cn":"r","sudoorder":[]})"); }, R"(Sudorule{"cn":"r"})"},
      {"sudoorder that is not a number",
       [] { return Entity<Sudorule>(R"({"cn":"r","sudoorder":["1x"]})"); },
       "error: unexpected value for field Sudoorder: got an array holding a string that is not a 64-bit decimal "
       "integer; expected an array of at most one decimal string"},
      {"sudoorder as a bare number",
       [] { return Entity<Sudorule>(R"({"cn":"r","sudoorder":5})"); },
       "error: unexpected value for field Sudoorder: got a number; expected an array of at most one decimal string"},
      {"sudoorder with two values",
       [] { return Entity<Sudorule>(R"({"cn":"r","sudoorder":["1","2"]})"); },
       "error: unexpected value for field Sudoorder: got an array of 2 elements; expected at most one element"},
      {"the enabled flag as a boolean",
       [] { return Entity<Sudorule>(R"({"cn":"r","ipaenabledflag":true})"); },
       R"(Sudorule{"cn":"r","ipaenabledflag":true})"},
      {"the enabled flag as a list of a boolean word",
       [] { return Entity<Hbacrule>(R"({"cn":"r","ipaenabledflag":["TRUE"]})"); },
       R"(Hbacrule{"cn":"r","ipaenabledflag":true})"},
      {"the enabled flag as a list holding 0",
       [] { return Entity<Selinuxusermap>(R"({"cn":"m","ipaselinuxuser":"u","ipaenabledflag":["0"]})"); },
       R"(Selinuxusermap{"cn":"m","ipaselinuxuser":"u","ipaenabledflag":false})"},
      {"the enabled flag as bare text",
       [] { return Entity<Sudorule>(R"({"cn":"r","ipaenabledflag":"TRUE"})"); },
       "error: unexpected value for field Ipaenabledflag: got a string; expected a boolean, or an array of at most "
       "one boolean or boolean word"},
      {"an optional text of two values prints the whole list",
       [] { return Entity<Sudocmd>(R"({"sudocmd":"/bin/ls","description":["a","b"]})"); },
       "error: unexpected value for field Description: got an array of 2 elements; expected at most one element"},
      {"an optional text as an empty list stays absent",
       [] { return Entity<Sudocmd>(R"({"sudocmd":["/bin/ls"],"description":[]})"); },
       R"(Sudocmd{"sudocmd":"/bin/ls"})"},
      {"a missing required text",
       [] { return Entity<Sudorule>(R"({"description":"d"})"); },
       "error: unexpected value for field Cn: got no value; expected a string, or an array of one string"},
      {"a required text of two values",
       [] { return Entity<Netgroup>(R"({"cn":["a","b"]})"); },
       "error: unexpected value for field Cn: got an array of 2 elements; expected exactly one element"},
      {"a text list as a bare text, and an empty one that is present (written as null)",
       [] { return Entity<Sudocmdgroup>(R"({"cn":"g","member_sudocmd":"/bin/ls","membercmd_sudocmd":[]})"); },
       R"(Sudocmdgroup{"cn":"g","membercmd_sudocmd":null,"member_sudocmd":["/bin/ls"]})"},
      {"a required text list that is empty",
       [] { return Entity<Aci>(R"({"aciname":"n","permissions":[],"aciprefix":"none","aci":"x"})"); },
       "error: unexpected value for field Permissions: got an empty array; expected at least one element"},
      {"a required text list as a bare text",
       [] {
         // The bare "V2" becomes the list ["V2"], although the member is required. Only an empty
         // array or a missing key is refused for such a list, as the neighbouring cases show.
         return Entity<Permission>(R"({"cn":"p","ipapermbindruletype":"all","ipapermissiontype":"V2","aci":"x"})");
       },
       R"(Permission{"cn":"p","ipapermbindruletype":"all","ipapermissiontype":["V2"],"aci":"x"})"},
      {"a required text list that is missing",
       [] { return Entity<Selfservice>(R"({"aciname":"n","aci":"x"})"); },
       "error: unexpected value for field Attrs: got no value; expected a string, or an array of strings"},
      {"the first refused member decides the message",
       [] { return Entity<Delegation>(R"({"aciname":"n","attrs":["a"],"group":7})"); },
       "error: unexpected value for field Memberof: got no value; expected a string, or an array of one string"},
      {"a record without required members",
       [] { return Entity<AutomemberDefaultGroup>("{}"); }, "AutomemberDefaultGroup{}"},
  });
}

// Decodes full replies, including the outer "result" wrapper, into each command's result type.
// Some results hold a typed record, others keep the inner object as it came, and the expected
// texts show which: a typed record prints "cn":"p" for ["p"], an untouched one still prints
// "cn":["r"].
TEST(AccessPolicyDecoding, Results) {
  // The role_del case keeps only the first six characters, "error:", so it pins that a bare text
  // is refused as the list of deleted names but leaves the rest of the message open.
  Check({
      {"one bad entry fails a whole find",
       [] {
         // The first entry is valid and the second lacks cn. The whole call gives the error; no
         // partial list with only "a" comes back.
         return Reply<SudoruleFindResult>(
             "sudorule_find", R"({"result":{"result":[{"cn":"a"},{"description":"b"}],"count":2,"truncated":false}})");
       },
       "error: unexpected value for field Cn: got no value; expected a string, or an array of one string"},
      {"a find of two rules",
       [] {
         // Mixes both spellings of cn in one list, and each entry decodes on its own. The reply
         // has no "truncated", and the text form does not show one.
         return Reply<HbacsvcFindResult>("hbacsvc_find",
                                         R"({"result":{"result":[{"cn":"sshd"},{"cn":["ftp"]}],"count":2}})");
       },
       R"(HbacsvcFindResult{"result":[{"cn":"sshd"},{"cn":"ftp"}],"count":2})"},
      {"a member result keeps the failed members",
       [] {
         // Each failed member arrives as a pair, so ["bob","no such entry"] becomes Name "bob" and
         // Reason "no such entry". The call itself succeeds, so callers must look at the failed
         // members. The empty group list is kept, and group prints before user although the reply
         // has them the other way round.
         return Reply<HbacruleAddUserResult>(
             "hbacrule_add_user",
             R"({"result":{"result":{"cn":["r"]},"failed":{"memberuser":{"user":[["bob","no such entry"]],"group":[]}},"completed":0}})");
       },
       R"(HbacruleAddUserResult{"result":{"cn":["r"]},"failed":{"memberuser":{"group":[],"user":[{"Name":"bob","Reason":"no such entry"}]}}})"},
      {"a failed entry that is not a pair",
       [] {
         // Three elements cannot be split into a name and a reason, so the whole reply is refused,
         // even though it reports one completed member.
         return Reply<NetgroupAddMemberResult>(
             "netgroup_add_member", R"({"result":{"result":{},"failed":{"member":{"user":[["a","b","c"]]}},"completed":1}})");
       },
       "error: failed entry [a b c] does not have two elements"},
      {"a list-keyed delete's value is a list of names",
       [] {
         // The delete took a list of names, and its "value" must come back as a list too.
         return Reply<SudocmdDelResult>("sudocmd_del",
                                        R"({"result":{"summary":"Deleted","result":{"failed":[]},"value":["a","b"]}})");
       },
       R"(SudocmdDelResult{"summary":"Deleted","result":{"failed":[]},"value":["a","b"]})"},
      {"a list-keyed delete whose value is a text",
       [] { return Reply<RoleDelResult>("role_del", R"({"result":{"value":"a"}})").substr(0, 6); }, "error:"},
      {"an ACI delete answers with a flag",
       [] { return Reply<AciDelResult>("aci_del", R"({"result":{"result":true,"value":"n"}})"); },
       R"(AciDelResult{"result":true,"value":"n"})"},
      {"a sudo rule enable keeps the bare result only",
       [] { return Reply<SudoruleEnableResult>("sudorule_enable", R"({"result":{"result":true,"summary":"s"}})"); },
       R"(SudoruleEnableResult{"result":true})"},
      {"an automember condition result",
       [] {
         // Here the failed pairs sit under automember and regex, and "completed":1 shows up in the
         // text form.
         return Reply<AutomemberAddConditionResult>(
             "automember_add_condition",
             R"({"result":{"summary":"s","result":{"cn":["g"]},"value":"g","failed":{"automember":{"regex":[["^x","bad"]]}},"completed":1}})");
       },
       R"(AutomemberAddConditionResult{"summary":"s","result":{"cn":["g"]},"value":"g","failed":{"automember":{"regex":[{"Name":"^x","Reason":"bad"}]}},"completed":1})"},
      {"orphans are a list of any",
       [] {
         // One element is an object and the other a plain text. Both are kept as they came, so
         // callers cannot count on one shape.
         return Reply<AutomemberFindOrphansResult>("automember_find_orphans",
                                                   R"({"result":{"result":[{"cn":["x"]},"y"],"count":2}})");
       },
       R"(AutomemberFindOrphansResult{"result":[{"cn":["x"]},"y"],"count":2})"},
      {"hbactest lists the matched rules",
       [] { return Reply<HbactestResult>("hbactest", R"({"result":{"matched":["allow_all"],"value":true}})"); },
       R"(HbactestResult{"matched":["allow_all"],"value":true})"},
      {"a show result",
       [] {
         // The inner record is typed, so the array ["p"] prints as "p"; the outer "value" was a
         // text already.
         return Reply<PrivilegeShowResult>("privilege_show", R"({"result":{"result":{"cn":["p"]},"value":"p"}})");
       },
       R"(PrivilegeShowResult{"result":{"cn":"p"},"value":"p"})"},
  });
}

TEST(AccessPolicyRecords, AbsentResultPrintsNil) {
  // The pointer has a type so that the call names which record is meant. String must answer
  // "<nil>" for it and not read through it.
  const SudocmdShowResult* none = nullptr;
  EXPECT_EQ(String(none), "<nil>");
}

// Runs the calls against a scripted server. The steps depend on their order: refused calls first,
// while no request has been recorded, then a scripted reply ahead of each real call, and the
// recorded bodies last.
TEST(AccessPolicyCalls, ThroughTheGeneratedMethods) {
  ScriptedIpa ipa;
  auto client = ipa.Connect();
  // Stops the test here on failure, since every later line dereferences client.
  ASSERT_TRUE(client.ok()) << client.status().ToString();
  // A null required record is an error, even for a command that has no required members to fill
  // in.
  EXPECT_EQ((*client)->SudocmdFind("", nullptr).status().ToString(), "reqArgs cannot be nil");
  EXPECT_EQ((*client)->HbacruleDel(nullptr).status().ToString(), "reqArgs cannot be nil");
  // Proves that the two refusals happen before anything is sent. Connect has run by now and adds
  // nothing to this list either.
  EXPECT_TRUE(ipa.Posts().empty());

  // The reply has to be in place before the call that will read it.
  ipa.Script(R"({"result":{"result":[],"count":0,"truncated":false}})");
  SudocmdFindArgs find;
  ASSERT_TRUE((*client)->SudocmdFind("", &find).ok());
  ipa.Script(R"({"result":{"result":[],"count":0}})");
  AutomemberFindOrphansArgs orphans{.Type = "hostgroup"};
  ASSERT_TRUE((*client)->AutomemberFindOrphans("web", &orphans).ok());
  std::vector<std::string> posts = ipa.Posts();
  // The lines below index posts[0] and posts[1], so a wrong count must end the test.
  ASSERT_EQ(posts.size(), 2u);
  // The method's first argument lands in the positional list even when it is empty, just as in the
  // table of request shapes.
  EXPECT_EQ(posts[0], Want("sudocmd_find", R"([""])", ""));
  EXPECT_EQ(posts[1], Want("automember_find_orphans", R"(["web"])", R"("type":"hostgroup",)"));
}

}  // namespace
}  // namespace freeipa
