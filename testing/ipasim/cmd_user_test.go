package main

import (
	"testing"
)

func TestUserNamesIgnoreCase(t *testing.T) {
	f := newFixture(t)
	res := f.ok("user_add", nil, kw{"uid": "JDoe", "givenname": "John", "sn": "Doe"})
	if res["value"] != "jdoe" || res["summary"] != `Added user "jdoe"` {
		t.Fatalf("add: %v %v", res["value"], res["summary"])
	}
	f.fails("user_add", nil, kw{"uid": "JDOE", "givenname": "x", "sn": "y"}, "DuplicateEntry", `user with name "jdoe" already exists`)
	if got := f.ok("user_show", args("JDOE"), nil)["value"]; got != "jdoe" {
		t.Fatalf("show by other case: %v", got)
	}
	f.fails("user_show", args("Ghost"), nil, "NotFound", "ghost: user not found")
	// Show skips the name's validation: an invalid name is simply not found.
	f.fails("user_show", args("bad name!"), nil, "NotFound", "bad name!: user not found")
}

func TestUserAddDefaultsAndShapes(t *testing.T) {
	f := newFixture(t)
	res := f.ok("user_add", nil, kw{"givenname": "John", "sn": "Doe"})
	e := entryOf(res)
	want := map[string]string{"uid": "jdoe", "cn": "John Doe", "displayname": "John Doe", "initials": "JD",
		"gecos": "John Doe", "homedirectory": "/home/jdoe", "loginshell": "/bin/sh",
		"krbprincipalname": "jdoe@EXAMPLE.TEST", "krbcanonicalname": "jdoe@EXAMPLE.TEST", "mail": "jdoe@example.test"}
	for k, v := range want {
		if got := strList(e[k]); len(got) != 1 || got[0] != v {
			t.Errorf("%s = %v, want [%s]", k, e[k], v)
		}
	}
	if got := strList(e["memberof_group"]); len(got) != 1 || got[0] != "ipausers" {
		t.Errorf("memberof_group = %v", e["memberof_group"])
	}
	if _, ok := e["nsaccountlock"]; ok {
		t.Errorf("add shows nsaccountlock although it was not set")
	}
	if e["has_password"] != false || e["dn"] != "uid=jdoe,cn=users,cn=accounts,dc=example,dc=test" {
		t.Errorf("computed fields: %v %v", e["has_password"], e["dn"])
	}
	// The private group exists and blocks a group of the same name.
	f.fails("user_add", nil, kw{"uid": "ipausers", "givenname": "x", "sn": "y"}, "ManagedGroupExistsError",
		"Unable to create private group. A group 'ipausers' already exists.")
	f.fails("user_add", nil, kw{"uid": "bad name", "givenname": "x", "sn": "y"}, "ValidationError",
		"invalid 'login': may only include letters, numbers, _, -, . and $, refer to 'ipa help user' for complete format description")
	f.fails("user_add", nil, kw{"uid": "a23456789012345678901234567890123", "givenname": "x", "sn": "y"},
		"ValidationError", "invalid 'login': can be at most 32 characters")
	f.fails("user_add", nil, kw{"uid": "x", "sn": "y"}, "RequirementError", "'givenname' is required")
}

func TestUserShowAndFindShapes(t *testing.T) {
	f := newFixture(t)
	f.ok("user_add", nil, kw{"uid": "jdoe", "givenname": "John", "sn": "Doe", "uidnumber": 5000, "title": "Boss"})
	show := entryOf(f.ok("user_show", args("jdoe"), nil))
	if show["nsaccountlock"] != false || show["has_keytab"] != false || show["preserved"] != nil {
		t.Errorf("show computed fields: %v %v %v", show["nsaccountlock"], show["has_keytab"], show["preserved"])
	}
	if got := strList(show["uidnumber"]); len(got) != 1 || got[0] != "5000" {
		t.Errorf("uidnumber as text in a list: %v", show["uidnumber"])
	}
	if _, ok := show["objectclass"]; ok {
		t.Errorf("show without all lists objectclass")
	}
	all := entryOf(f.ok("user_show", args("jdoe"), kw{"all": true}))
	if all["preserved"] != false || all["objectclass"] == nil {
		t.Errorf("show with all: preserved %v objectclass %v", all["preserved"], all["objectclass"])
	}
	raw := entryOf(f.ok("user_show", args("jdoe"), kw{"raw": true}))
	if raw["memberof_group"] != nil || raw["uidNumber"] == nil {
		t.Errorf("raw show: %v", raw)
	}
	found := f.ok("user_find", args("bos"), nil)
	if found["summary"] != "1 user matched" || found["count"].(interface{}) == nil {
		t.Fatalf("find summary: %v", found["summary"])
	}
	entry := found["result"].([]interface{})[0].(map[string]interface{})
	if entry["memberof_group"] != nil || entry["has_password"] != nil || entry["nsaccountlock"] != false {
		t.Errorf("find entry: %v", entry)
	}
	if got := f.ok("user_find", args("nobody-has-this"), nil)["summary"]; got != "0 users matched" {
		t.Errorf("empty find: %v", got)
	}
	if got := f.ok("user_find", nil, kw{"in_group": []interface{}{"admins"}})["summary"]; got != "1 user matched" {
		t.Errorf("in_group find: %v", got)
	}
	if got := f.ok("user_find", args(""), kw{"sizelimit": 1}); got["truncated"] != true || got["messages"] == nil {
		t.Errorf("size-limited find: %v", got)
	}
}

