package main

import "testing"

func TestHBACRuleMembersAndState(t *testing.T) {
	f := newFixture(t)
	f.ok("user_add", nil, kw{"uid": "jdoe", "givenname": "J", "sn": "Doe"})
	f.ok("group_add", args("devs"), nil)
	f.ok("group_add_member", nil, kw{"cn": "devs", "user": "jdoe"})

	added := f.ok("hbacrule_add", nil, kw{"cn": "Allow_SSH", "description": "ssh", "ipaenabledflag": false})
	e := entryOf(added)
	if added["summary"] != `Added HBAC rule "Allow_SSH"` || mustJSON(e["accessruletype"]) != `["allow"]` ||
		mustJSON(e["ipaenabledflag"]) != `[true]` || e["ipauniqueid"] == nil || e["objectclass"] == nil {
		t.Fatalf("add: %v", added)
	}
	f.fails("hbacrule_add", nil, kw{"cn": "deny", "accessruletype": "deny"}, "ValidationError",
		"invalid 'type': The deny type has been deprecated.")
	f.fails("hbacrule_add", nil, kw{"cn": "allow_ssh"}, "DuplicateEntry", `HBAC rule with name "allow_ssh" already exists`)

	// No external fallback: unknown names fail like any member.
	res := f.ok("hbacrule_add_user", nil, kw{"cn": "allow_ssh", "user": []interface{}{"ghost"}, "group": []interface{}{"DEVS"}})
	if mustJSON(res["completed"]) != "1" || failedOf(res, "memberuser", "user") != `[["ghost","no such entry"]]` {
		t.Fatalf("add user: %v", res)
	}
	res = f.ok("hbacrule_add_service", nil, kw{"cn": "allow_ssh", "hbacsvc": "SSHD", "hbacsvcgroup": "sudo"})
	if mustJSON(entryOf(res)["memberservice_hbacsvc"]) != `["sshd"]` ||
		mustJSON(entryOf(res)["memberservice_hbacsvcgroup"]) != `["Sudo"]` {
		t.Fatalf("add service: %v", res)
	}
	// The rule shows among the user's indirect memberships through its group.
	user := entryOf(f.ok("user_show", args("jdoe"), nil))
	if mustJSON(user["memberofindirect_hbacrule"]) != `["Allow_SSH"]` {
		t.Fatalf("user memberships: %v", user)
	}
	if got := f.ok("user_find", args(""), kw{"in_hbacrule": "allow_ssh"})["count"]; mustJSON(got) != "1" {
		t.Fatalf("user_find in_hbacrule: %v", got)
	}

	f.fails("hbacrule_mod", nil, kw{"cn": "allow_ssh", "usercategory": "all"}, "MutuallyExclusiveError",
		"user category cannot be set to 'all' while there are allowed users")
	f.ok("hbacrule_mod", nil, kw{"cn": "allow_ssh", "hostcategory": "all"})
	f.fails("hbacrule_add_host", nil, kw{"cn": "allow_ssh", "host": "x.example.test"}, "MutuallyExclusiveError",
		"hosts cannot be added when host category='all'")
	f.fails("hbacrule_add_sourcehost", nil, kw{"cn": "allow_ssh", "host": "x.example.test"}, "DeprecationError",
		"Command 'hbacrule_add_sourcehost' has been deprecated")

	// Enable and disable answer with a summary, also when nothing changes.
	for _, cmd := range []string{"hbacrule_disable", "hbacrule_disable", "hbacrule_enable"} {
		got := f.ok(cmd, nil, kw{"cn": "allow_ssh"})
		if got["result"] != true || got["value"] != "Allow_SSH" || got["summary"] == nil {
			t.Fatalf("%s: %v", cmd, got)
		}
	}
	f.fails("hbacrule_enable", nil, kw{"cn": "nope"}, "NotFound", "nope: HBAC rule not found")

	f.ok("user_del", args("jdoe"), nil)
	f.ok("hbacrule_del", nil, kw{"cn": []interface{}{"allow_ssh"}})
	f.fails("hbacrule_show", nil, kw{"cn": "allow_ssh"}, "NotFound", "allow_ssh: HBAC rule not found")
}

func TestHBACServicesOfANewInstall(t *testing.T) {
	f := newFixture(t)
	rules := f.ok("hbacrule_find", args(""), nil)
	if rules["summary"] != "2 HBAC rules matched" {
		t.Fatalf("default rules: %v", rules)
	}
	svc := entryOf(f.ok("hbacsvc_show", nil, kw{"cn": "sudo-i"}))
	if mustJSON(svc["memberof_hbacsvcgroup"]) != `["Sudo"]` {
		t.Fatalf("service groups: %v", svc)
	}
	f.ok("hbacsvc_add", nil, kw{"cn": "Custom", "description": "mine"})
	res := f.ok("hbacsvcgroup_add_member", nil, kw{"cn": "ftp", "hbacsvc": []interface{}{"custom", "ftp"}})
	if mustJSON(res["completed"]) != "1" || failedOf(res, "member", "hbacsvc") != `[["ftp","This entry is already a member"]]` {
		t.Fatalf("group add: %v", res)
	}
	f.fails("hbacsvc_mod", nil, kw{"cn": "custom", "description": "mine"}, "EmptyModlist", "")
	f.ok("hbacsvc_del", nil, kw{"cn": []interface{}{"custom"}})
	if got := entryOf(f.ok("hbacsvcgroup_show", nil, kw{"cn": "ftp"})); len(strList(got["member_hbacsvc"])) != 5 {
		t.Fatalf("deleted service left in its group: %v", got)
	}
}
