// CAs, profiles, CA rules, certificate mapping, vaults, ticket policy, OTP,
// passkey, identity providers, RADIUS proxies, password policies and
// service delegation of the real description at one level: requests as
// written and records as decoded.
#include "family_test_support.h"

namespace freeipa {
namespace {

using namespace family_test;

// Taking C strings fixes the element type, so a braced pair of literals gives two strings and
// cannot be read as an iterator pair for building one string.
std::vector<std::string> Names(std::initializer_list<const char*> n) { return {n.begin(), n.end()}; }

// Each row holds a title, a function that builds the request text and the text wanted. Want takes
// the command, the positional arguments as a JSON array and the named options as a fragment; the
// fragment ends in a comma because more of the same object follows it. Rows that make two requests
// join both texts and compare them in one go. The rows together pin one rule: a required field is
// dropped when it is empty or zero, an optional one only when it is unset.
TEST(PkiFamilyRequests, Shapes) {
  Check({
      {"ca_is_enabled with empty records sends only the version",
       [] {
         // Both records are passed but nothing in them is set, so neither may add a key. Request
         // takes the command, the positional texts, the required record and then the optional one,
         // which may be null.
         CaIsEnabledArgs req;
         CaIsEnabledOptionalArgs opt;
         return Request("ca_is_enabled", {}, &req, &opt);
       },
       Want("ca_is_enabled", "[]", "")},
      {"ca_del with no names sends no cn",
       [] {
         // An empty required list is dropped and not written as []. An optional list that is set
         // but empty is a different case and does go out as [].
         CaDelArgs req;
         return Request("ca_del", {}, &req, nullptr);
       },
       Want("ca_del", "[]", "")},
      {"certprofile_import with an empty file leaves it out; certprofile_mod with a present empty file sends it",
       [] {
         // File is left at its default in the required record. A plain string has no unset state,
         // so the empty text is taken as not given and the key is dropped.
         CertprofileImportArgs imp{.Cn = "p", .Description = "d"};
         CertprofileModArgs mod{.Cn = "p"};
         // Here the same field is optional and has been set, so its empty text is a value the
         // caller chose and must reach the server.
         CertprofileModOptionalArgs opt{.File = ""};
         return Request("certprofile_import", {}, &imp, nullptr) + Request("certprofile_mod", {}, &mod, &opt);
       },
       Want("certprofile_import", "[]", R"("cn":"p","description":"d",)") +
           Want("certprofile_mod", "[]", R"("cn":"p","file":"",)")},
      {"certprofile_del of two names",
       [] {
         // The names travel as one array under cn among the named options, and the positional
         // array stays empty.
         CertprofileDelArgs req{.Cn = Names({"a", "b"})};
         return Request("certprofile_del", {}, &req, nullptr);
       },
       Want("certprofile_del", "[]", R"("cn":["a","b"],)")},
      {"caacl_find with an empty criteria text",
       [] {
         CaaclFindArgs req;
         // The criteria text is positional and keeps its place even when empty, giving [""] and
         // not []. The rule that drops empty required fields does not reach positional texts.
         return Request("caacl_find", {""}, &req, nullptr);
       },
       Want("caacl_find", R"([""])", "")},
      {"caacl_disable sends only the name whatever optional record is passed",
       [] {
         // A default optional record must give the same body as a null one, with the required name
         // as the sole option.
         CaaclDisableArgs req{.Cn = "r"};
         CaaclDisableOptionalArgs opt;
         return Request("caacl_disable", {}, &req, &opt);
       },
       Want("caacl_disable", "[]", R"("cn":"r",)")},
      {"pkinit_status with an empty criteria text and no options",
       [] {
         // The same positional rule as for the find commands: the empty text is sent, and the
         // unset record adds nothing beside it.
         PkinitStatusArgs req;
         return Request("pkinit_status", {""}, &req, nullptr);
       },
       Want("pkinit_status", R"([""])", "")},
      {"certmap_match without a certificate",
       [] {
         // Nothing is set in the required record, and the request is still built, with no key for
         // the certificate. Leaving a required field empty is not refused at this step.
         CertmapMatchArgs req;
         return Request("certmap_match", {}, &req, nullptr);
       },
       Want("certmap_match", "[]", "")},
      {"vault_find with empty criteria",
       [] {
         VaultFindArgs req;
         return Request("vault_find", {""}, &req, nullptr);
       },
       Want("vault_find", R"([""])", "")},
      {"vault_del keeps the given order of names",
       [] {
         // The names are given out of alphabetical order on purpose of the check: a writer that
         // sorted them would produce ["a","z"] and fail.
         VaultDelArgs req{.Cn = Names({"z", "a"})};
         return Request("vault_del", {}, &req, nullptr);
       },
       Want("vault_del", "[]", R"("cn":["z","a"],)")},
      {"vault secrets go into the body unmasked; an empty nonce is left out",
       [] {
         // Masking belongs to the text form of decoded records. The request body has to carry the
         // real values, or the server would store asterisks. The nonce is never set here, so it
         // falls under the rule for empty required fields.
         VaultArchiveInternalArgs req{.Cn = "v", .SessionKey = "S3ss", .VaultData = "D4ta"};
         return Request("vault_archive_internal", {}, &req, nullptr);
       },
       Want("vault_archive_internal", "[]", R"("cn":"v","session_key":"S3ss","vault_data":"D4ta",)")},
      {"a vault container owner call with only a user list",
       [] {
         // With no name in either record, the user list is the whole of the options, so the
         // expected text shows that no empty cn slips in beside it.
         VaultcontainerAddOwnerArgs req;
         VaultcontainerAddOwnerOptionalArgs opt{.User = Names({"u1"})};
         return Request("vaultcontainer_add_owner", {}, &req, &opt);
       },
       Want("vaultcontainer_add_owner", "[]", R"("user":["u1"],)")},
      {"krbtpolicy_show of the realm sends one empty positional text",
       [] {
         KrbtpolicyShowArgs req;
         return Request("krbtpolicy_show", {""}, &req, nullptr);
       },
       Want("krbtpolicy_show", R"([""])", "")},
      {"krbtpolicy_mod of one user with a lifetime of 0, and with no options",
       [] {
         KrbtpolicyModArgs req;
         // The optional 0 is set, so it is sent, while the second call passes no record and sends
         // no such key. Joining the two shows that a lifetime of 0 and an absent lifetime stay
         // distinct for the same user.
         KrbtpolicyModOptionalArgs opt{.Krbmaxticketlife = 0};
         return Request("krbtpolicy_mod", {"alice"}, &req, &opt) + Request("krbtpolicy_mod", {"alice"}, &req, nullptr);
       },
       Want("krbtpolicy_mod", R"(["alice"])", R"("krbmaxticketlife":0,)") +
           Want("krbtpolicy_mod", R"(["alice"])", "")},
      {"otptoken_add with an empty identifier and a key",
       [] {
         OtptokenAddArgs req;
         // The key goes out in clear here, although the text form of a decoded Otptoken shows the
         // same field as asterisks. The empty identifier is positional and so is kept.
         OtptokenAddOptionalArgs opt{.Ipatokenotpkey = "K3y"};
         return Request("otptoken_add", {""}, &req, &opt);
       },
       Want("otptoken_add", R"([""])", R"("ipatokenotpkey":"K3y",)")},
      {"otpconfig_mod with a window of 0",
       [] {
         OtpconfigModArgs req;
         // A writer that tested the number instead of whether the option is set would lose this 0
         // and send a request that changes nothing.
         OtpconfigModOptionalArgs opt{.Ipatokentotpauthwindow = 0};
         return Request("otpconfig_mod", {}, &req, &opt);
       },
       Want("otpconfig_mod", "[]", R"("ipatokentotpauthwindow":0,)")},
      {"idp_add sends the client secret as given",
       [] {
         // The two records merge into one options object, the required fields first and the
         // optional ones after them. The comparison is on text, so that order is part of what is
         // checked.
         IdpAddArgs req{.Cn = "gh", .Ipaidpclientid = "cid"};
         IdpAddOptionalArgs opt{.Ipaidpclientsecret = "Cl1ent"};
         return Request("idp_add", {}, &req, &opt);
       },
       Want("idp_add", "[]", R"("cn":"gh","ipaidpclientid":"cid","ipaidpclientsecret":"Cl1ent",)")},
      {"idp_del of two names, and of none",
       [] {
         // The same command with a filled and an empty list: the first gives an array, the second
         // gives no cn at all.
         IdpDelArgs two{.Cn = Names({"a", "b"})};
         IdpDelArgs none;
         return Request("idp_del", {}, &two, nullptr) + Request("idp_del", {}, &none, nullptr);
       },
       Want("idp_del", "[]", R"("cn":["a","b"],)") + Want("idp_del", "[]", "")},
      {"radiusproxy_add sends the shared secret as given",
       [] {
         // All three fields are required and filled, so all three appear, in the order cn, server,
         // secret, with the secret readable.
         RadiusproxyAddArgs req{.Cn = "r", .Ipatokenradiusserver = "10.0.0.1", .Ipatokenradiussecret = "Sh4red"};
         return Request("radiusproxy_add", {}, &req, nullptr);
       },
       Want("radiusproxy_add", "[]", R"("cn":"r","ipatokenradiusserver":"10.0.0.1","ipatokenradiussecret":"Sh4red",)")},
      {"pwpolicy_show by name, and by an empty name",
       [] {
         // The policy's name is a positional text here, so an empty one is sent as [""] and the
         // server can tell it from the call that names admins.
         PwpolicyShowArgs req;
         return Request("pwpolicy_show", {"admins"}, &req, nullptr) + Request("pwpolicy_show", {""}, &req, nullptr);
       },
       Want("pwpolicy_show", R"(["admins"])", "") + Want("pwpolicy_show", R"([""])", "")},
      {"pwpolicy_add leaves a required priority of 0 out; pwpolicy_mod sends an optional 0",
       [] {
         // A plain required number has no unset state, so 0 is read as not given and cospriority
         // is missing from the first body. In the second body the same 0 sits in a set optional
         // and is kept.
         PwpolicyAddArgs add{.Cn = "g", .Cospriority = 0};
         PwpolicyModArgs mod;
         PwpolicyModOptionalArgs opt{.Cospriority = 0};
         return Request("pwpolicy_add", {}, &add, nullptr) + Request("pwpolicy_mod", {"g"}, &mod, &opt);
       },
       Want("pwpolicy_add", "[]", R"("cn":"g",)") + Want("pwpolicy_mod", R"(["g"])", R"("cospriority":0,)")},
      {"servicedelegationrule_add_target of two targets",
       [] {
         ServicedelegationruleAddTargetArgs req{.Cn = "r"};
         // A list in the optional record is written as an array under its own key, after the
         // required rule name.
         ServicedelegationruleAddTargetOptionalArgs opt{.Servicedelegationtarget = Names({"t1", "t2"})};
         return Request("servicedelegationrule_add_target", {}, &req, &opt);
       },
       Want("servicedelegationrule_add_target", "[]", R"("cn":"r","servicedelegationtarget":["t1","t2"],)")},
      {"servicedelegationrule_del of no names",
       [] {
         ServicedelegationruleDelArgs req;
         return Request("servicedelegationrule_del", {}, &req, nullptr);
       },
       Want("servicedelegationrule_del", "[]", "")},
      {"servicedelegationtarget_find with an empty criteria text",
       [] {
         ServicedelegationtargetFindArgs req;
         return Request("servicedelegationtarget_find", {""}, &req, nullptr);
       },
       Want("servicedelegationtarget_find", R"([""])", "")},
  });
}

// Compares two truth values, so it checks both directions: at the newer level the commands must be
// found, and at the other level Find must give null for them.
TEST(PkiFamilyRequests, PasskeyCommandsOnlyAtTheNewerLevel) {
  EXPECT_EQ(Find("passkeyconfig_mod") != nullptr, k2254);
  EXPECT_EQ(Find("passkeyconfig_show") != nullptr, k2254);
}

#ifdef FREEIPA_LEVEL_2_254
// Kept behind the macro because the functions below name record types and fields directly. A
// run-time test of k2254 could not hide those names from a build that lacks them.
TEST(PkiFamilyRequests, NewerLevelOnly) {
  Check({
      {"a random-serial filter of 0 is sent",
       [] {
         CaFindArgs req;
         // The filter is optional and set, so 0 is a real criterion and differs from not filtering
         // at all.
         CaFindOptionalArgs opt{.Ipacarandomserialnumberversion = 0};
         return Request("ca_find", {""}, &req, &opt);
       },
       Want("ca_find", R"([""])", R"("ipacarandomserialnumberversion":0,)")},
      {"user verification switched off is sent as false",
       [] {
         PasskeyconfigModArgs req;
         // Whether the option is set decides, not its truth value. Testing the value would drop
         // false and make it impossible to switch the setting off.
         PasskeyconfigModOptionalArgs opt{.Iparequireuserverification = false};
         return Request("passkeyconfig_mod", {}, &req, &opt);
       },
       Want("passkeyconfig_mod", "[]", R"("iparequireuserverification":false,)")},
  });
}

// Entity decodes one JSON object and gives the type's name with the record's text form, or "error:
// " with the reason. The rows fix how a boolean may arrive: bare, or as a list of at most one
// boolean or boolean word. A boolean word outside a list is refused, even one that would be
// accepted inside it.
TEST(PkiFamilyDecoding, PasskeyConfiguration) {
  Check({
      {"false, FALSE and 0 in a list, and a listed false",
       [] {
         // Four spellings of the same value must all decode alike. They are joined without a
         // separator, so the wanted text is simply one record written four times.
         return Entity<Passkeyconfig>(R"({"iparequireuserverification":false})") +
                Entity<Passkeyconfig>(R"({"iparequireuserverification":["FALSE"]})") +
                Entity<Passkeyconfig>(R"({"iparequireuserverification":["0"]})") +
                Entity<Passkeyconfig>(R"({"iparequireuserverification":[false]})");
       },
       [] {
         // The wanted value has to be a string and not a function, so this lambda is called on the
         // spot.
         std::string one = R"(Passkeyconfig{"iparequireuserverification":false})";
         return one + one + one + one;
       }()},
      {"an empty list and null leave it absent",
       [] {
         // For an optional field, an empty list and null both mean no value and are not errors. A
         // required field treats an empty list as an error, as the rows for OTP windows show.
         return Entity<Passkeyconfig>(R"({"iparequireuserverification":[]})") +
                Entity<Passkeyconfig>(R"({"iparequireuserverification":null})");
       },
       "Passkeyconfig{}Passkeyconfig{}"},
      {"the bare text false", [] { return Entity<Passkeyconfig>(R"({"iparequireuserverification":"false"})"); },
       "error: unexpected value for field Iparequireuserverification: got a string; expected a boolean, or an array "
       "of at most one boolean or boolean word"},
      {"a null value is left out of the result",
       [] {
         // Reply decodes a whole response body. The outer "result" belongs to the response, and
         // the inner one is the command's own record, which stands beside "value". A null value
         // leaves no key in the text form.
         return Reply<PasskeyconfigShowResult>("passkeyconfig_show",
                                               R"({"result":{"result":{"iparequireuserverification":true},"value":null}})");
       },
       R"(PasskeyconfigShowResult{"result":{"iparequireuserverification":true}})"},
  });
}
#endif

// The error text tells the kind of field: "exactly one element" or "an array of one" marks a
// required field, "at most one" an optional one. Numbers come as a list holding a decimal text, so
// ["10"] gives 10 while a bare 10 or a listed [6] is refused. Fields holding many names take a
// bare text as a list of one. Rows that expect an error break one field and keep the rest well
// formed where they can, because the decoder reports a single field.
TEST(PkiFamilyDecoding, Entities) {
  // The shared fields lack the certificate and the random-serial version, which the rows supply in
  // different shapes. The fragment ends in a comma, so another key must follow it. The newer level
  // requires the version, while the other level ignores the key in whatever shape it comes, hence
  // the split expectations.
  const std::string ca = R"("cn":"sub","ipacaid":"id","ipacasubjectdn":"CN=s","ipacaissuerdn":"CN=i",)";
  Check({
      // Certificate authorities.
      {"a CA without the random-serial version",
       [&] { return Entity<Ca>("{" + ca + R"("certificate":"MII"})"); },
       k2254 ? "error: unexpected value for field Ipacarandomserialnumberversion: got no value; expected an array of "
               "one decimal string"
             : R"(Ca{"cn":"sub","ipacaid":"id","ipacasubjectdn":"CN=s","ipacaissuerdn":"CN=i","certificate":"MII"})"},
      {"a CA with the random-serial version as one decimal text",
       [&] { return Entity<Ca>("{" + ca + R"("certificate":"MII","ipacarandomserialnumberversion":["1"]})"); },
       k2254 ? R"(Ca{"cn":"sub","ipacaid":"id","ipacasubjectdn":"CN=s","ipacaissuerdn":"CN=i","certificate":"MII","ipacarandomserialnumberversion":1})"
             : R"(Ca{"cn":"sub","ipacaid":"id","ipacasubjectdn":"CN=s","ipacaissuerdn":"CN=i","certificate":"MII"})"},
      {"a CA with the random-serial version as a bare number",
       [&] { return Entity<Ca>("{" + ca + R"("certificate":"MII","ipacarandomserialnumberversion":0})"); },
       k2254 ? "error: unexpected value for field Ipacarandomserialnumberversion: got a number; expected an array of "
               "one decimal string"
             : R"(Ca{"cn":"sub","ipacaid":"id","ipacasubjectdn":"CN=s","ipacaissuerdn":"CN=i","certificate":"MII"})"},
      {"a CA certificate as a list of two",
       [&] { return Entity<Ca>("{" + ca + R"("certificate":["A","B"],"ipacarandomserialnumberversion":["0"]})"); },
       "error: unexpected value for field Certificate: got an array of 2 elements; expected exactly one element"},
      {"a CA chain as FreeIPA sends it (DER bytes), and as an empty list",
       [&] {
         // Decoded by hand and not through Entity, because the row has to look at the size and the
         // elements of the chain.
         Ca one, none;
         // Adds the version where the newer level requires it; otherwise both records would fail
         // for a reason that has nothing to do with the chain. It brings its own leading comma, as
         // it is appended after the last key.
         std::string v = k2254 ? R"(,"ipacarandomserialnumberversion":["1"])" : "";
         // The certificate comes as a list of one here and as a bare text in the next record; both
         // forms are accepted.
         Status a = one.UnmarshalJSON("{" + ca + R"("certificate":["MII"],"certificate_chain":[{"__base64__":"C1"}])" +
                                      v + "}");
         Status b = none.UnmarshalJSON("{" + ca + R"("certificate":"MII","certificate_chain":[])" + v + "}");
         // Gives back both statuses, so a failed decode shows its reason in the mismatch.
         if (!a.ok() || !b.ok()) return a.ToString() + b.ToString();
         // A chain sent as an empty list must be present with no elements, not absent. The test
         // also has to come before the two are dereferenced below.
         if (!one.CertificateChain || !none.CertificateChain) return std::string("chain absent");
         // The wanted "MII|1C1|0" reads as the certificate MII, then a chain of 1 element whose
         // bytes are C1, then a chain of 0 elements. The element is still the raw JSON object,
         // with its "__base64__" key in place.
         return one.Certificate + "|" + std::to_string(one.CertificateChain->size()) +
                (*one.CertificateChain)[0].as_object().at("__base64__").as_string() + "|" +
                std::to_string(none.CertificateChain->size());
       },
       "MII|1C1|0"},
      // Profiles.
      {"a profile without its configuration",
       [] { return Entity<Certprofile>(R"({"cn":"p","description":"d"})"); },
       "error: unexpected value for field Config: got no value; expected a string, or an array of one string"},
      {"a profile's store flag as a list of one text, description as a list of one",
       [] {
         // The word "f" is read as false, as FALSE and 0 are elsewhere in these tables. The listed
         // description is unwrapped, so the text form shows a plain string.
         return Entity<Certprofile>(R"({"cn":"p","config":"x","description":["d"],"ipacertprofilestoreissued":["f"]})");
       },
       R"(Certprofile{"cn":"p","config":"x","description":"d","ipacertprofilestoreissued":false})"},
      {"a profile's store flag as the bare text TRUE",
       [] { return Entity<Certprofile>(R"({"cn":"p","config":"x","description":"d","ipacertprofilestoreissued":"TRUE"})"); },
       "error: unexpected value for field Ipacertprofilestoreissued: got a string; expected a boolean, or an array of "
       "at most one boolean or boolean word"},
      {"a profile's store flag as a list of two",
       [] {
         // Either word would be accepted alone, so it is the count that is refused. The decoder
         // does not pick the first of several.
         return Entity<Certprofile>(
             R"({"cn":"p","config":"x","description":"d","ipacertprofilestoreissued":["1","0"]})");
       },
       "error: unexpected value for field Ipacertprofilestoreissued: got an array of 2 elements; expected at most one "
       "element"},
      {"a profile's description as an empty list",
       [] { return Entity<Certprofile>(R"({"cn":"p","config":"x","description":[]})"); },
       "error: unexpected value for field Description: got an empty array; expected exactly one element"},
      // CA rules: services, CAs and profiles are lists.
      {"a CA rule with two services, CAs and profiles, users as one text",
       [] {
         // The bare user "u" comes out as ["u"]. The text form follows the record's own field
         // order and not that of the input: memberservice_service is sent third and written last.
         return Entity<Caacl>(
             R"({"cn":"r","ipaenabledflag":["TRUE"],"memberservice_service":["s1","s2"],"ipamemberca_ca":["a","b"],"ipamembercertprofile_certprofile":["p","q"],"memberuser_user":"u"})");
       },
       R"(Caacl{"cn":"r","ipaenabledflag":true,"ipamemberca_ca":["a","b"],"ipamembercertprofile_certprofile":["p","q"],"memberuser_user":["u"],"memberservice_service":["s1","s2"]})"},
      {"a CA rule's users holding a number",
       [] { return Entity<Caacl>(R"({"cn":"r","memberuser_user":[1]})"); },
       "error: unexpected value for field MemberuserUser: got an array holding a number; expected a string, or an "
       "array of strings"},
      {"a CA rule's enabled flag as the bare text true",
       [] { return Entity<Caacl>(R"({"cn":"r","ipaenabledflag":"true"})"); },
       "error: unexpected value for field Ipaenabledflag: got a string; expected a boolean, or an array of at most "
       "one boolean or boolean word"},
      {"a CA rule without a name", [] { return Entity<Caacl>(R"({"description":"d"})"); },
       "error: unexpected value for field Cn: got no value; expected a string, or an array of one string"},
      // Certificate mapping.
      {"a mapping rule's priority as one decimal text, flags as a list of one boolean",
       [] {
         // The listed text "10" becomes the number 10. The listed false stays in the output, since
         // a flag that is present and false differs from one that is absent.
         return Entity<Certmaprule>(R"({"cn":"m","ipacertmappriority":["10"],"ipaenabledflag":[false]})");
       },
       R"(Certmaprule{"cn":"m","ipacertmappriority":10,"ipaenabledflag":false})"},
      {"a mapping rule's priority not a number",
       [] { return Entity<Certmaprule>(R"({"cn":"m","ipacertmappriority":["ten"]})"); },
       "error: unexpected value for field Ipacertmappriority: got an array holding a string that is not a 64-bit "
       "decimal integer; expected an array of at most one decimal string"},
      {"a mapping rule's priority as a bare number",
       [] { return Entity<Certmaprule>(R"({"cn":"m","ipacertmappriority":10})"); },
       "error: unexpected value for field Ipacertmappriority: got a number; expected an array of at most one decimal "
       "string"},
      {"a mapping rule of two names",
       [] { return Entity<Certmaprule>(R"({"cn":["a","b"]})"); },
       "error: unexpected value for field Cn: got an array of 2 elements; expected exactly one element"},
      // Vaults.
      {"a vault with a one-name list, shared as a listed text and one bare member",
       [] { return Entity<Vault>(R"({"cn":["v"],"shared":["TRUE"],"member_user":"u"})"); },
       R"(Vault{"cn":"v","shared":true,"member_user":["u"]})"},
      {"a vault shared as the bare text TRUE",
       [] { return Entity<Vault>(R"({"cn":"v","shared":"TRUE"})"); },
       "error: unexpected value for field Shared: got a string; expected a boolean, or an array of at most one "
       "boolean or boolean word"},
      {"a vault with two owners keeps both",
       [] { return Entity<Vault>(R"({"cn":"v","owner_user":["a","b"]})"); },
       R"(Vault{"cn":"v","owner_user":["a","b"]})"},
      {"a vault's empty owner list stays present, written as null",
       [] { return Entity<Vault>(R"({"cn":"v","owner_user":[]})"); }, R"(Vault{"cn":"v","owner_user":null})"},
      {"a vault configuration without the transport certificate",
       [] { return Entity<Vaultconfig>(R"({"kra_server_server":["k"]})"); },
       "error: unexpected value for field TransportCert: got no value; expected a string, or an array of one string"},
      {"a vault configuration without servers", [] { return Entity<Vaultconfig>(R"({"transport_cert":"T"})"); },
       R"(Vaultconfig{"transport_cert":"T"})"},
      // Ticket policy.
      {"the realm's policy: one decimal text, an empty list, no uid",
       [] { return Entity<Krbtpolicy>(R"({"krbmaxticketlife":["86400"],"krbmaxrenewableage":[]})"); },
       R"(Krbtpolicy{"krbmaxticketlife":86400})"},
      {"a ticket lifetime as a bare number",
       [] { return Entity<Krbtpolicy>(R"({"krbmaxticketlife":86400})"); },
       "error: unexpected value for field Krbmaxticketlife: got a number; expected an array of at most one decimal "
       "string"},
      {"a ticket lifetime with letters",
       [] { return Entity<Krbtpolicy>(R"({"krbmaxticketlife":["1d"]})"); },
       "error: unexpected value for field Krbmaxticketlife: got an array holding a string that is not a 64-bit "
       "decimal integer; expected an array of at most one decimal string"},
      {"the passkey lifetime is kept only at the newer level",
       [] { return Entity<Krbtpolicy>(R"({"uid":"alice","krbauthindmaxticketlife_passkey":["60"]})"); },
       k2254 ? R"(Krbtpolicy{"uid":"alice","krbauthindmaxticketlife_passkey":60})"
             : R"(Krbtpolicy{"uid":"alice"})"},
      // OTP tokens.
      {"a token with two managers, digits as a text, a listed date and flag",
       [] {
         // Several conversions in one record: ["6"] becomes 6, ["1"] becomes true, and the compact
         // date 20300102030405Z is written as 2030-01-02T03:04:05Z. The date has to sit in a
         // "__datetime__" object inside a list. Both managers are kept, in the order sent.
         return Entity<Otptoken>(
             R"({"ipatokenuniqueid":"t","managedby_user":["a","b"],"ipatokenotpdigits":["6"],"ipatokennotafter":[{"__datetime__":"20300102030405Z"}],"ipatokendisabled":["1"]})");
       },
       R"(Otptoken{"ipatokenuniqueid":"t","managedby_user":["a","b"],"ipatokendisabled":true,"ipatokennotafter":"2030-01-02T03:04:05Z","ipatokenotpdigits":6})"},
      {"token digits as a bare number", [] { return Entity<Otptoken>(R"({"ipatokenuniqueid":"t","ipatokenotpdigits":6})"); },
       "error: unexpected value for field Ipatokenotpdigits: got a number; expected an array of at most one decimal "
       "string"},
      {"token digits as a listed number",
       [] { return Entity<Otptoken>(R"({"ipatokenuniqueid":"t","ipatokenotpdigits":[6]})"); },
       "error: unexpected value for field Ipatokenotpdigits: got an array holding a number; expected an array of at "
       "most one decimal string"},
      {"a token end date as plain text",
       [] { return Entity<Otptoken>(R"({"ipatokenuniqueid":"t","ipatokennotafter":"20300102030405Z"})"); },
       "error: unexpected value for field Ipatokennotafter: got a string; expected an array of at most one "
       "__datetime__ object"},
      {"a token end date as two objects",
       [] {
         // The two dates are equal and still refused, so duplicates are not folded into one before
         // counting.
         return Entity<Otptoken>(
             R"({"ipatokenuniqueid":"t","ipatokennotafter":[{"__datetime__":"20300102030405Z"},{"__datetime__":"20300102030405Z"}]})");
       },
       "error: unexpected value for field Ipatokennotafter: got an array of 2 elements; expected at most one element"},
      {"a token disabled as the bare text TRUE",
       [] { return Entity<Otptoken>(R"({"ipatokenuniqueid":"t","ipatokendisabled":"TRUE"})"); },
       "error: unexpected value for field Ipatokendisabled: got a string; expected a boolean, or an array of at most "
       "one boolean or boolean word"},
      {"a token key as an object never shows the object",
       [] { return Entity<Otptoken>(R"({"ipatokenuniqueid":"t","ipatokenotpkey":{"k":"S3cr3t"}})"); },
       "error: unexpected value for field Ipatokenotpkey: got an object; expected a string, or an array of at most "
       "one string"},
      {"a token URI of two texts is refused without showing them",
       [] { return Entity<Otptoken>(R"({"ipatokenuniqueid":"t","uri":["otpauth://a?secret=S","b"]})"); },
       "error: unexpected value for field URI: got an array of 2 elements; expected at most one element"},
      {"a token key is masked in the text form",
       [] { return Entity<Otptoken>(R"({"ipatokenuniqueid":"t","ipatokenotpkey":"S3cr3t"})"); },
       R"(Otptoken{"ipatokenuniqueid":"t","ipatokenotpkey":"********"})"},
      // OTP configuration.
      {"OTP windows as texts",
       [] {
         // All four windows are required and arrive as lists of one decimal text. The number type
         // must hold at least 86400, the largest value used here.
         return Entity<Otpconfig>(
             R"({"ipatokentotpauthwindow":["300"],"ipatokentotpsyncwindow":["86400"],"ipatokenhotpauthwindow":["10"],"ipatokenhotpsyncwindow":["100"]})");
       },
       R"(Otpconfig{"ipatokentotpauthwindow":300,"ipatokentotpsyncwindow":86400,"ipatokenhotpauthwindow":10,"ipatokenhotpsyncwindow":100})"},
      {"an OTP window as a bare number",
       [] {
         // Only the second window is bare; the other three are well formed, so the error must name
         // that field.
         return Entity<Otpconfig>(
             R"({"ipatokentotpauthwindow":["300"],"ipatokentotpsyncwindow":86400,"ipatokenhotpauthwindow":["10"],"ipatokenhotpsyncwindow":["100"]})");
       },
       "error: unexpected value for field Ipatokentotpsyncwindow: got a number; expected an array of one decimal "
       "string"},
      {"an OTP window as an empty list",
       [] {
         // Being required, an empty window is an error. The optional krbmaxrenewableage in the
         // ticket policy row accepts the same empty list and is left out.
         return Entity<Otpconfig>(
             R"({"ipatokentotpauthwindow":[],"ipatokentotpsyncwindow":["1"],"ipatokenhotpauthwindow":["1"],"ipatokenhotpsyncwindow":["1"]})");
       },
       "error: unexpected value for field Ipatokentotpauthwindow: got an empty array; expected exactly one element"},
      // Identity providers and RADIUS proxies.
      {"a RADIUS proxy without its secret",
       [] { return Entity<Radiusproxy>(R"({"cn":"r","ipatokenradiusserver":"s"})"); },
       "error: unexpected value for field Ipatokenradiussecret: got no value; expected a string, or an array of one "
       "string"},
      {"a RADIUS proxy's secret of the wrong type is not shown",
       [] { return Entity<Radiusproxy>(R"({"cn":"r","ipatokenradiusserver":"s","ipatokenradiussecret":["a","Sh4red"]})"); },
       "error: unexpected value for field Ipatokenradiussecret: got an array of 2 elements; expected exactly one "
       "element"},
      {"a RADIUS proxy with a timeout text, and its secret masked",
       [] {
         // The secret is required for decoding but is masked when the record is written as text,
         // so its presence can be seen and its value cannot. The listed name and timeout are
         // unwrapped to "r" and 5.
         return Entity<Radiusproxy>(
             R"({"cn":["r"],"ipatokenradiusserver":"s","ipatokenradiussecret":"Sh4red","ipatokenradiustimeout":["5"]})");
       },
       R"(Radiusproxy{"cn":"r","ipatokenradiusserver":"s","ipatokenradiussecret":"********","ipatokenradiustimeout":5})"},
      {"a RADIUS timeout of two texts",
       [] {
         // The required fields are all given, so the error can come only from the timeout, whose
         // wording "at most one" marks it as optional.
         return Entity<Radiusproxy>(
             R"({"cn":"r","ipatokenradiusserver":"s","ipatokenradiussecret":"x","ipatokenradiustimeout":["5","6"]})");
       },
       "error: unexpected value for field Ipatokenradiustimeout: got an array of 2 elements; expected at most one "
       "element"},
      {"a RADIUS proxy's name as an empty list",
       [] { return Entity<Radiusproxy>(R"({"cn":[],"ipatokenradiusserver":"s","ipatokenradiussecret":"x"})"); },
       "error: unexpected value for field Cn: got an empty array; expected exactly one element"},
      {"an identity provider's scope as two texts",
       [] { return Entity<Idp>(R"({"cn":"i","ipaidpclientid":"c","ipaidpscope":["a","b"]})"); },
       "error: unexpected value for field Ipaidpscope: got an array of 2 elements; expected at most one element"},
      {"an identity provider's client secret masked, an empty scope left out",
       [] { return Entity<Idp>(R"({"cn":"i","ipaidpclientid":"c","ipaidpclientsecret":["Cl1ent"],"ipaidpscope":[]})"); },
       R"(Idp{"cn":"i","ipaidpclientid":"c","ipaidpclientsecret":"********"})"},
      // Password policies and class-of-service entries.
      {"a policy of only a priority",
       [] { return Entity<Pwpolicy>(R"({"cospriority":["10"],"krbmaxpwdlife":[]})"); },
       R"(Pwpolicy{"cospriority":10})"},
      {"a policy lifetime of two texts",
       [] { return Entity<Pwpolicy>(R"({"krbmaxpwdlife":["1","2"]})"); },
       "error: unexpected value for field Krbmaxpwdlife: got an array of 2 elements; expected at most one element"},
      {"a dictionary check of TRUE, and of yes",
       [] {
         // The bar keeps the two outcomes apart in one text. TRUE is a boolean word and yes is
         // not; the error describes the kind of value found without quoting it.
         return Entity<Pwpolicy>(R"({"ipapwddictcheck":["TRUE"]})") + "|" +
                Entity<Pwpolicy>(R"({"ipapwddictcheck":["yes"]})");
       },
       R"(Pwpolicy{"ipapwddictcheck":true}|error: unexpected value for field Ipapwddictcheck: got an array holding a string that is not a boolean word; expected a boolean, or an array of at most one boolean or boolean word)"},
      {"a priority as a bare number in a policy",
       [] { return Entity<Pwpolicy>(R"({"cospriority":10})"); },
       "error: unexpected value for field Cospriority: got a number; expected an array of at most one decimal string"},
      {"a class-of-service entry without its policy reference",
       [] { return Entity<Cosentry>(R"({"cn":"g","cospriority":["10"]})"); },
       "error: unexpected value for field Krbpwdpolicyreference: got no value; expected a string, or an array of one "
       "string"},
      {"a class-of-service entry without name or priority",
       [] { return Entity<Cosentry>(R"({"krbpwdpolicyreference":"x"})"); },
       "error: unexpected value for field Cn: got no value; expected a string, or an array of one string"},
      {"a class-of-service priority as a bare number",
       [] { return Entity<Cosentry>(R"({"cn":"g","krbpwdpolicyreference":"x","cospriority":10})"); },
       "error: unexpected value for field Cospriority: got a number; expected an array of one decimal string"},
      // Service delegation: principals and targets are lists.
      {"a rule of two member principals",
       [] {
         // The name is unwrapped from its list because it is a single text, while the three other
         // fields stay lists even when they hold one element.
         return Entity<Servicedelegationrule>(
             R"({"cn":["r"],"ipaallowedtarget_servicedelegationtarget":["t"],"ipaallowedtoimpersonate":["i"],"memberprincipal":["p1","p2"]})");
       },
       R"(Servicedelegationrule{"cn":"r","ipaallowedtarget_servicedelegationtarget":["t"],"ipaallowedtoimpersonate":["i"],"memberprincipal":["p1","p2"]})"},
      {"a target of only a name and principals",
       [] { return Entity<Servicedelegationtarget>(R"({"cn":"t","memberprincipal":["p"]})"); },
       R"(Servicedelegationtarget{"cn":"t","memberprincipal":["p"]})"},
  });
}

// These rows decode whole responses. Some results are turned into typed records, with the
// conversions and refusals seen above; others are kept as the JSON that came. A change that starts
// decoding a kept result would alter its text here.
TEST(PkiFamilyDecoding, Results) {
  Check({
      {"krbtpolicy_reset hands back the policy untouched",
       [] {
         // The lifetime stays ["86400"], where a decoded Krbtpolicy would give 86400, and the
         // unknown key x survives with its null. Both show that this result is passed through as
         // raw JSON.
         return Reply<KrbtpolicyResetResult>("krbtpolicy_reset",
                                             R"({"result":{"result":{"krbmaxticketlife":["86400"],"x":[1,null]}}})");
       },
       R"(KrbtpolicyResetResult{"result":{"krbmaxticketlife":["86400"],"x":[1,null]}})"},
      {"a vault container delete keeps texts and nulls in its value",
       [] {
         // The null inside the array keeps its place between the two texts. That differs from a
         // value that is itself null, which is left out altogether.
         return Reply<VaultcontainerDelResult>("vaultcontainer_del",
                                               R"({"result":{"result":{"failed":[]},"value":["a",null,"b"]}})");
       },
       R"(VaultcontainerDelResult{"result":{"failed":[]},"value":["a",null,"b"]})"},
      {"a vault configuration with a null value",
       [] {
         // The configuration inside is decoded as a typed record, so it must carry its transport
         // certificate. The null value beside it is no error and leaves no key.
         return Reply<VaultconfigShowResult>("vaultconfig_show",
                                             R"({"result":{"result":{"transport_cert":"T"},"value":null}})");
       },
       R"(VaultconfigShowResult{"result":{"transport_cert":"T"}})"},
      {"a retrieved vault's content is masked whole",
       [] {
         // The mask replaces the whole inner result, so neither the data nor the nonce shows, nor
         // even which keys were there. The value beside it is left readable.
         return Reply<VaultRetrieveInternalResult>(
             "vault_retrieve_internal",
             R"({"result":{"result":{"vault_data":"D4ta","nonce":"N"},"value":"v"}})");
       },
       R"(VaultRetrieveInternalResult{"result":"********","value":"v"})"},
      {"an OTP configuration with a null value",
       [] {
         // All four windows are given because the inner record is decoded with the same rules as
         // on its own; leaving one out would turn the reply into an error.
         return Reply<OtpconfigShowResult>(
             "otpconfig_show",
             R"({"result":{"result":{"ipatokentotpauthwindow":["1"],"ipatokentotpsyncwindow":["2"],"ipatokenhotpauthwindow":["3"],"ipatokenhotpsyncwindow":["4"]},"value":null}})");
       },
       R"(OtpconfigShowResult{"result":{"ipatokentotpauthwindow":1,"ipatokentotpsyncwindow":2,"ipatokenhotpauthwindow":3,"ipatokenhotpsyncwindow":4}})"},
      {"a certificate-mapping configuration without the prompt flag",
       [] { return Reply<CertmapconfigShowResult>("certmapconfig_show", R"({"result":{"result":{}}})"); },
       R"(CertmapconfigShowResult{"result":{}})"},
      {"a RADIUS proxy find with one entry lacking its secret fails whole",
       [] {
         // The first entry is complete and is still not handed back: one entry that cannot be
         // decoded fails the reply, so a caller never takes a shortened list for the full one.
         return Reply<RadiusproxyFindResult>(
             "radiusproxy_find",
             R"({"result":{"result":[{"cn":"a","ipatokenradiusserver":"s","ipatokenradiussecret":"x"},{"cn":"b","ipatokenradiusserver":"s"}],"count":2}})");
       },
       "error: unexpected value for field Ipatokenradiussecret: got no value; expected a string, or an array of one "
       "string"},
      {"a target show of only a name and principals",
       [] {
         // The result is decoded as a typed record, which is why the listed name ["t"] comes out
         // as a plain "t" while the principals remain a list.
         return Reply<ServicedelegationtargetShowResult>(
             "servicedelegationtarget_show", R"({"result":{"result":{"cn":["t"],"memberprincipal":["p"]},"value":"t"}})");
       },
       R"(ServicedelegationtargetShowResult{"result":{"cn":"t","memberprincipal":["p"]},"value":"t"})"},
      {"a delegation member reply with a rule the decoder would refuse still gives its counts",
       [] {
         // The rule has no name, which a typed decode would refuse. It is kept as raw JSON, so the
         // caller still gets the count and the failures. The text form puts failed before
         // completed, although they were sent the other way round.
         return Reply<ServicedelegationruleAddMemberResult>(
             "servicedelegationrule_add_member",
             R"({"result":{"result":{"memberprincipal":["p1","p2"]},"completed":1,"failed":{"memberprincipal":{"principal":[]}}}})");
       },
       R"(ServicedelegationruleAddMemberResult{"result":{"memberprincipal":["p1","p2"]},"failed":{"memberprincipal":{"principal":[]}},"completed":1})"},
  });
}

// A null required record is refused on the client's side, in calls with a positional text and in
// calls without one.
TEST(PkiFamilyCalls, MissingRequiredRecordsSendNothing) {
  ScriptedIpa ipa;
  auto client = ipa.Connect();
  // The connection must succeed first, so that the errors below can come only from the null
  // records.
  ASSERT_TRUE(client.ok()) << client.status().ToString();
  auto& c = **client;
  // The braced list is built in full before the loop body runs, so all six calls have been made by
  // the time the first status is checked.
  for (Status s : {c.CaIsEnabled(nullptr).status(), c.VaultFind("", nullptr).status(),
                   c.VaultconfigShow(nullptr).status(), c.VaultcontainerShow(nullptr).status(),
                   c.OtptokenAdd("", nullptr).status(), c.PwpolicyMod("g", nullptr).status()}) {
    // The whole message is compared, so callers that match on this text are covered against a
    // change of wording.
    EXPECT_EQ(s.ToString(), "reqArgs cannot be nil");
  }
  // Checked once after all the calls, as a single post from any of them would show here. It also
  // relies on Connect leaving nothing among the posts.
  EXPECT_TRUE(ipa.Posts().empty());
}

}  // namespace
}  // namespace freeipa