func TestUserModClearsAndRefusesNoOps(t *testing.T) {
	f := newFixture(t)
	f.ok("user_add", nil, kw{"uid": "jdoe", "givenname": "John", "sn": "Doe",
		"telephonenumber": []interface{}{"1", "2"}, "l": "Town", "nsaccountlock": true})
	f.fails("user_mod", nil, kw{"uid": "jdoe"}, "EmptyModlist", "no modifications to be performed")
	// Same values in another order change nothing.
	f.fails("user_mod", nil, kw{"uid": "jdoe", "telephonenumber": []interface{}{"2", "1"}, "l": "Town"},
		"EmptyModlist", "")
	// Clearing an attribute that is already absent changes nothing either.
	f.fails("user_mod", nil, kw{"uid": "jdoe", "title": nil}, "EmptyModlist", "")
	f.fails("user_mod", nil, kw{"uid": "ghost"}, "NotFound", "ghost: user not found")

	for _, clear := range []interface{}{nil, "", []interface{}{}} {
		f.ok("user_mod", nil, kw{"uid": "jdoe", "telephonenumber": []interface{}{"9"}, "l": "X"})
		res := f.ok("user_mod", nil, kw{"uid": "jdoe", "telephonenumber": clear, "l": clear})
		e := entryOf(res)
		if e["telephonenumber"] != nil || e["l"] != nil {
			t.Errorf("clearing with %v left %v %v", clear, e["telephonenumber"], e["l"])
		}
		if _, ok := e["dn"]; ok {
			t.Errorf("mod result has dn without all")
		}
	}
	res := f.ok("user_mod", nil, kw{"uid": "jdoe", "nsaccountlock": false})
	if entryOf(res)["nsaccountlock"] != false {
		t.Errorf("nsaccountlock after enabling: %v", entryOf(res)["nsaccountlock"])
	}
}

func TestUserModRefusesRemovingRequiredTexts(t *testing.T) {
	f := newFixture(t)
	f.ok("user_add", nil, kw{"uid": "jdoe", "givenname": "John", "sn": "Doe"})
	for _, clear := range []interface{}{nil, ""} {
		// Required params are checked before the user is looked up.
		f.fails("user_mod", nil, kw{"uid": "ghost", "cn": clear}, "RequirementError", "'cn' is required")
		f.fails("user_mod", nil, kw{"uid": "jdoe", "givenname": clear}, "RequirementError", "'givenname' is required")
		f.fails("user_mod", nil, kw{"uid": "jdoe", "homedirectory": clear}, "ObjectclassViolation",
			`missing attribute "homeDirectory" required by object class "posixAccount"`)
	}
	f.fails("user_mod", nil, kw{"uid": "jdoe", "setattr": []interface{}{"homedirectory="}}, "ObjectclassViolation",
		`missing attribute "homeDirectory" required by object class "posixAccount"`)
	e := entryOf(f.ok("user_show", args("jdoe"), kw{"all": true}))
	if mustJSON(e["cn"]) != `["John Doe"]` || mustJSON(e["homedirectory"]) != `["/home/jdoe"]` {
		t.Fatalf("refused changes were applied: %v %v", e["cn"], e["homedirectory"])
	}
}

