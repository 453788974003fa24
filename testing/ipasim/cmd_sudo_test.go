package main

import "testing"

// failedOf digs one member kind's failed list out of a member reply.
func failedOf(res map[string]interface{}, attr, kind string) string {
	report, _ := res["failed"].(map[string]interface{})
	byKind, _ := report[attr].(map[string]interface{})
	return mustJSON(byKind[kind])
}

func TestSudoRuleUnknownNamesBecomeExternal(t *testing.T) {
	f := newFixture(t)
	f.ok("user_add", nil, kw{"uid": "jdoe", "givenname": "J", "sn": "Doe"})
	f.ok("sudorule_add", nil, kw{"cn": "R1"})

	// A group it cannot find lands in externaluser too, lower-cased
	// (sudorule_add_user runs the external step for users and groups).
	res := f.ok("sudorule_add_user", nil, kw{"cn": "r1", "user": []interface{}{"JDoe", "ExtUser"},
		"group": []interface{}{"LocalGrp"}})
	if mustJSON(res["completed"]) != "3" || failedOf(res, "memberuser", "user") != `[]` ||
		failedOf(res, "memberuser", "group") != `[]` {
		t.Fatalf("first add: %v", res)
	}
	e := entryOf(res)
	if mustJSON(e["memberuser_user"]) != `["jdoe"]` || mustJSON(e["externaluser"]) != `["extuser","localgrp"]` {
		t.Fatalf("members after first add: %v", e)
	}
	res = f.ok("sudorule_add_user", nil, kw{"cn": "r1", "group": "localgrp"})
	if mustJSON(res["completed"]) != "0" ||
		failedOf(res, "memberuser", "group") != `[["localgrp","This entry is already a member"]]` {
		t.Fatalf("re-adding an external group: %v", res)
	}
	res = f.ok("sudorule_remove_user", nil, kw{"cn": "r1", "group": "LOCALGRP"})
	if mustJSON(res["completed"]) != "1" || mustJSON(entryOf(res)["externaluser"]) != `["extuser"]` {
		t.Fatalf("removing an external group: %v", res)
	}

	// Once a name turns external, the kind's remaining failures are bare names.
	res = f.ok("sudorule_add_user", nil, kw{"cn": "r1", "user": []interface{}{"jdoe", "other"}})
	if mustJSON(res["completed"]) != "1" || failedOf(res, "memberuser", "user") != `["jdoe"]` {
		t.Fatalf("mixed add: %v", res)
	}
	// Without a new external name the pairs stay, an external one included.
	res = f.ok("sudorule_add_user", nil, kw{"cn": "r1", "user": []interface{}{"EXTUSER"}})
	if mustJSON(res["completed"]) != "0" ||
		failedOf(res, "memberuser", "user") != `[["EXTUSER","This entry is already a member"]]` {
		t.Fatalf("re-adding an external user: %v", res)
	}

	// So are a removal's, once an external name went.
	res = f.ok("sudorule_remove_user", nil, kw{"cn": "r1", "user": []interface{}{"ExtUser", "Ghost"}})
	if mustJSON(res["completed"]) != "1" || failedOf(res, "memberuser", "user") != `["ghost"]` {
		t.Fatalf("removing: %v", res)
	}
	if got := mustJSON(entryOf(res)["externaluser"]); got != `["other"]` {
		t.Fatalf("external users after removal: %s", got)
	}

	// Hosts fall back to externalhost; host groups never do.
	res = f.ok("sudorule_add_host", nil, kw{"cn": "r1", "host": "legacy_box", "hostgroup": "nohg",
		"hostmask": "192.0.2.7/24"})
	if mustJSON(res["completed"]) != "2" || mustJSON(entryOf(res)["externalhost"]) != `["legacy_box"]` ||
		mustJSON(entryOf(res)["hostmask"]) != `["192.0.2.0/24"]` ||
		failedOf(res, "memberhost", "hostgroup") != `[["nohg","no such entry"]]` {
		t.Fatalf("host add: %v", res)
	}
	f.fails("sudorule_add_user", nil, kw{"cn": "r1", "user": "bad name"}, "ValidationError",
		"invalid 'user': may only include letters, numbers, _, -, . and $, refer to 'ipa help user' for complete format description")
	// Run-as users refuse sudo's ALL keyword.
	f.fails("sudorule_add_runasuser", nil, kw{"cn": "r1", "user": "all"}, "ValidationError",
		"invalid 'runas-user': RunAsUser does not accept 'all' as a user name")
	res = f.ok("sudorule_add_runasuser", nil, kw{"cn": "r1", "user": "jdoe", "group": "extgroup"})
	if mustJSON(entryOf(res)["ipasudorunas_user"]) != `["jdoe"]` ||
		mustJSON(entryOf(res)["ipasudorunasextusergroup"]) != `["extgroup"]` {
		t.Fatalf("run-as add: %v", res)
	}
}

