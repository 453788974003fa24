package main

import (
	"strings"
	"testing"
)

func TestGroupMemberReports(t *testing.T) {
	f := newFixture(t)
	f.ok("group_add", args("devs"), kw{"description": "Developers"})
	f.ok("group_add", args("ops"), nil)
	f.ok("user_add", nil, kw{"uid": "jdoe", "givenname": "J", "sn": "Doe"})

	res := f.ok("group_add_member", nil, kw{"cn": "Devs", "user": []interface{}{"JDoe", "ghost"},
		"group": []interface{}{"devs", "ops"}})
	if res["completed"].(interface{}) == nil || mustJSON(res["completed"]) != "2" {
		t.Fatalf("completed: %v", res["completed"])
	}
	want := `{"member":{"group":[["devs","A group may not be added as a member of itself"]],"idoverrideuser":[],` +
		`"service":[],"user":[["ghost","no such entry"]]}}`
	if got := mustJSON(res["failed"]); got != want {
		t.Fatalf("failed report\n got %s\nwant %s", got, want)
	}
	if _, ok := res["summary"]; ok {
		t.Fatalf("member reply has a summary")
	}
	e := entryOf(res)
	if mustJSON(e["member_user"]) != `["jdoe"]` || mustJSON(e["member_group"]) != `["ops"]` || e["dn"] == nil {
		t.Fatalf("member result entry: %v", e)
	}

	again := f.ok("group_add_member", nil, kw{"cn": "devs", "user": []interface{}{"jdoe"}})
	if mustJSON(again["completed"]) != "0" ||
		mustJSON(again["failed"].(map[string]interface{})["member"].(map[string]interface{})["user"]) != `[["jdoe","This entry is already a member"]]` {
		t.Fatalf("re-adding: %v", again)
	}
	removed := f.ok("group_remove_member", nil, kw{"cn": "devs", "user": []interface{}{"ghost"}, "group": []interface{}{"OPS"}})
	if mustJSON(removed["completed"]) != "1" ||
		mustJSON(removed["failed"].(map[string]interface{})["member"].(map[string]interface{})["user"]) != `[["ghost","This entry is not a member"]]` {
		t.Fatalf("removing: %v", removed)
	}
	f.fails("group_add_member", nil, kw{"cn": "nosuch", "user": []interface{}{"jdoe"}}, "NotFound", "nosuch: group not found")
	// Without member options nothing happens and nothing fails.
	if got := f.ok("group_add_member", nil, kw{"cn": "devs"}); mustJSON(got["completed"]) != "0" {
		t.Fatalf("empty add: %v", got)
	}
}

func TestNestedMembershipIsShownBothWays(t *testing.T) {
	f := newFixture(t)
	f.ok("user_add", nil, kw{"uid": "jdoe", "givenname": "J", "sn": "Doe"})
	f.ok("group_add", args("inner"), nil)
	f.ok("group_add", args("outer"), nil)
	f.ok("group_add_member", nil, kw{"cn": "inner", "user": "jdoe"})
	f.ok("group_add_member", nil, kw{"cn": "outer", "group": "inner"})

	outer := entryOf(f.ok("group_show", args("outer"), nil))
	if mustJSON(outer["memberindirect_user"]) != `["jdoe"]` || mustJSON(outer["member_group"]) != `["inner"]` {
		t.Fatalf("outer: %v", outer)
	}
	user := entryOf(f.ok("user_show", args("jdoe"), nil))
	if mustJSON(user["memberof_group"]) != `["inner","ipausers"]` || mustJSON(user["memberofindirect_group"]) != `["outer"]` {
		t.Fatalf("user: %v %v", user["memberof_group"], user["memberofindirect_group"])
	}
	if got := entryOf(f.ok("group_show", args("outer"), kw{"no_members": true})); got["member_group"] != nil {
		t.Fatalf("no_members still shows members")
	}
	raw := entryOf(f.ok("group_show", args("outer"), kw{"raw": true}))
	if mustJSON(raw["member"]) != `["cn=inner,cn=groups,cn=accounts,dc=example,dc=test"]` {
		t.Fatalf("raw member: %v", raw["member"])
	}
	// Deleting a member removes it from every group.
	f.ok("user_del", args("jdoe"), nil)
	if got := entryOf(f.ok("group_show", args("inner"), nil)); got["member_user"] != nil {
		t.Fatalf("deleted user still a member: %v", got)
	}
}