func TestUserPrincipalsAndMailAsFreeIPAStoresThem(t *testing.T) {
	f := newFixture(t)
	// An empty mail list keeps the default address out.
	e := entryOf(f.ok("user_add", nil, kw{"uid": "jdoe", "givenname": "John", "sn": "Doe", "mail": []interface{}{}}))
	if e["mail"] != nil {
		t.Fatalf("mail after an empty list: %v", e["mail"])
	}
	// The realm is appended and the user name lower-cased.
	e = entryOf(f.ok("user_mod", nil, kw{"uid": "jdoe", "krbprincipalname": []interface{}{"JDoe", "JD@EXAMPLE.TEST"}}))
	if mustJSON(e["krbprincipalname"]) != `["jdoe@EXAMPLE.TEST","jd@EXAMPLE.TEST"]` {
		t.Fatalf("principals: %v", e["krbprincipalname"])
	}
	f.fails("user_remove_principal", args("jdoe", "jdoe"), nil, "ValidationError",
		"invalid 'krbprincipalname': canonical name cannot be removed")
	// user_mod has no such guard: an empty list deletes them all.
	e = entryOf(f.ok("user_mod", nil, kw{"uid": "jdoe", "krbprincipalname": []interface{}{}, "all": true}))
	if e["krbprincipalname"] != nil {
		t.Fatalf("principals after an empty list: %v", e["krbprincipalname"])
	}
}

func TestRandomPasswordOnlyInAddAndMod(t *testing.T) {
	f := newFixture(t)
	add := entryOf(f.ok("user_add", nil, kw{"uid": "jdoe", "givenname": "J", "sn": "D", "random": true}))
	pw, _ := add["randompassword"].(string)
	if pw == "" || add["has_password"] != true || add["has_keytab"] != true {
		t.Fatalf("add with random: %v", add)
	}
	if show := entryOf(f.ok("user_show", args("jdoe"), kw{"all": true})); show["randompassword"] != nil {
		t.Fatalf("show reveals the random password")
	}
	mod := entryOf(f.ok("user_mod", nil, kw{"uid": "jdoe", "random": true}))
	if other, _ := mod["randompassword"].(string); other == "" || other == pw {
		t.Fatalf("mod with random: %v", mod["randompassword"])
	}
	if plain := entryOf(f.ok("user_add", nil, kw{"uid": "x", "givenname": "J", "sn": "D"})); plain["randompassword"] != nil {
		t.Fatalf("randompassword without random")
	}
	both := entryOf(f.ok("user_add", nil, kw{"uid": "y", "givenname": "J", "sn": "D", "random": true, "userpassword": "pw"}))
	if both["randompassword"] != nil || both["has_password"] != true {
		t.Fatalf("random beside userpassword: %v", both)
	}
}

func TestUserDeleteRules(t *testing.T) {
	f := newFixture(t)
	f.fails("user_del", args("admin"), nil, "ProtectedEntryError", "user admin cannot be deleted/modified: privileged user")
	f.fails("user_disable", args("admin"), nil, "LastMemberError",
		"admin cannot be deleted or disabled because it is the last member of group admins")
	f.ok("user_add", nil, kw{"uid": "a", "givenname": "A", "sn": "A"})
	f.ok("user_add", nil, kw{"uid": "b", "givenname": "B", "sn": "B"})
	res := f.ok("user_del", args([]interface{}{"a", "ghost", "B"}), kw{"continue": true})
	if res["summary"] != `Deleted user "a,b"` || mustJSON(res["value"]) != `["a","b"]` ||
		mustJSON(entryOf(res)["failed"]) != `["ghost"]` {
		t.Fatalf("delete with continue: %v", res)
	}
	// The private group went with the user.
	if f.sim.dir.get("group", "a") != nil {
		t.Fatalf("private group outlived its user")
	}
	f.fails("user_del", args("a"), nil, "NotFound", "a: user not found")

	f.ok("user_add", nil, kw{"uid": "c", "givenname": "C", "sn": "C"})
	if got := f.ok("user_del", args("c"), kw{"preserve": true})["summary"]; got != `Preserved user "c"` {
		t.Fatalf("preserve: %v", got)
	}
	if got := entryOf(f.ok("user_show", args("c"), nil))["preserved"]; got != true {
		t.Fatalf("preserved user shows %v", got)
	}
	if got := f.ok("user_find", nil, kw{"preserved": true})["summary"]; got != "1 user matched" {
		t.Fatalf("preserved find: %v", got)
	}
	f.ok("user_undel", args("c"), nil)
	f.fails("user_enable", args("c"), nil, "AlreadyActive", "This entry is already enabled")
}