func TestSudoRuleOrderAndCategories(t *testing.T) {
	f := newFixture(t)
	f.ok("user_add", nil, kw{"uid": "jdoe", "givenname": "J", "sn": "Doe"})
	added := f.ok("sudorule_add", nil, kw{"cn": "r0", "sudoorder": 10, "ipaenabledflag": false})
	if e := entryOf(added); mustJSON(e["ipaenabledflag"]) != `[true]` || mustJSON(e["sudoorder"]) != `["10"]` {
		t.Fatalf("a new rule is enabled with its order: %v", e)
	}
	f.fails("sudorule_add", nil, kw{"cn": "r1", "sudoorder": 10}, "ValidationError",
		"invalid 'order': order must be a unique value (10 already used by r0)")
	f.ok("sudorule_add", nil, kw{"cn": "r1", "sudoorder": 20})
	// A rule keeping its own order is no conflict; another rule's is.
	f.ok("sudorule_mod", nil, kw{"cn": "r0", "sudoorder": 10, "description": "d"})
	f.fails("sudorule_mod", nil, kw{"cn": "r1", "sudoorder": 10}, "ValidationError", "")
	f.fails("sudorule_add", nil, kw{"cn": "r2", "sudoorder": -1}, "ValidationError", "invalid 'order': must be at least 0")

	// An empty setattr or a delattr leaves the order at its default, 0;
	// only the option sent empty removes it.
	for _, clear := range []kw{{"setattr": "sudoorder="}, {"delattr": "sudoorder=30"}} {
		f.ok("sudorule_mod", nil, kw{"cn": "r1", "sudoorder": 30})
		clear["cn"] = "r1"
		if e := entryOf(f.ok("sudorule_mod", nil, clear)); mustJSON(e["sudoorder"]) != `["0"]` {
			t.Fatalf("%v: the order is %v, not the default 0", clear, e["sudoorder"])
		}
		f.fails("sudorule_add", nil, kw{"cn": "r2", "sudoorder": 0}, "ValidationError",
			"invalid 'order': order must be a unique value (0 already used by r1)")
	}
	if e := entryOf(f.ok("sudorule_mod", nil, kw{"cn": "r1", "sudoorder": ""})); e["sudoorder"] != nil {
		t.Fatalf("an empty order option clears it: %v", e)
	}
	f.ok("sudorule_add", nil, kw{"cn": "r2", "sudoorder": 0})
	f.ok("sudorule_del", nil, kw{"cn": "r2"})
	f.ok("sudorule_mod", nil, kw{"cn": "r1", "sudoorder": 20})

	f.ok("sudorule_add_user", nil, kw{"cn": "r0", "user": "jdoe"})
	f.fails("sudorule_mod", nil, kw{"cn": "r0", "usercategory": "all"}, "MutuallyExclusiveError",
		"user category cannot be set to 'all' while there are allowed users")
	f.fails("sudorule_mod", nil, kw{"cn": "r1", "hostcategory": "some"}, "ValidationError", "invalid 'hostcat': must be 'all'")
	f.ok("sudorule_mod", nil, kw{"cn": "r1", "cmdcategory": "all", "ipasudorunasusercategory": "all"})
	f.fails("sudorule_add_allow_command", nil, kw{"cn": "r1", "sudocmd": "/bin/ls"}, "MutuallyExclusiveError",
		"commands cannot be added when command category='all'")
	f.fails("sudorule_add_runasgroup", nil, kw{"cn": "r1", "group": "admins"}, "MutuallyExclusiveError",
		"users cannot be added when runAs user or runAs group category='all'")
	// Deny commands ignore the command category.
	f.ok("sudocmd_add", nil, kw{"sudocmd": "/bin/ls"})
	f.ok("sudorule_add_deny_command", nil, kw{"cn": "r1", "sudocmd": "/bin/ls"})

	f.fails("sudorule_mod", nil, kw{"cn": "r1", "rename": "R0"}, "DuplicateEntry", `sudo rule with name "R0" already exists`)
	renamed := f.ok("sudorule_mod", nil, kw{"cn": "r1", "rename": "Rule One"})
	if renamed["value"] != "Rule One" || mustJSON(entryOf(renamed)["memberdenycmd_sudocmd"]) != `["/bin/ls"]` {
		t.Fatalf("rename: %v", renamed)
	}
	if got := f.ok("sudorule_disable", nil, kw{"cn": "rule one"}); mustJSON(got) != `{"result":true}` {
		t.Fatalf("disable reply: %v", got)
	}
	f.ok("sudorule_disable", nil, kw{"cn": "rule one"})
	if e := entryOf(f.ok("sudorule_show", nil, kw{"cn": "Rule One"})); mustJSON(e["ipaenabledflag"]) != `[false]` {
		t.Fatalf("disabled rule: %v", e)
	}
}