func TestGroupFindByMember(t *testing.T) {
	f := newFixture(t)
	f.ok("user_add", nil, kw{"uid": "jdoe", "givenname": "J", "sn": "Doe"})
	f.ok("group_add", args("devs"), nil)
	if got := f.ok("group_find", args(""), kw{"cn": "devs", "user": []interface{}{"jdoe"}})["summary"]; got != "0 groups matched" {
		t.Fatalf("before adding: %v", got)
	}
	f.ok("group_add_member", nil, kw{"cn": "devs", "user": []interface{}{"jdoe"}})
	if got := f.ok("group_find", args(""), kw{"cn": "devs", "user": []interface{}{"JDOE"}})["summary"]; got != "1 group matched" {
		t.Fatalf("after adding: %v", got)
	}
	withAll := f.ok("group_find", args("devs"), kw{"all": true})["result"].([]interface{})[0].(map[string]interface{})
	if mustJSON(withAll["member_user"]) != `["jdoe"]` {
		t.Fatalf("find with all hides members: %v", withAll)
	}
	// Private groups stay out of a find unless asked for.
	all := f.ok("group_find", args(""), nil)
	for _, r := range all["result"].([]interface{}) {
		if mustJSON(r.(map[string]interface{})["cn"]) == `["jdoe"]` {
			t.Fatalf("private group listed: %v", r)
		}
	}
	if got := f.ok("group_find", args(""), kw{"private": true})["summary"]; got != "1 group matched" {
		t.Fatalf("private find: %v", got)
	}
}

func TestGroupAddModDel(t *testing.T) {
	f := newFixture(t)
	posix := entryOf(f.ok("group_add", args("Devs"), kw{"description": "d", "nonposix": false, "external": false}))
	if mustJSON(posix["cn"]) != `["devs"]` || posix["gidnumber"] == nil || posix["objectclass"] == nil || posix["ipauniqueid"] == nil {
		t.Fatalf("posix add: %v", posix)
	}
	if np := entryOf(f.ok("group_add", args("np"), kw{"nonposix": true})); np["gidnumber"] != nil {
		t.Fatalf("non-posix group got a gid: %v", np)
	}
	f.fails("group_add", args("ext"), kw{"external": true, "gidnumber": 5}, "MutuallyExclusiveError", "gid cannot be set for external group")
	f.fails("group_add", args("DEVS"), nil, "DuplicateEntry", `group with name "devs" already exists`)
	f.fails("group_add", args("bad name"), nil, "ValidationError",
		"invalid 'group_name': may only include letters, numbers, _, -, . and $, refer to 'ipa help group' for complete format description")

	f.fails("group_mod", args("devs"), kw{"description": "d"}, "EmptyModlist", "")
	mod := entryOf(f.ok("group_mod", args("devs"), kw{"description": nil, "gidnumber": 777}))
	if mod["description"] != nil || mustJSON(mod["gidnumber"]) != `["777"]` || mod["dn"] != nil {
		t.Fatalf("mod: %v", mod)
	}
	f.fails("group_mod", args("devs"), kw{"gidnumber": 0}, "ValidationError", "invalid 'gid': must be at least 1")
	f.fails("group_mod", args("devs"), kw{"posix": true}, "AlreadyPosixGroup", "This is already a posix group")
	if got := entryOf(f.ok("group_mod", args("np"), kw{"posix": true})); got["gidnumber"] == nil {
		t.Fatalf("posix conversion without gid: %v", got)
	}

	// A group turns external once; asking again is refused whatever else
	// the modification carries, and an unset flag asks nothing.
	f.ok("group_add", args("ext"), kw{"external": true})
	f.fails("group_mod", args("ext"), kw{"external": true, "description": "x"}, "AlreadyExternalGroup",
		"This group already allows external members")
	f.ok("group_mod", args("ext"), kw{"external": false, "description": "x"})
	f.fails("group_mod", args("devs"), kw{"external": true}, "PosixGroupViolation", "")
	f.ok("group_add", args("np2"), kw{"nonposix": true})
	f.ok("group_mod", args("np2"), kw{"external": true})
	if got := mustJSON(entryOf(f.ok("group_show", args("np2"), kw{"all": true}))["objectclass"]); !strings.Contains(got, "ipaexternalgroup") {
		t.Fatalf("turned external: %s", got)
	}

	f.fails("group_del", args("admins"), nil, "ProtectedEntryError", "group admins cannot be deleted/modified: privileged group")
	f.fails("group_del", args("ipausers"), nil, "DefaultGroupError", "")
	f.ok("user_add", nil, kw{"uid": "jdoe", "givenname": "J", "sn": "Doe"})
	f.fails("group_del", args("jdoe"), nil, "ManagedGroupError", "")
	if got := f.ok("group_del", args("DEVS"), nil); got["summary"] != `Deleted group "devs"` {
		t.Fatalf("del: %v", got)
	}
}

