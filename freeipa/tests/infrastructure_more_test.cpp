// Automount, ID views and overrides, topology, subordinate IDs, servers and
// the API metadata commands of the real description at one level: requests
// as written, entities and replies as decoded, calls refused before sending.
#include "family_test_support.h"

namespace freeipa {
namespace {

using namespace family_test;

// A text that does not parse becomes a JSON string saying so. The comparison in the case then
// fails with the offending text in view, and no case has to handle a parse error itself.
Json Parsed(std::string_view text) {
  Result<Json> j = Json::Parse(text);
  return j.ok() ? *j : Json("unparsable: " + std::string(text));
}

// Bodies are compared as whole strings, so the order of members and the absence of unset ones are
// checked along with their values. A command the level lacks gives "no such command", which
// matches none of the wanted bodies. Cases that build two bodies join them without a separator, in
// the same order as the wanted texts.
TEST(InfrastructureMoreRequests, Shapes) {
  Check({
      // Automount
      {"a map delete with no map names sends only the location",
       [] {
         // The map names are left as an empty list in the required record, and such a member is
         // dropped. Continue belongs to the optional record, where being set is what counts, so
         // false is still written.
         AutomountmapDelArgs req{.Automountlocationcn = "default"};
         AutomountmapDelOptionalArgs opt{.Continue = false};
         return Request("automountmap_del", {}, &req, &opt);
       },
       Want("automountmap_del", "[]", R"("automountlocationcn":"default","continue":false,)")},
      {"a key is reached through its location and map, in record order",
       [] {
         // The three required members come first and the optional one follows, each in the order
         // its record declares it. The empty information text is written because it was set,
         // unlike an empty member of a required record.
         AutomountkeyShowArgs req{.Automountlocationcn = "default",
                                  .Automountmapautomountmapname = "auto.home",
                                  .Automountkey = "*"};
         AutomountkeyShowOptionalArgs opt{.Automountinformation = ""};
         return Request("automountkey_show", {}, &req, &opt);
       },
       Want("automountkey_show", "[]",
            R"("automountlocationcn":"default","automountmapautomountmapname":"auto.home","automountkey":"*","automountinformation":"",)")},
      {"a location find with an empty search text",
       [] {
         // An empty positional text is still an argument, so params starts with [""] and not [].
         // The null optional record adds nothing.
         AutomountlocationFindArgs req;
         return Request("automountlocation_find", {""}, &req, nullptr);
       },
       Want("automountlocation_find", R"([""])", "")},
      // ID views
      {"unapply names no view: only the version",
       [] {
         // The required record has no value set, so the keyword object holds the version alone.
         IdviewUnapplyArgs req;
         return Request("idview_unapply", {}, &req, nullptr);
       },
       Want("idview_unapply", "[]", "")},
      {"a view delete of two names with continue false",
       [] {
         // Here the names are part of the required record and go out as a keyword array, while the
         // positional list stays empty.
         IdviewDelArgs req{.Cn = {"v1", "v2"}};
         IdviewDelOptionalArgs opt{.Continue = false};
         return Request("idview_del", {}, &req, &opt);
       },
       Want("idview_del", "[]", R"("cn":["v1","v2"],"continue":false,)")},
      // ID overrides
      {"an override show: the view and the anchor, neither positional",
       [] {
         // The anchor contains colons and is written unchanged as one string.
         IdoverrideuserShowArgs req{.Idviewcn = "v", .Ipaanchoruuid = ":IPA:example.test:1234"};
         return Request("idoverrideuser_show", {}, &req, nullptr);
       },
       Want("idoverrideuser_show", "[]", R"("idviewcn":"v","ipaanchoruuid":":IPA:example.test:1234",)")},
      {"a group override delete of two anchors",
       [] {
         // The member that is a single text in the show command is a list here, so the JSON value
         // becomes an array under the same key.
         IdoverridegroupDelArgs req{.Idviewcn = "v", .Ipaanchoruuid = {"a1", "a2"}};
         return Request("idoverridegroup_del", {}, &req, nullptr);
       },
       Want("idoverridegroup_del", "[]", R"("idviewcn":"v","ipaanchoruuid":["a1","a2"],)")},
      {"an override find with a search text and no view name",
       [] {
         // The search text is handed over as a positional argument, yet this command writes it as
         // the keyword "criteria" and leaves the positional list empty. Compare
         // automountlocation_find above, where the same kind of argument stays positional. The
         // view name is an unset required member and is dropped without an error.
         IdoverrideuserFindArgs req;
         return Request("idoverrideuser_find", {"alice"}, &req, nullptr);
       },
       Want("idoverrideuser_find", "[]", R"("criteria":"alice",)")},
      {"adding no certificates sends no certificate key; two are sent as given",
       [] {
         // The two records differ in the certificate list alone. Empty, it leaves no key behind;
         // filled, it keeps a plain string and a "__base64__" object side by side, neither
         // converted into the other's form.
         IdoverrideuserAddCertArgs none{.Idviewcn = "v", .Ipaanchoruuid = "a"};
         IdoverrideuserAddCertArgs two{.Idviewcn = "v", .Ipaanchoruuid = "a",
                                       .Usercertificate = {Json("MIIB"), Parsed(R"({"__base64__":"MIIC"})")}};
         return Request("idoverrideuser_add_cert", {}, &none, nullptr) +
                Request("idoverrideuser_add_cert", {}, &two, nullptr);
       },
       Want("idoverrideuser_add_cert", "[]", R"("idviewcn":"v","ipaanchoruuid":"a",)") +
           Want("idoverrideuser_add_cert", "[]",
                R"("idviewcn":"v","ipaanchoruuid":"a","usercertificate":["MIIB",{"__base64__":"MIIC"}],)")},
      {"an override's uid number of 0 is sent when present",
       [] {
         IdoverrideuserModArgs req{.Idviewcn = "v", .Ipaanchoruuid = "a"};
         // Both members are optional and set, so 0 and the empty list are written as 0 and []. A
         // caller can thus ask for these values explicitly, which leaving the members unset would
         // not do.
         IdoverrideuserModOptionalArgs opt{.Uidnumber = 0, .Ipasshpubkey = std::vector<std::string>{}};
         return Request("idoverrideuser_mod", {}, &req, &opt);
       },
       Want("idoverrideuser_mod", "[]", R"("idviewcn":"v","ipaanchoruuid":"a","uidnumber":0,"ipasshpubkey":[],)")},
      // Topology
      {"a segment find: the search text always, by name; an empty suffix never",
       [] {
         // The two required values follow different rules. The search text is an argument of the
         // call and is written even when empty, whereas the suffix is a plain record member and
         // disappears when empty.
         TopologysegmentFindArgs none;
         TopologysegmentFindArgs domain{.Topologysuffixcn = "domain"};
         return Request("topologysegment_find", {""}, &none, nullptr) +
                Request("topologysegment_find", {""}, &domain, nullptr);
       },
       Want("topologysegment_find", "[]", R"("criteria":"",)") +
           Want("topologysegment_find", "[]", R"("criteria":"","topologysuffixcn":"domain",)")},
      {"a segment delete without and with names",
       [] {
         // The suffix is required but the segment names are optional for this command, so passing
         // a null optional record leaves "cn" out altogether. In the view delete above the names
         // are in the required record instead.
         TopologysegmentDelArgs req{.Topologysuffixcn = "ca"};
         TopologysegmentDelOptionalArgs opt{.Cn = std::vector<std::string>{"a-to-b", "b-to-c"}};
         return Request("topologysegment_del", {}, &req, nullptr) + Request("topologysegment_del", {}, &req, &opt);
       },
       Want("topologysegment_del", "[]", R"("topologysuffixcn":"ca",)") +
           Want("topologysegment_del", "[]", R"("topologysuffixcn":"ca","cn":["a-to-b","b-to-c"],)")},
      {"a reinitialize with left false sends it",
       [] {
         TopologysegmentReinitializeArgs req{.Topologysuffixcn = "domain"};
         // Left is set to false explicitly. Dropping it as a default would make the request look
         // the same as one where no direction was chosen.
         TopologysegmentReinitializeOptionalArgs opt{.Cn = "a-to-b", .Left = false};
         return Request("topologysegment_reinitialize", {}, &req, &opt);
       },
       Want("topologysegment_reinitialize", "[]", R"("topologysuffixcn":"domain","cn":"a-to-b","left":false,)")},
      // Subordinate IDs
      {"a match on uid number 0 sends no number",
       [] {
         // The number is a plain required member, for which 0 counts as empty and is left out.
         // This is the opposite of the override's optional uid number, where a set 0 is written.
         SubidMatchArgs req{.Ipasubuidnumber = 0};
         return Request("subid_match", {""}, &req, nullptr);
       },
       Want("subid_match", R"([""])", "")},
      {"an add with an empty id and owner keeps the positional text",
       [] {
         SubidAddArgs req;
         // 2147483648 is one more than the largest signed 32-bit integer, so the body shows that
         // the number is carried in a wider type and is not turned negative.
         SubidAddOptionalArgs opt{.Ipasubuidnumber = 2147483648};
         return Request("subid_add", {""}, &req, &opt);
       },
       Want("subid_add", R"([""])", R"("ipasubuidnumber":2147483648,)")},
      {"generate and a delete of no ids send only the version",
       [] {
         // Neither record has a value set, and the empty id list of the delete is dropped instead
         // of being written as [].
         SubidGenerateArgs gen;
         SubidDelArgs del;
         return Request("subid_generate", {}, &gen, nullptr) + Request("subid_del", {}, &del, nullptr);
       },
       Want("subid_generate", "[]", "") + Want("subid_del", "[]", "")},
      // Servers
      {"a server find with an empty search text",
       [] {
         // The empty text stays in the positional list, as in the location find above.
         ServerFindArgs req;
         return Request("server_find", {""}, &req, nullptr);
       },
       Want("server_find", R"([""])", "")},
      {"a server delete of no names and of two",
       [] {
         // The first body has no "cn" key at all, the second has both names in the order given.
         ServerDelArgs none;
         ServerDelArgs two{.Cn = {"a.example.test", "b.example.test"}};
         return Request("server_del", {}, &none, nullptr) + Request("server_del", {}, &two, nullptr);
       },
       Want("server_del", "[]", "") + Want("server_del", "[]", R"("cn":["a.example.test","b.example.test"],)")},
      {"a present empty location is sent; requests are never masked",
       [] {
         ServerModArgs req{.Cn = "s"};
         // A JSON value holding an empty string is still a value, so the key is written with "".
         ServerModOptionalArgs empty{.IpalocationLocation = Json("")};
         // The salt must reach the server as given. Masking belongs to the text form of results,
         // as the role show case among the results checks with a similar key.
         ServerModOptionalArgs salted{.IpalocationLocation = Parsed(R"({"IpaVaultSalt":"s4lt"})")};
         return Request("server_mod", {}, &req, &empty) + Request("server_mod", {}, &req, &salted);
       },
       Want("server_mod", "[]", R"("cn":"s","ipalocation_location":"",)") +
           Want("server_mod", "[]", R"("cn":"s","ipalocation_location":{"IpaVaultSalt":"s4lt"},)")},
      // API metadata
      {"ping with an empty record",
       [] {
         // The record carries no arguments, but one is still passed; the calls test at the end
         // checks that a null record is refused.
         PingArgs req;
         return Request("ping", {}, &req, nullptr);
       },
       Want("ping", "[]", "")},
      {"an output show with an empty name sends only the command",
       [] {
         // The output's own name is a required member left empty, so it vanishes and the request
         // is sent without it.
         OutputShowArgs req{.CommandfullName = "user_add"};
         return Request("output_show", {}, &req, nullptr);
       },
       Want("output_show", "[]", R"("commandfull_name":"user_add",)")},
      {"schema fingerprints: present and empty is sent, absent is not",
       [] {
         // The same required record is used twice, so the difference between the bodies comes from
         // the optional record alone: a set empty list gives [], a null record gives no key.
         SchemaArgs req;
         SchemaOptionalArgs empty{.KnownFingerprints = std::vector<std::string>{}};
         return Request("schema", {}, &req, &empty) + Request("schema", {}, &req, nullptr);
       },
       Want("schema", "[]", R"("known_fingerprints":[],)") + Want("schema", "[]", "")},
  });
}

// In text forms a present, empty list is written as null and an absent one
// not at all; a required integer of 0 is left out like any empty plain member.
TEST(InfrastructureMoreDecoding, Entities) {
  // Each wanted text is either the type's name with its members or "error: " with the decoder's
  // message. Members appear in the order of the record, not of the input. Where a case joins
  // several outputs that include errors, a "|" usually marks where one ends and the next begins.
  Check({
      // Automount
      {"a map description from one text, a list of one, an empty list",
       [] {
         // One text and a list of one give the same value. An empty list counts as no description,
         // so the member is missing from the text form and does not appear as "".
         return Entity<Automountmap>(R"({"automountmapname":"m","description":"d"})") +
                Entity<Automountmap>(R"({"automountmapname":"m","description":["d"]})") +
                Entity<Automountmap>(R"({"automountmapname":"m","description":[]})");
       },
       R"(Automountmap{"automountmapname":"m","description":"d"})"
       R"(Automountmap{"automountmapname":"m","description":"d"})"
       R"(Automountmap{"automountmapname":"m"})"},
      {"a map description of two texts",
       [] { return Entity<Automountmap>(R"({"automountmapname":"m","description":["a","b"]})"); },
       "error: unexpected value for field Description: got an array of 2 elements; expected at most one element"},
      {"a map description as a number",
       [] { return Entity<Automountmap>(R"({"automountmapname":"m","description":5})"); },
       "error: unexpected value for field Description: got a number; expected a string, or an array of at most one "
       "string"},
      {"a location name of two texts",
       [] { return Entity<Automountlocation>(R"({"cn":["a","b"]})"); },
       "error: unexpected value for field Cn: got an array of 2 elements; expected exactly one element"},
      {"a key, member named like its record, and its information",
       [] {
         return Entity<Automountkey>(R"({"automountkey":["*"],"automountinformation":["-rw srv:/home/&"]})") +
                Entity<Automountkey>(R"({"automountkey":"*"})");
       },
       R"(Automountkey{"automountkey":"*","automountinformation":"-rw srv:/home/\u0026"})"
       "error: unexpected value for field Automountinformation: got no value; expected a string, or an array of one "
       "string"},
      // ID views
      {"a view's overrides and hosts are required in order",
       [] {
         // Each input supplies one more required member than the last, which moves the error on to
         // the next missing one. Decoding stops at the first failure, so a single message is
         // reported even when three members are missing.
         return Entity<Idview>(R"({"cn":"v"})") + "|" +
                Entity<Idview>(R"({"cn":"v","useroverrides":"u"})") + "|" +
                Entity<Idview>(R"({"cn":"v","useroverrides":"u","groupoverrides":"g"})");
       },
       "error: unexpected value for field Useroverrides: got no value; expected a string, or an array of one string|"
       "error: unexpected value for field Groupoverrides: got no value; expected a string, or an array of one string|"
       "error: unexpected value for field Appliedtohosts: got no value; expected a string, or an array of one string"},
      {"a view from lists of one, with an empty resolution order",
       [] {
         // The lists of one are unwrapped for the required members. The resolution order is
         // optional, so its empty list is accepted and leaves the member out.
         return Entity<Idview>(
             R"({"cn":["v"],"useroverrides":["u"],"groupoverrides":["g"],"appliedtohosts":["h"],"ipadomainresolutionorder":[]})");
       },
       R"(Idview{"cn":"v","useroverrides":"u","groupoverrides":"g","appliedtohosts":"h"})"},
      {"a view's user overrides as two texts and as none",
       [] {
         // A required single value accepts neither more nor fewer than one element. An optional
         // one would accept the empty list, which is why its messages say "at most one" where
         // these say "exactly one".
         return Entity<Idview>(R"({"cn":"v","useroverrides":["a","b"]})") + "|" +
                Entity<Idview>(R"({"cn":"v","useroverrides":[]})");
       },
       "error: unexpected value for field Useroverrides: got an array of 2 elements; expected exactly one element|"
       "error: unexpected value for field Useroverrides: got an empty array; expected exactly one element"},
      // ID overrides
      {"ssh keys from one text and from an empty list",
       [] {
         // Keys form a list, so a single text becomes a list of one. An empty list stays present
         // and is written as null, which keeps it distinguishable from a reply without the member.
         return Entity<Idoverrideuser>(R"({"ipaanchoruuid":"a","ipasshpubkey":"ssh-ed25519 AAAA"})") +
                Entity<Idoverrideuser>(R"({"ipaanchoruuid":"a","ipasshpubkey":[]})");
       },
       R"(Idoverrideuser{"ipaanchoruuid":"a","ipasshpubkey":["ssh-ed25519 AAAA"]})"
       R"(Idoverrideuser{"ipaanchoruuid":"a","ipasshpubkey":null})"},
      {"ssh keys as a number",
       [] { return Entity<Idoverrideuser>(R"({"ipaanchoruuid":"a","ipasshpubkey":5})"); },
       "error: unexpected value for field Ipasshpubkey: got a number; expected a string, or an array of strings"},
      {"a uid number from one decimal text",
       [] { return Entity<Idoverrideuser>(R"({"ipaanchoruuid":"a","uidnumber":["1000"]})"); },
       R"(Idoverrideuser{"ipaanchoruuid":"a","uidnumber":1000})"},
      {"a uid number as a bare number",
       [] { return Entity<Idoverrideuser>(R"({"ipaanchoruuid":"a","uidnumber":1000})"); },
       "error: unexpected value for field Uidnumber: got a number; expected an array of at most one decimal string"},
      {"a uid number of two texts",
       [] { return Entity<Idoverrideuser>(R"({"ipaanchoruuid":"a","uidnumber":["1","2"]})"); },
       "error: unexpected value for field Uidnumber: got an array of 2 elements; expected at most one element"},
      {"a uid number that is not decimal",
       [] { return Entity<Idoverrideuser>(R"({"ipaanchoruuid":"a","uidnumber":["0x10"]})"); },
       "error: unexpected value for field Uidnumber: got an array holding a string that is not a 64-bit decimal "
       "integer; expected an array of at most one decimal string"},
      {"certificates never refuse: a list, one text, a list holding null, an object",
       [] {
         // A list whose elements are all usable is taken element by element. A null inside makes
         // the decoder keep the whole array as one element, hence the doubled brackets in
         // ["c1",null] wrapped once more. A single text or object is wrapped in the same way, so
         // nothing the server sent is lost.
         return Entity<Idoverrideuser>(R"({"ipaanchoruuid":"a","usercertificate":["c1",{"__base64__":"c2"}]})") +
                Entity<Idoverrideuser>(R"({"ipaanchoruuid":"a","usercertificate":"c1"})") +
                Entity<Idoverrideuser>(R"({"ipaanchoruuid":"a","usercertificate":["c1",null]})") +
                Entity<Idoverrideuser>(R"({"ipaanchoruuid":"a","usercertificate":{"x":1}})");
       },
       R"(Idoverrideuser{"ipaanchoruuid":"a","usercertificate":["c1",{"__base64__":"c2"}]})"
       R"(Idoverrideuser{"ipaanchoruuid":"a","usercertificate":["c1"]})"
       R"(Idoverrideuser{"ipaanchoruuid":"a","usercertificate":[["c1",null]]})"
       R"(Idoverrideuser{"ipaanchoruuid":"a","usercertificate":[{"x":1}]})"},
      {"certificates absent, null and empty",
       [] {
         // An absent member and a null one both leave the list unset. An empty array sets it to an
         // empty list, which the text form shows as null, so null in the output does not mean null
         // in the input.
         return Entity<Idoverrideuser>(R"({"ipaanchoruuid":"a"})") +
                Entity<Idoverrideuser>(R"({"ipaanchoruuid":"a","usercertificate":null})") +
                Entity<Idoverrideuser>(R"({"ipaanchoruuid":"a","usercertificate":[]})");
       },
       R"(Idoverrideuser{"ipaanchoruuid":"a"})"
       R"(Idoverrideuser{"ipaanchoruuid":"a"})"
       R"(Idoverrideuser{"ipaanchoruuid":"a","usercertificate":null})"},
      {"a group override without an anchor, and with two names",
       [] {
         // The first input has a usable name but no anchor, and the anchor is required. The second
         // has its anchor, so decoding gets as far as the name, which may be missing but may not
         // hold two values.
         return Entity<Idoverridegroup>(R"({"cn":"g"})") + "|" +
                Entity<Idoverridegroup>(R"({"ipaanchoruuid":"a","cn":["g","h"]})");
       },
       "error: unexpected value for field Ipaanchoruuid: got no value; expected a string, or an array of one string|"
       "error: unexpected value for field Cn: got an array of 2 elements; expected at most one element"},
      // Topology
      {"a segment without a direction",
       [] {
         // Both nodes are given, so the direction is the first required member found missing.
         return Entity<Topologysegment>(
             R"({"cn":"s","iparepltoposegmentleftnode":"a","iparepltoposegmentrightnode":"b"})");
       },
       "error: unexpected value for field Iparepltoposegmentdirection: got no value; expected a string, or an array "
       "of one string"},
      {"a segment's timeout and enabled flag text",
       [] {
         // The shared beginning has no closing brace. Each input below adds its own members,
         // starting with a comma, and closes the object.
         const char* base =
             R"({"cn":"s","iparepltoposegmentleftnode":"a","iparepltoposegmentrightnode":"b","iparepltoposegmentdirection":"both")";
         // The timeout is turned into a number from a list holding decimal text, so ["120"] gives
         // 120, while a bare 120 and the text "2m" are refused. The enabled flag stays the text
         // "on" and is not made a boolean; it may come as a text or a list, and an empty list
         // leaves it out.
         return Entity<Topologysegment>(std::string(base) +
                                        R"(,"nsds5replicatimeout":["120"],"nsds5replicaenabled":["on"]})") +
                Entity<Topologysegment>(std::string(base) + R"(,"nsds5replicaenabled":"on"})") +
                Entity<Topologysegment>(std::string(base) + R"(,"nsds5replicaenabled":[]})") + "|" +
                Entity<Topologysegment>(std::string(base) + R"(,"nsds5replicatimeout":120})") + "|" +
                Entity<Topologysegment>(std::string(base) + R"(,"nsds5replicatimeout":["2m"]})");
       },
       R"(Topologysegment{"cn":"s","iparepltoposegmentleftnode":"a","iparepltoposegmentrightnode":"b","iparepltoposegmentdirection":"both","nsds5replicatimeout":120,"nsds5replicaenabled":"on"})"
       R"(Topologysegment{"cn":"s","iparepltoposegmentleftnode":"a","iparepltoposegmentrightnode":"b","iparepltoposegmentdirection":"both","nsds5replicaenabled":"on"})"
       R"(Topologysegment{"cn":"s","iparepltoposegmentleftnode":"a","iparepltoposegmentrightnode":"b","iparepltoposegmentdirection":"both"})"
       "|error: unexpected value for field Nsds5replicatimeout: got a number; expected an array of at most one "
       "decimal string"
       "|error: unexpected value for field Nsds5replicatimeout: got an array holding a string that is not a 64-bit "
       "decimal integer; expected an array of at most one decimal string"},
      {"a suffix with two configuration roots",
       [] { return Entity<Topologysuffix>(R"({"cn":"domain","iparepltopoconfroot":["a","b"]})"); },
       "error: unexpected value for field Iparepltopoconfroot: got an array of 2 elements; expected exactly one "
       "element"},
      // Subordinate IDs
      {"a uid number beyond 32 bits, a count from text, an empty gid count",
       [] {
         // 2147483648 does not fit a signed 32-bit integer but fits 64 bits, so it decodes
         // exactly. The number 9223372036854775808 in the next case is one above the signed 64-bit
         // maximum and is refused instead of wrapping round.
         return Entity<Subid>(
             R"({"ipauniqueid":"u","ipaowner":"o","ipasubuidnumber":["2147483648"],"ipasubuidcount":["65536"],"ipasubgidcount":[]})");
       },
       R"(Subid{"ipauniqueid":"u","ipaowner":"o","ipasubuidnumber":2147483648,"ipasubuidcount":65536})"},
      {"a uid number beyond 64 bits",
       [] { return Entity<Subid>(R"({"ipauniqueid":"u","ipaowner":"o","ipasubuidnumber":["9223372036854775808"]})"); },
       "error: unexpected value for field Ipasubuidnumber: got an array holding a string that is not a 64-bit "
       "decimal integer; expected an array of at most one decimal string"},
      {"a count as a bare number",
       [] { return Entity<Subid>(R"({"ipauniqueid":"u","ipaowner":"o","ipasubuidcount":65536})"); },
       "error: unexpected value for field Ipasubuidcount: got a number; expected an array of at most one decimal "
       "string"},
      {"an entry without an owner",
       [] { return Entity<Subid>(R"({"ipauniqueid":"u"})"); },
       "error: unexpected value for field Ipaowner: got no value; expected a string, or an array of one string"},
      // Servers
      {"domain levels from text, and as a bare number, and as two",
       [] {
         // The tail supplies the other required members and closes the object, so the three inputs
         // differ in the form of the minimum level alone.
         const char* tail = R"(,"ipamaxdomainlevel":["1"],"service_relative_weight":"100%"})";
         // The first input decodes, with the minimum level read as 0 from ["0"]. It is missing
         // from the expected text because a required integer of 0 is not written, not because
         // decoding skipped it. The other two fail at the minimum level, before the tail's members
         // matter.
         return Entity<Server>(std::string(R"({"cn":"s","ipamindomainlevel":["0"])") + tail) + "|" +
                Entity<Server>(std::string(R"({"cn":"s","ipamindomainlevel":0)") + tail) + "|" +
                Entity<Server>(std::string(R"({"cn":"s","ipamindomainlevel":["0","1"])") + tail);
       },
       R"(Server{"cn":"s","ipamaxdomainlevel":1,"service_relative_weight":"100%"}|)"
       "error: unexpected value for field Ipamindomainlevel: got a number; expected an array of one decimal string|"
       "error: unexpected value for field Ipamindomainlevel: got an array of 2 elements; expected exactly one element"},
      {"a server without a relative weight",
       [] { return Entity<Server>(R"({"cn":"s","ipamindomainlevel":["0"],"ipamaxdomainlevel":["1"]})"); },
       "error: unexpected value for field ServiceRelativeWeight: got no value; expected a string, or an array of one "
       "string"},
      {"roles from one text and from none; the location kept whatever its form",
       [] {
         // The minimum level is again "0", so neither expected text mentions it.
         const char* head =
             R"({"cn":"s","ipamindomainlevel":["0"],"ipamaxdomainlevel":["1"],"service_relative_weight":"w")";
         // A single role text becomes a list of one and an empty list is written as null. The
         // location is kept as raw JSON, so an array of objects and a plain text both pass through
         // unchanged. The expected text places the location before the weight, although the input
         // has them the other way round.
         return Entity<Server>(std::string(head) +
                               R"(,"enabled_role_servrole":"CA server","ipalocation_location":[{"idnsname":"eu"}]})") +
                Entity<Server>(std::string(head) + R"(,"enabled_role_servrole":[],"ipalocation_location":"eu"})");
       },
       R"(Server{"cn":"s","ipamaxdomainlevel":1,"ipalocation_location":[{"idnsname":"eu"}],"service_relative_weight":"w","enabled_role_servrole":["CA server"]})"
       R"(Server{"cn":"s","ipamaxdomainlevel":1,"ipalocation_location":"eu","service_relative_weight":"w","enabled_role_servrole":null})"},
      {"a role's status, a member named like a library type",
       [] {
         // The server and role names are complete in all three inputs, so the outcome depends on
         // the status: none is accepted and left out, one is unwrapped, two are refused.
         const char* head = R"({"server_server":"s","role_servrole":"CA server")";
         return Entity<ServerRole>(std::string(head) + R"(,"status":[]})") +
                Entity<ServerRole>(std::string(head) + R"(,"status":"enabled"})") + "|" +
                Entity<ServerRole>(std::string(head) + R"(,"status":["enabled","absent"]})");
       },
       R"(ServerRole{"server_server":"s","role_servrole":"CA server"})"
       R"(ServerRole{"server_server":"s","role_servrole":"CA server","status":"enabled"}|)"
       "error: unexpected value for field Status: got an array of 2 elements; expected at most one element"},
      // API metadata
      {"a class, command or topic without a version, or with null",
       [] {
         // A null version is treated like a missing one, so all three types give the same message.
         // The full name is present each time and does not help, since the version is required by
         // itself.
         return Entity<Class>(R"({"name":"user","full_name":"user/1"})") + "|" +
                Entity<Command>(R"({"name":"user_add","version":null,"full_name":"user_add/1"})") + "|" +
                Entity<Topic>(R"({"name":"user","full_name":"user/1"})");
       },
       "error: unexpected value for field Version: got no value; expected a string, or an array of one string|"
       "error: unexpected value for field Version: got no value; expected a string, or an array of one string|"
       "error: unexpected value for field Version: got no value; expected a string, or an array of one string"},
      {"neither name nor version: only the name is reported",
       [] { return Entity<Class>(R"({"full_name":"user/1"})"); },
       "error: unexpected value for field Name: got no value; expected a string, or an array of one string"},
      {"a full name of one, none, two",
       [] {
         // The open beginning ends at the colon, so each input adds just the value and the closing
         // brace. The full name is required, which makes the empty list an error.
         const char* head = R"({"name":"user","version":"1","full_name":)";
         return Entity<Topic>(std::string(head) + R"(["user/1"]})") + "|" +
                Entity<Topic>(std::string(head) + "[]}") + "|" +
                Entity<Topic>(std::string(head) + R"(["a","b"]})");
       },
       R"(Topic{"name":"user","version":"1","full_name":"user/1"}|)"
       "error: unexpected value for field FullName: got an empty array; expected exactly one element|"
       "error: unexpected value for field FullName: got an array of 2 elements; expected exactly one element"},
      {"a doc of none and of two",
       [] {
         // Built like the full name case, but the doc is optional, so here the empty list is
         // accepted and leaves the member out.
         const char* head = R"({"name":"n","version":"1","full_name":"f","doc":)";
         return Entity<Class>(std::string(head) + "[]}") + "|" + Entity<Class>(std::string(head) + R"(["a","b"]})");
       },
       R"(Class{"name":"n","version":"1","full_name":"f"}|)"
       "error: unexpected value for field Doc: got an array of 2 elements; expected at most one element"},
      {"excludes from one text, none, and a number inside",
       [] {
         // One element of the wrong type refuses the whole list; "cli" is not kept on its own. The
         // certificates above follow a looser rule and keep such values as raw JSON.
         return Entity<Output>(R"({"name":"o","exclude":"cli"})") + Entity<Output>(R"({"name":"o","exclude":[]})") +
                "|" + Entity<Output>(R"({"name":"o","exclude":["cli",1]})");
       },
       R"(Output{"name":"o","exclude":["cli"]})"
       R"(Output{"name":"o","exclude":null})"
       "|error: unexpected value for field Exclude: got an array holding a number; expected a string, or an array of "
       "strings"},
      {"a parameter's required flag: true, [true], [TRUE]; members named like C++ words",
       [] {
         // A boolean, a list holding one, and a list holding the word in capitals all decode to
         // true. The first input also shows the record's order in the text form: type comes before
         // required, though it was sent last.
         return Entity<Param>(R"({"name":"p","required":true,"default":["x"],"type":"str"})") +
                Entity<Param>(R"({"name":"p","required":[true]})") +
                Entity<Param>(R"({"name":"p","required":["TRUE"]})");
       },
       R"(Param{"name":"p","type":"str","required":true,"default":["x"]})"
       R"(Param{"name":"p","required":true})"
       R"(Param{"name":"p","required":true})"},
      {"a parameter's required flag as bare text and as two",
       [] {
         // The word form is accepted inside a list but not by itself, so "true" fails where
         // ["TRUE"] in the case above succeeds. Two elements are refused even though both are
         // booleans.
         return Entity<Param>(R"({"name":"p","required":"true"})") + "|" +
                Entity<Param>(R"({"name":"p","required":[true,false]})");
       },
       "error: unexpected value for field Required: got a string; expected a boolean, or an array of at most one "
       "boolean or boolean word|"
       "error: unexpected value for field Required: got an array of 2 elements; expected at most one element"},
      {"a parameter default holding a number, and a bare number",
       [] {
         // The message tells the two failures apart: a number inside an array is named as the
         // array's content, a bare number as the value itself.
         return Entity<Param>(R"({"name":"p","default":["a",1]})") + "|" +
                Entity<Param>(R"({"name":"p","default":1})");
       },
       "error: unexpected value for field Default: got an array holding a number; expected a string, or an array of "
       "strings|"
       "error: unexpected value for field Default: got a number; expected a string, or an array of strings"},
      {"the command's class and attribute are read only into a command",
       [] {
         // The same body goes to both types. Class has no use for the last two members and ignores
         // them without an error, so extra members in a reply do not make decoding fail.
         const char* body = R"({"name":"n","version":"1","full_name":"f","obj_class":"user","attr_name":"uid"})";
         return Entity<Command>(body) + Entity<Class>(body);
       },
       R"(Command{"name":"n","version":"1","full_name":"f","obj_class":"user","attr_name":"uid"})"
       R"(Class{"name":"n","version":"1","full_name":"f"})"},
  });
}

// These cases start from a whole reply body, so the outer "result" envelope is unwrapped before
// the command's own result is decoded. They show which results are decoded into typed entities,
// where a bad entry is an error, and which are kept as raw JSON, where it is not.
TEST(InfrastructureMoreDecoding, Results) {
  Check({
      {"a key find with one entry lacking its information fails whole",
       [] {
         // The first entry is complete, yet the caller gets the error of the second and no partial
         // list.
         return Reply<AutomountkeyFindResult>(
             "automountkey_find",
             R"({"result":{"result":[{"automountkey":"a","automountinformation":"x"},{"automountkey":"b"}],"count":2}})");
       },
       "error: unexpected value for field Automountinformation: got no value; expected a string, or an array of one "
       "string"},
      {"tofiles and add-indirect keep what the server sent",
       [] {
         // Neither result has a typed form, so nested arrays, numbers and nulls survive. The
         // expected text has "keys" before "maps" although they were sent the other way round, so
         // the order of raw members must not be relied on.
         return Reply<AutomountlocationTofilesResult>("automountlocation_tofiles",
                                                      R"({"result":{"result":{"maps":[1,"x"],"keys":{}}}})") +
                Reply<AutomountmapAddIndirectResult>("automountmap_add_indirect",
                                                     R"({"result":{"result":{"anything":[null]}}})");
       },
       R"(AutomountlocationTofilesResult{"result":{"keys":{},"maps":[1,"x"]}})"
       R"(AutomountmapAddIndirectResult{"result":{"anything":[null]}})"},
      {"a null result", [] { return Reply<AutomountmapShowResult>("automountmap_show", R"({"result":null})"); },
       "error: missing result in response"},
      {"an apply report: completed as a number, succeeded as read",
       [] {
         // The count is accepted as a bare number here, whereas an entity's uid number must come
         // as decimal text in a list. This reply also has no inner "result", as the report's
         // members sit directly in the envelope.
         return Reply<IdviewApplyResult>(
             "idview_apply",
             R"({"result":{"completed":2,"succeeded":{"host":["h1","h2"]}}})");
       },
       R"(IdviewApplyResult{"succeeded":{"host":["h1","h2"]},"completed":2})"},
      {"a view find with one bad entry gives no views",
       [] {
         // View "a" has every required member, so the error can come from "b" alone, whose first
         // missing member is its user overrides.
         return Reply<IdviewFindResult>(
             "idview_find",
             R"({"result":{"result":[{"cn":"a","useroverrides":"u","groupoverrides":"g","appliedtohosts":"h"},{"cn":"b"}],"count":2}})");
       },
       "error: unexpected value for field Useroverrides: got no value; expected a string, or an array of one string"},
      {"a group override delete gives its names as a list",
       [] {
         // The value holds the two deleted anchors as an array, not joined into one text.
         return Reply<IdoverridegroupDelResult>("idoverridegroup_del",
                                                R"({"result":{"result":{"failed":[]},"value":["a1","a2"]}})");
       },
       R"(IdoverridegroupDelResult{"result":{"failed":[]},"value":["a1","a2"]})"},
      {"removing a certificate keeps an override the decoder would refuse",
       [] {
         // As an Idoverrideuser this object would fail twice: it has no anchor, and its uid number
         // is a bare 5. The result is kept as raw JSON, so neither rule applies to it.
         return Reply<IdoverrideuserRemoveCertResult>("idoverrideuser_remove_cert",
                                                      R"({"result":{"result":{"uidnumber":5}}})");
       },
       R"(IdoverrideuserRemoveCertResult{"result":{"uidnumber":5}})"},
      {"a segment find with an entry lacking its direction",
       [] {
         // The find decodes its entries as Topologysegment, so the rule tested there for a single
         // segment fails the whole reply here.
         return Reply<TopologysegmentFindResult>(
             "topologysegment_find",
             R"({"result":{"result":[{"cn":"s","iparepltoposegmentleftnode":"a","iparepltoposegmentrightnode":"b"}],"count":1}})");
       },
       "error: unexpected value for field Iparepltoposegmentdirection: got no value; expected a string, or an array "
       "of one string"},
      {"verify keeps its result as sent",
       [] {
         // The boolean false and the number 4 are both written, since omitting empty plain members
         // applies to typed records and not to raw JSON.
         return Reply<TopologysuffixVerifyResult>("topologysuffix_verify",
                                                  R"({"result":{"result":{"in_order":false,"max_agmts":4}}})");
       },
       R"(TopologysuffixVerifyResult{"result":{"in_order":false,"max_agmts":4}})"},
      {"a match keeps an entry without an owner",
       [] {
         // The entry without an owner would be refused as a Subid, and the null is no entry at
         // all. Both are kept in place, so callers of this command have to check the elements
         // themselves.
         return Reply<SubidMatchResult>("subid_match",
                                        R"({"result":{"result":[{"ipauniqueid":"u"},null],"count":1}})");
       },
       R"(SubidMatchResult{"result":[{"ipauniqueid":"u"},null],"count":1})"},
      {"a server find with an entry lacking its relative weight",
       [] {
         // Both domain levels are valid lists of one, which lets decoding get as far as the
         // missing weight.
         return Reply<ServerFindResult>(
             "server_find",
             R"({"result":{"result":[{"cn":"s","ipamindomainlevel":["0"],"ipamaxdomainlevel":["1"]}],"count":1}})");
       },
       "error: unexpected value for field ServiceRelativeWeight: got no value; expected a string, or an array of one "
       "string"},
      {"a role show keeps its value whatever its form, secret keys masked in the text",
       [] {
         // The value arrives as a list holding an object and is kept in that form. In the text
         // form the key stays readable and its content is replaced by asterisks, even this deep
         // inside a raw value, so results can be printed without showing the salt.
         return Reply<ServerRoleShowResult>(
             "server_role_show",
             R"({"result":{"result":{"server_server":"s","role_servrole":"r"},"value":[{"ipaVaultSalt":"x"}]}})");
       },
       R"(ServerRoleShowResult{"result":{"server_server":"s","role_servrole":"r"},"value":[{"ipaVaultSalt":"********"}]})"},
      {"a command find with one command lacking its version fails whole",
       [] {
         // Command "a" is complete, so the failure comes from "b", which has a full name but no
         // version.
         return Reply<CommandFindResult>(
             "command_find",
             R"({"result":{"result":[{"name":"a","version":"1","full_name":"a/1"},{"name":"b","full_name":"b/1"}],"count":2}})");
       },
       "error: unexpected value for field Version: got no value; expected a string, or an array of one string"},
      {"whoami without arguments writes nothing empty",
       [] { return Reply<WhoamiResult>("whoami", R"({"result":{"object":""}})"); }, "WhoamiResult{}"},
      {"plug-ins counted in text",
       [] { return Reply<PluginsResult>("plugins", R"({"result":{"count":"3"}})").substr(0, 6); }, "error:"},
  });
}

// Even a command without arguments needs its record, and a null pointer must be refused before
// anything is sent. Both halves of that rule are tested: the refused calls leave no post behind,
// and a call with an empty record does get through.
TEST(InfrastructureMoreCalls, EmptyRecordsAreStillRequired) {
  // No reply is scripted, so a JSON post is answered with the default empty result object.
  ScriptedIpa ipa;
  auto client = ipa.Connect();
  // The client is dereferenced next, so the test has to stop here if connecting failed.
  ASSERT_TRUE(client.ok()) << client.status().ToString();
  const Client& c = **client;
  // The lambdas refer to the client by reference, which works because Check runs them before it
  // returns.
  Check({
      {"ping", [&] { return c.Ping(nullptr).status().ToString(); }, "reqArgs cannot be nil"},
      {"server find", [&] { return c.ServerFind("", nullptr).status().ToString(); }, "reqArgs cannot be nil"},
      {"server role find", [&] { return c.ServerRoleFind("", nullptr).status().ToString(); },
       "reqArgs cannot be nil"},
      {"suffix find", [&] { return c.TopologysuffixFind("", nullptr).status().ToString(); },
       "reqArgs cannot be nil"},
      {"subid generate", [&] { return c.SubidGenerate(nullptr).status().ToString(); }, "reqArgs cannot be nil"},
      {"subid stats", [&] { return c.SubidStats(nullptr).status().ToString(); }, "reqArgs cannot be nil"},
      {"view unapply", [&] { return c.IdviewUnapply(nullptr).status().ToString(); }, "reqArgs cannot be nil"},
  });
  // Posts() keeps the requests to the JSON path and leaves out logins, so the login made for this
  // client does not count. An empty list therefore means that none of the refused calls reached
  // the server.
  EXPECT_TRUE(ipa.Posts().empty());

  SubidStatsArgs stats;
  // The record is empty but not null, which is enough for the call to be sent, and the default
  // reply decodes without error.
  ASSERT_TRUE(c.SubidStats(&stats).ok());
  // The size is asserted before the first element is read, and exactly one post also rules out a
  // late send by one of the refused calls.
  ASSERT_EQ(ipa.Posts().size(), 1u);
  // The server received the same bytes that Want builds, so a call through the client writes the
  // request just as the cases using Request directly do.
  EXPECT_EQ(ipa.Posts()[0], Want("subid_stats", "[]", ""));
}

}  // namespace
}  // namespace freeipa