func TestSudoRuleOptions(t *testing.T) {
	f := newFixture(t)
	f.ok("sudorule_add", nil, kw{"cn": "r1"})
	res := f.ok("sudorule_add_option", nil, kw{"cn": "r1", "ipasudoopt": []interface{}{"!authenticate", "env_keep += FOO"}})
	if res["summary"] != nil || res["value"] != "r1" || entryOf(res)["dn"] != nil ||
		mustJSON(entryOf(res)["ipasudoopt"]) != `["!authenticate","env_keep += FOO"]` {
		t.Fatalf("add option: %v", res)
	}
	// Level 2.251 sends one option as a string.
	f.fails("sudorule_add_option", nil, kw{"cn": "r1", "ipasudoopt": "!authenticate", "version": "2.251"},
		"DuplicateEntry", "This entry already exists")
	f.fails("sudorule_remove_option", nil, kw{"cn": "r1", "ipasudoopt": "requiretty"}, "AttrValueNotFound",
		"ipasudoopt does not contain 'requiretty'")
	f.fails("sudorule_add_option", nil, kw{"cn": "r1", "ipasudoopt": []interface{}{}}, "RequirementError", "")
	f.fails("sudorule_add_option", nil, kw{"cn": "nope", "ipasudoopt": "x"}, "NotFound", "nope: sudo rule not found")
	res = f.ok("sudorule_remove_option", nil, kw{"cn": "r1", "ipasudoopt": "!authenticate"})
	if mustJSON(entryOf(res)["ipasudoopt"]) != `["env_keep += FOO"]` {
		t.Fatalf("remove option: %v", res)
	}
}