func TestExternalMembers(t *testing.T) {
	f := newFixture(t)
	f.ok("group_add", args("ext"), kw{"external": true})
	f.ok("group_add", args("plain"), nil)
	res := f.ok("group_add_member", nil, kw{"cn": "ext", "ipaexternalmember": []interface{}{"Domain Users@AD.TEST", "nonsense"}})
	if mustJSON(res["completed"]) != "1" ||
		mustJSON(res["failed"].(map[string]interface{})["member"].(map[string]interface{})["group"]) != `[["nonsense","trusted domain object not found"]]` {
		t.Fatalf("external add: %v", res)
	}
	// The server keeps the name as the trusted domain resolves it.
	if got := mustJSON(entryOf(f.ok("group_show", args("ext"), nil))["ipaexternalmember"]); got != `["domain users@ad.test"]` {
		t.Fatalf("stored external member: %s", got)
	}
	// Once one is added, those already held come back as bare lower-cased
	// names before the refusals; with none added, as "already a member".
	failedGroups := func(res map[string]interface{}) string {
		return mustJSON(res["failed"].(map[string]interface{})["member"].(map[string]interface{})["group"])
	}
	res = f.ok("group_add_member", nil, kw{"cn": "ext",
		"ipaexternalmember": []interface{}{"Domain Users@AD.TEST", "admins@ad.test", "nonsense"}, "group": "nogroup"})
	if got := failedGroups(res); got != `["domain users@ad.test",["nogroup","no such entry"],["nonsense","trusted domain object not found"]]` ||
		mustJSON(res["completed"]) != "1" {
		t.Fatalf("external add beside a held one: %s %v", got, res["completed"])
	}
	res = f.ok("group_add_member", nil, kw{"cn": "ext", "ipaexternalmember": "admins@ad.test"})
	if got := failedGroups(res); got != `[["admins@ad.test","This entry is already a member"]]` {
		t.Fatalf("external add of a held one: %s", got)
	}
	f.ok("group_remove_member", nil, kw{"cn": "ext", "ipaexternalmember": "admins@ad.test"})
	f.fails("group_add_member", nil, kw{"cn": "plain", "ipaexternalmember": "x@ad.test"}, "ObjectclassViolation", "")
	removed := f.ok("group_remove_member", nil, kw{"cn": "ext", "ipaexternalmember": "DOMAIN USERS@ad.test"})
	if mustJSON(removed["completed"]) != "1" {
		t.Fatalf("external remove: %v", removed)
	}
}

// group_remove_member.pre_callback (group.py) and
// hostgroup_remove_member.pre_callback (hostgroup.py): a removal whose names
// cover every direct user (host) of a protected group is refused whole, names
// that are no members included; the error names the first name sent in
// sorted order.
func TestProtectedGroupKeepsItsLastMember(t *testing.T) {
	f := newFixture(t)
	f.ok("user_add", nil, kw{"uid": "second", "givenname": "S", "sn": "S"})
	f.ok("host_add", nil, kw{"fqdn": "ipa1.example.test", "force": true})
	f.ok("host_add", nil, kw{"fqdn": "ipa2.example.test", "force": true})
	f.ok("hostgroup_add", nil, kw{"cn": "ipaservers"})
	f.ok("hostgroup_add_member", nil, kw{"cn": "ipaservers", "host": "ipa1.example.test"})
	refusal := func(method string, opts kw, want string) {
		t.Helper()
		f.fails(method, nil, opts, "LastMemberError", want+" cannot be deleted or disabled because it is the last member of "+
			map[string]string{"group_remove_member": "group ", "hostgroup_remove_member": "hostgroup "}[method]+
			strings.ToLower(opts["cn"].(string)))
	}
	refusal("group_remove_member", kw{"cn": "admins", "user": "admin"}, "admin")
	refusal("group_remove_member", kw{"cn": "Trust Admins", "user": []interface{}{"zed", "admin"}}, "admin")
	refusal("group_remove_member", kw{"cn": "admins", "user": []interface{}{"nobody", "admin"}}, "admin")
	refusal("group_remove_member", kw{"cn": "admins", "user": []interface{}{"admin", "aaron"}, "group": "editors"}, "aaron")
	refusal("hostgroup_remove_member", kw{"cn": "ipaservers", "host": "ipa1.example.test"}, "ipa1.example.test")

	// The names are compared as sent, without the normalizer member options
	// lack: another spelling covers no member, and the removal goes on as
	// the member command finds the name (a user in any case; a final dot
	// finds no host).
	if got := f.ok("hostgroup_remove_member", nil, kw{"cn": "ipaservers", "host": "IPA1.example.test."}); mustJSON(got["completed"]) != "0" {
		t.Fatalf("the last host with a final dot: %v", got)
	}
	if got := f.ok("group_remove_member", nil, kw{"cn": "admins", "user": "Admin"}); mustJSON(got["completed"]) != "1" {
		t.Fatalf("the last admin in capitals: %v", got)
	}
	f.ok("group_add_member", nil, kw{"cn": "admins", "user": "admin"})

	// Only users and hosts, and only when a direct member of that kind would
	// stay; a short host name is not the host it finds.
	f.ok("group_remove_member", nil, kw{"cn": "admins", "group": "editors"})
	f.ok("hostgroup_remove_member", nil, kw{"cn": "ipaservers", "host": "ipa2.example.test", "hostgroup": "x"})
	if got := f.ok("hostgroup_remove_member", nil, kw{"cn": "ipaservers", "host": "ipa1"}); mustJSON(got["completed"]) != "1" {
		t.Fatalf("the last host by its short name: %v", got)
	}
	f.ok("group_add_member", nil, kw{"cn": "trust admins", "user": "second"})
	if got := f.ok("group_remove_member", nil, kw{"cn": "trust admins", "user": "admin"}); mustJSON(got["completed"]) != "1" {
		t.Fatalf("removing one of two trust admins: %v", got)
	}
	// A group left without users refuses every user removal.
	f.ok("user_del", args("second"), nil)
	refusal("group_remove_member", kw{"cn": "trust admins", "user": "nobody"}, "nobody")
}