func TestUserManagerAndEnable(t *testing.T) {
	f := newFixture(t)
	f.ok("user_add", nil, kw{"uid": "boss", "givenname": "B", "sn": "B"})
	f.fails("user_add", nil, kw{"uid": "w", "givenname": "W", "sn": "W", "manager": "ghost"}, "NotFound", "manager ghost not found")
	e := entryOf(f.ok("user_add", nil, kw{"uid": "w", "givenname": "W", "sn": "W", "manager": "BOSS"}))
	if mustJSON(e["manager"]) != `["boss"]` {
		t.Fatalf("manager: %v", e["manager"])
	}
	if plain := entryOf(f.ok("user_show", args("w"), nil)); plain["manager"] != nil {
		t.Fatalf("manager shown without all: %v", plain["manager"])
	}
	if all := entryOf(f.ok("user_show", args("w"), kw{"all": true})); mustJSON(all["manager"]) != `["boss"]` {
		t.Fatalf("manager with all: %v", all["manager"])
	}
	res := f.ok("user_remove_manager", nil, kw{"uid": "w", "user": []interface{}{"boss", "ghost"}})
	if res["completed"].(interface{}) == nil || mustJSON(res["failed"]) != `{"manager":{"user":[["ghost","This entry is not a member"]]}}` {
		t.Fatalf("remove manager: %v", res)
	}
	if got := f.ok("user_disable", args("w"), nil); got["summary"] != `Disabled user account "w"` || got["result"] != true {
		t.Fatalf("disable: %v", got)
	}
	f.fails("user_disable", args("w"), nil, "AlreadyInactive", "This entry is already disabled")
}

func TestPasswdSetsExpiredPasswordForOthers(t *testing.T) {
	f := newFixture(t)
	f.ok("user_add", nil, kw{"uid": "jdoe", "givenname": "J", "sn": "D"})
	res := f.ok("passwd", args("jdoe", "Pw123456"), nil)
	if res["summary"] != `Changed password for "jdoe@EXAMPLE.TEST"` || res["result"] != true {
		t.Fatalf("passwd: %v", res)
	}
	if status, reason := loginReason(f, "jdoe", "Pw123456"); status != 401 || reason != "password-expired" {
		t.Fatalf("login after admin reset: %d %q", status, reason)
	}
	f.fails("passwd", args("ghost", "x"), nil, "NotFound", "")
}

// The password plug-in writes the expiration after the add or modify that
// set a password, over any the same call sent: an administrator's password
// expires now, and only a modify of its own keeps a chosen expiration.
func TestPasswordExpirationFollowsThePasswordPlugin(t *testing.T) {
	const chosen = `[{"__datetime__":"20300101000000Z"}]`
	expiration := "2030-01-01T00:00:00Z"
	cases := []struct {
		name     string
		add, mod kw     // options of the add and of a modify after it (nil: none)
		want     string // "now" or the chosen expiration
	}{
		{name: "add with password", add: kw{"userpassword": "Pw123456", "krbpasswordexpiration": expiration}, want: "now"},
		{name: "add with random", add: kw{"random": true, "krbpasswordexpiration": expiration}, want: "now"},
		{name: "add without password", add: kw{"krbpasswordexpiration": expiration}, want: chosen},
		{name: "modify with password", mod: kw{"userpassword": "Pw123456", "krbpasswordexpiration": expiration}, want: "now"},
		{name: "modify with random", mod: kw{"random": true, "setattr": []interface{}{"krbpasswordexpiration=20300101000000Z"}}, want: "now"},
		{name: "modify without password", mod: kw{"krbpasswordexpiration": expiration}, want: chosen},
		{name: "password, then a modify of its own", add: kw{"userpassword": "Pw123456"},
			mod: kw{"krbpasswordexpiration": expiration}, want: chosen},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			f := newFixture(t)
			add := kw{"uid": "jdoe", "givenname": "J", "sn": "D"}
			for k, v := range tc.add {
				add[k] = v
			}
			f.ok("user_add", nil, add)
			if tc.mod != nil {
				mod := kw{"uid": "jdoe"}
				for k, v := range tc.mod {
					mod[k] = v
				}
				f.ok("user_mod", nil, mod)
			}
			got := mustJSON(entryOf(f.ok("user_show", args("jdoe"), kw{"all": true}))["krbpasswordexpiration"])
			want := tc.want
			if want == "now" {
				e := f.sim.dir.get("user", "jdoe")
				want = `[{"__datetime__":"` + e.first("krblastpwdchange") + `"}]`
			}
			if got != want {
				t.Fatalf("expiration %s, want %s", got, want)
			}
		})
	}
}