func TestSudoCommandsAndGroups(t *testing.T) {
	f := newFixture(t)
	f.ok("sudocmd_add", nil, kw{"sudocmd": "/usr/bin/less", "description": "pager"})
	// Commands are case-sensitive, unlike most names.
	f.ok("sudocmd_add", nil, kw{"sudocmd": "/usr/bin/LESS"})
	f.fails("sudocmd_add", nil, kw{"sudocmd": "/usr/bin/less"}, "DuplicateEntry",
		`sudo command with name "/usr/bin/less" already exists`)
	f.fails("sudocmd_add", nil, kw{"sudocmd": "/usr/bin/vi."}, "ValidationError", "invalid 'command': must not contain trailing dot")
	f.ok("sudocmdgroup_add", nil, kw{"cn": "Pagers"})

	res := f.ok("sudocmdgroup_add_member", nil, kw{"cn": "PAGERS", "sudocmd": []interface{}{"/usr/bin/less", "/usr/bin/more"}})
	if mustJSON(res["completed"]) != "1" || failedOf(res, "member", "sudocmd") != `[["/usr/bin/more","no such entry"]]` ||
		mustJSON(entryOf(res)["member_sudocmd"]) != `["/usr/bin/less"]` {
		t.Fatalf("group member add: %v", res)
	}
	if got := entryOf(f.ok("sudocmd_show", nil, kw{"sudocmd": "/usr/bin/less"})); mustJSON(got["memberof_sudocmdgroup"]) != `["pagers"]` ||
		got["dn"] == nil {
		t.Fatalf("command show: %v", got)
	}

	f.ok("sudorule_add", nil, kw{"cn": "r1"})
	f.ok("sudorule_add_allow_command", nil, kw{"cn": "r1", "sudocmd": "/usr/bin/less", "sudocmdgroup": "pagers"})
	f.fails("sudocmd_del", nil, kw{"sudocmd": []interface{}{"/usr/bin/less"}}, "DependentEntry",
		"/usr/bin/less cannot be deleted because sudorule r1 requires it")
	f.ok("sudorule_remove_allow_command", nil, kw{"cn": "r1", "sudocmd": "/usr/bin/less"})
	if got := f.ok("sudocmd_del", nil, kw{"sudocmd": []interface{}{"/usr/bin/less", "/usr/bin/LESS"}}); got["summary"] != `Deleted Sudo Command "/usr/bin/less,/usr/bin/LESS"` {
		t.Fatalf("del: %v", got)
	}
	if got := entryOf(f.ok("sudocmdgroup_show", nil, kw{"cn": "pagers"})); got["member_sudocmd"] != nil {
		t.Fatalf("deleted command still a member: %v", got)
	}
	if got := f.ok("sudocmdgroup_find", args(""), nil)["summary"]; got != "1 Sudo Command Group matched" {
		t.Fatalf("find summary: %v", got)
	}
}

// A name sent before the directory knew it and again after is held both
// ways: the member found the second time and the external value of the
// first, which add_external_post_callback leaves (it looks at refused names
// only). The external attributes refuse values through the API (only an
// administrator writing the directory stores one in capitals), and a
// remove takes such a value off only as stored.
func TestSudoRuleNamesHeldInTwoForms(t *testing.T) {
	f := newFixture(t)
	f.ok("sudorule_add", nil, kw{"cn": "S"})
	f.ok("sudorule_add_host", nil, kw{"cn": "S", "host": "web1"})
	f.ok("sudorule_add_user", nil, kw{"cn": "S", "user": "ghost"})
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true})
	f.ok("user_add", nil, kw{"uid": "ghost", "givenname": "G", "sn": "H"})
	f.ok("sudorule_add_host", nil, kw{"cn": "S", "host": "web1"})
	e := entryOf(f.ok("sudorule_add_user", nil, kw{"cn": "S", "user": "ghost"}))
	if mustJSON(e["memberhost_host"]) != `["web1.example.test"]` || mustJSON(e["externalhost"]) != `["web1"]` ||
		mustJSON(e["memberuser_user"]) != `["ghost"]` || mustJSON(e["externaluser"]) != `["ghost"]` {
		t.Fatalf("names added before and after the directory knew them: %v", e)
	}

	f.fails("sudorule_mod", nil, kw{"cn": "S", "addattr": "externaluser=Other"}, "ValidationError",
		"invalid 'externaluser': this option has been deprecated.")
	f.fails("sudorule_add", nil, kw{"cn": "T", "ipasudorunasextuser": "oracle"}, "ValidationError",
		"invalid 'runasexternaluser': this option has been deprecated.")
	if code := f.control("/_sim/write", kw{"kind": "sudorule", "key": "S", "attr": "ipasudorunasextuser",
		"values": []interface{}{"Oracle"}}); code != 200 {
		t.Fatalf("write: %d", code)
	}
	res := f.ok("sudorule_remove_runasuser", nil, kw{"cn": "S", "user": "oracle"})
	if mustJSON(res["completed"]) != "0" || mustJSON(entryOf(res)["ipasudorunasextuser"]) != `["Oracle"]` {
		t.Fatalf("remove in another case: %v", res)
	}
	res = f.ok("sudorule_remove_runasuser", nil, kw{"cn": "S", "user": "Oracle"})
	if mustJSON(res["completed"]) != "1" || entryOf(res)["ipasudorunasextuser"] != nil {
		t.Fatalf("remove as stored: %v", res)
	}
}

// A refused member is reported under the key of the DN its name found, and
// LDAPObject.get_dn builds that DN from the name as sent: a user that is no
// member of the rule, named in capitals, takes the external value stored
// in those capitals off; a host found by its short name is reported as
// stored, so its external host stays.
func TestSudoRuleRefusedNamesReportedAsSent(t *testing.T) {
	f := newFixture(t)
	f.ok("sudorule_add", nil, kw{"cn": "S"})
	f.ok("user_add", nil, kw{"uid": "ghost", "givenname": "G", "sn": "H"})
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true})
	for attr, value := range map[string]string{"externaluser": "Ghost", "externalhost": "web1"} {
		if code := f.control("/_sim/write", kw{"kind": "sudorule", "key": "S", "attr": attr,
			"values": []interface{}{value}}); code != 200 {
			t.Fatalf("write %s: %d", attr, code)
		}
	}
	res := f.ok("sudorule_remove_user", nil, kw{"cn": "S", "user": "Ghost"})
	if mustJSON(res["completed"]) != "1" || entryOf(res)["externaluser"] != nil {
		t.Fatalf("remove of a user that is no member, as the external value is spelt: %v", res)
	}
	res = f.ok("sudorule_remove_host", nil, kw{"cn": "S", "host": "WEB1"})
	if got := failedOf(res, "memberhost", "host"); got != `[["web1.example.test","This entry is not a member"]]` ||
		mustJSON(entryOf(res)["externalhost"]) != `["web1"]` {
		t.Fatalf("remove by a short name that finds a host: %v", res)
	}
}

// A delattr on a deprecated single-valued attribute goes through only when
// it empties it (baseldap.py process_attr_options validates what is left).
func TestSudoRuleExternalValuesLeaveByDelattrOnlyAll(t *testing.T) {
	f := newFixture(t)
	f.ok("sudorule_add", nil, kw{"cn": "r1"})
	f.ok("sudorule_add_user", nil, kw{"cn": "r1", "user": []interface{}{"a", "b", "c"}})
	f.fails("sudorule_mod", []interface{}{"r1"}, kw{"delattr": "externaluser=a"}, "OnlyOneValueAllowed",
		"externaluser: Only one value allowed.")
	f.fails("sudorule_mod", []interface{}{"r1"}, kw{"delattr": []interface{}{"externaluser=a", "externaluser=b"}},
		"ValidationError", "invalid 'externaluser': this option has been deprecated.")
	e := entryOf(f.ok("sudorule_mod", []interface{}{"r1"},
		kw{"delattr": []interface{}{"externaluser=a", "externaluser=b", "externaluser=c"}, "all": true}))
	if _, held := e["externaluser"]; held {
		t.Fatalf("externaluser after the delattr that empties it: %v", e)
	}
}
