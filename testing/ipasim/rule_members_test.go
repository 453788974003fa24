package main

import "testing"

// Every member command of HBAC rules, sudo rules and sudo command groups
// reports each refused name under its relation and kind, with every kind key
// present, and counts only what changed; a repeat is "already a member".
func TestRuleMemberCommands(t *testing.T) {
	f := newFixture(t)
	f.ok("user_add", nil, kw{"uid": "jdoe", "givenname": "J", "sn": "Doe"})
	f.ok("group_add", args("devs"), nil)
	f.ok("host_add", nil, kw{"fqdn": "web.example.test", "force": true})
	f.ok("hostgroup_add", nil, kw{"cn": "webs"})
	f.ok("sudocmd_add", nil, kw{"sudocmd": "/bin/cat"})
	f.ok("sudocmdgroup_add", nil, kw{"cn": "readers"})
	f.ok("hbacrule_add", nil, kw{"cn": "H"})
	f.ok("sudorule_add", nil, kw{"cn": "S"})

	labels := map[string]string{"H": "HBAC rule", "S": "sudo rule", "readers": "sudo command group"}
	cases := []struct {
		add, remove, parent string
		report              string
		known               kw     // one existing member per kind
		unknown             kw     // names that do not exist
		failedUnknown       string // the report after adding known and unknown together
	}{
		{"hbacrule_add_user", "hbacrule_remove_user", "H", "memberuser",
			kw{"user": "jdoe", "group": "devs"}, kw{"user": "ghost"},
			`{"memberuser":{"group":[],"user":[["ghost","no such entry"]]}}`},
		{"hbacrule_add_host", "hbacrule_remove_host", "H", "memberhost",
			kw{"host": "web.example.test", "hostgroup": "webs"}, kw{"hostgroup": "nohg"},
			`{"memberhost":{"host":[],"hostgroup":[["nohg","no such entry"]]}}`},
		{"hbacrule_add_service", "hbacrule_remove_service", "H", "memberservice",
			kw{"hbacsvc": "sshd", "hbacsvcgroup": "Sudo"}, kw{"hbacsvc": "nosvc"},
			`{"memberservice":{"hbacsvc":[["nosvc","no such entry"]],"hbacsvcgroup":[]}}`},
		{"sudorule_add_allow_command", "sudorule_remove_allow_command", "S", "memberallowcmd",
			kw{"sudocmd": "/bin/cat", "sudocmdgroup": "readers"}, kw{"sudocmd": "/bin/none"},
			`{"memberallowcmd":{"sudocmd":[["/bin/none","no such entry"]],"sudocmdgroup":[]}}`},
		{"sudorule_add_deny_command", "sudorule_remove_deny_command", "S", "memberdenycmd",
			kw{"sudocmd": "/bin/cat", "sudocmdgroup": "readers"}, kw{"sudocmdgroup": "nogroup"},
			`{"memberdenycmd":{"sudocmd":[],"sudocmdgroup":[["nogroup","no such entry"]]}}`},
		// Hosts, users and user groups that do not exist become external
		// members; host groups do not.
		{"sudorule_add_host", "sudorule_remove_host", "S", "memberhost",
			kw{"host": "web.example.test", "hostgroup": "webs"}, kw{"hostgroup": "nohg"},
			`{"memberhost":{"host":[],"hostgroup":[["nohg","no such entry"]]}}`},
		{"sudorule_add_user", "sudorule_remove_user", "S", "memberuser",
			kw{"user": "jdoe", "group": "devs"}, kw{},
			`{"memberuser":{"group":[],"user":[]}}`},
		{"sudorule_add_runasuser", "sudorule_remove_runasuser", "S", "ipasudorunas",
			kw{"user": "jdoe", "group": "devs"}, kw{},
			`{"ipasudorunas":{"group":[],"user":[]}}`},
		{"sudorule_add_runasgroup", "sudorule_remove_runasgroup", "S", "ipasudorunasgroup",
			kw{"group": "devs"}, kw{},
			`{"ipasudorunasgroup":{"group":[]}}`},
		{"sudocmdgroup_add_member", "sudocmdgroup_remove_member", "readers", "member",
			kw{"sudocmd": "/bin/cat"}, kw{"sudocmd": "/bin/none"},
			`{"member":{"sudocmd":[["/bin/none","no such entry"]]}}`},
	}
	for _, tc := range cases {
		opts := func(extra ...kw) kw {
			o := kw{"cn": tc.parent}
			for _, m := range extra {
				for k, v := range m {
					o[k] = append(asList(o[k]), v)
				}
			}
			return o
		}
		res := f.ok(tc.add, nil, opts(tc.known, tc.unknown))
		if mustJSON(res["failed"]) != tc.failedUnknown || mustJSON(res["completed"]) != itoa(len(tc.known)) ||
			res["summary"] != nil || res["value"] != nil || entryOf(res)["dn"] == nil {
			t.Fatalf("%s: %v", tc.add, res)
		}
		res = f.ok(tc.add, nil, opts(tc.known))
		for kind, name := range tc.known {
			want := `[["` + name.(string) + `","This entry is already a member"]]`
			if got := failedOf(res, tc.report, kind); got != want || mustJSON(res["completed"]) != "0" {
				t.Fatalf("%s again, %s: %s (completed %v)", tc.add, kind, got, res["completed"])
			}
		}
		res = f.ok(tc.remove, nil, opts(tc.known))
		if mustJSON(res["completed"]) != itoa(len(tc.known)) {
			t.Fatalf("%s: %v", tc.remove, res)
		}
		res = f.ok(tc.remove, nil, opts(tc.known))
		for kind, name := range tc.known {
			want := `[["` + name.(string) + `","This entry is not a member"]]`
			if got := failedOf(res, tc.report, kind); got != want {
				t.Fatalf("%s again, %s: %s", tc.remove, kind, got)
			}
		}
		missing := opts(tc.known)
		missing["cn"] = "nope"
		f.fails(tc.add, nil, missing, "NotFound", "nope: "+labels[tc.parent]+" not found")
	}
}

func asList(v interface{}) []interface{} {
	l, _ := v.([]interface{})
	return l
}

func itoa(n int) string { return mustJSON(n) }

// A member is found however the caller spells it and listed under the
// entry's own name: letter case or a host's short name (a final dot finds
// no host: TestMemberOptionsKeepAFinalDot).
func TestMembersReadBackUnderTheEntrysName(t *testing.T) {
	f := newFixture(t)
	f.ok("user_add", nil, kw{"uid": "alice", "givenname": "A", "sn": "L"})
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true})
	f.ok("sudocmdgroup_add", nil, kw{"cn": "DBA-Tools"})
	f.ok("hbacrule_add", nil, kw{"cn": "H"})
	f.ok("sudorule_add", nil, kw{"cn": "S"})
	cases := []struct {
		command string
		opts    kw
		key     string
		want    string
	}{
		{"hbacrule_add_user", kw{"cn": "H", "user": "Alice"}, "memberuser_user", `["alice"]`},
		{"hbacrule_add_host", kw{"cn": "H", "host": "web1"}, "memberhost_host", `["web1.example.test"]`},
		{"hbacrule_add_service", kw{"cn": "H", "hbacsvcgroup": "sudo"}, "memberservice_hbacsvcgroup", `["Sudo"]`},
		{"sudorule_add_host", kw{"cn": "S", "host": "WEB1.Example.Test"}, "memberhost_host", `["web1.example.test"]`},
		{"sudorule_add_allow_command", kw{"cn": "S", "sudocmdgroup": "DBA-Tools"}, "memberallowcmd_sudocmdgroup",
			`["dba-tools"]`},
	}
	for _, tc := range cases {
		res := f.ok(tc.command, nil, tc.opts)
		if got := mustJSON(entryOf(res)[tc.key]); got != tc.want || mustJSON(res["completed"]) != "1" {
			t.Fatalf("%s %v: %s %s (completed %v)", tc.command, tc.opts, tc.key, got, res["completed"])
		}
	}
	if got := mustJSON(entryOf(f.ok("sudorule_show", args("S"), nil))["externalhost"]); got != "null" {
		t.Fatalf("a known host is no external member: %s", got)
	}
	res := f.ok("hbacrule_remove_host", nil, kw{"cn": "H", "host": "web1"})
	if mustJSON(res["completed"]) != "1" {
		t.Fatalf("remove by short name: %v", res)
	}
}

// A short host name is the one host whose serverhostname it is, as FreeIPA's
// host get_dn finds it: shown and added as that host, refused when several
// hosts share it, and kept as given (lower-cased) as a sudo rule's external
// host when no host has it.
func TestShortHostNames(t *testing.T) {
	f := newFixture(t)
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true})
	f.ok("host_add", nil, kw{"fqdn": "db1.example.test", "force": true})
	f.ok("host_add", nil, kw{"fqdn": "db1.partner.test", "force": true})
	f.ok("hbacrule_add", nil, kw{"cn": "H"})
	f.ok("sudorule_add", nil, kw{"cn": "S"})

	if got := mustJSON(entryOf(f.ok("host_show", args("WEB1"), nil))["fqdn"]); got != `["web1.example.test"]` {
		t.Fatalf("host_show by short name: %s", got)
	}
	f.fails("host_show", args("db1"), nil, "SingleMatchExpected",
		"The search criteria was not specific enough. Expected 1 and found 2.")
	f.fails("host_show", args("app1"), nil, "NotFound", "app1: host not found")

	res := f.ok("hbacrule_add_host", nil, kw{"cn": "H", "host": []interface{}{"db1", "app1"}})
	if got := failedOf(res, "memberhost", "host"); got !=
		`[["db1","The search criteria was not specific enough. Expected 1 and found 2."],["app1","no such entry"]]` {
		t.Fatalf("hbac add: %s", got)
	}
	res = f.ok("sudorule_add_host", nil, kw{"cn": "S", "host": []interface{}{"web1", "App1"}})
	e := entryOf(res)
	if mustJSON(e["memberhost_host"]) != `["web1.example.test"]` || mustJSON(e["externalhost"]) != `["app1"]` {
		t.Fatalf("sudo add: %v", e)
	}
	f.fails("sudorule_add_host", nil, kw{"cn": "S", "host": "db1"}, "SingleMatchExpected",
		"The search criteria was not specific enough. Expected 1 and found 2.")

	// A search by member names each host as the add does.
	f.ok("hostgroup_add", nil, kw{"cn": "G"})
	f.ok("hostgroup_add_member", nil, kw{"cn": "G", "host": []interface{}{"web1"}})
	if got := f.ok("hostgroup_find", args(""), kw{"cn": "G", "host": []interface{}{"WEB1"}})["summary"]; got != "1 hostgroup matched" {
		t.Fatalf("hostgroup_find by a short name: %v", got)
	}
	f.fails("hostgroup_find", args(""), kw{"cn": "G", "host": []interface{}{"db1"}}, "SingleMatchExpected",
		"The search criteria was not specific enough. Expected 1 and found 2.")
}

// A rule is found by its name without case, a second rule differing only in
// case is refused, and a rename that changes only the case keeps the rule
// and its members, as FreeIPA's LDAP search on cn finds them.
func TestRuleNamesIgnoreCase(t *testing.T) {
	f := newFixture(t)
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true})
	for _, rule := range []struct{ kind, what string }{{"sudorule", "sudo rule"}, {"hbacrule", "HBAC rule"}} {
		f.ok(rule.kind+"_add", nil, kw{"cn": "Ops_Rule"})
		f.ok(rule.kind+"_add_host", nil, kw{"cn": "ops_rule", "host": "web1.example.test"})
		f.fails(rule.kind+"_add", nil, kw{"cn": "OPS_RULE"}, "DuplicateEntry",
			rule.what+` with name "OPS_RULE" already exists`)
		renamed := f.ok(rule.kind+"_mod", nil, kw{"cn": "OPS_rule", "rename": "ops_rule"})
		if renamed["value"] != "ops_rule" {
			t.Fatalf("%s rename value: %v", rule.kind, renamed["value"])
		}
		e := entryOf(f.ok(rule.kind+"_show", nil, kw{"cn": "Ops_Rule"}))
		if mustJSON(e["cn"]) != `["ops_rule"]` || mustJSON(e["memberhost_host"]) != `["web1.example.test"]` {
			t.Fatalf("%s after a case-only rename: %v", rule.kind, e)
		}
	}
}

// Hosts enrolled after a short name was stored change nothing FreeIPA does
// with the stored member: a second host of the label makes the short name
// ambiguous, so it removes nothing ("not a member") while the full name
// removes the host. An external host whose short name now finds a host is
// beyond sudorule_remove_host: the name is reported as the host's full
// name, which remove_external_post_callback does not find in externalhost,
// so it stays; sudorule_mod's delattr takes it off. Once another external
// name was removed, the failures are listed bare and lower-cased.
func TestShortNamesAfterHostsAreEnrolled(t *testing.T) {
	f := newFixture(t)
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true})
	f.ok("sudorule_add", nil, kw{"cn": "S"})
	f.ok("sudorule_add_host", nil, kw{"cn": "S", "host": []interface{}{"web1", "app1", "ghost"}})
	f.ok("host_add", nil, kw{"fqdn": "web1.other.test", "force": true})
	f.ok("host_add", nil, kw{"fqdn": "app1.example.test", "force": true})

	res := f.ok("sudorule_remove_host", nil, kw{"cn": "S", "host": "web1"})
	if got := failedOf(res, "memberhost", "host"); got != `[["web1","This entry is not a member"]]` {
		t.Fatalf("remove by an ambiguous short name: %s", got)
	}
	res = f.ok("sudorule_remove_host", nil, kw{"cn": "S", "host": []interface{}{"web1.example.test", "app1"}})
	e := entryOf(res)
	if got := failedOf(res, "memberhost", "host"); mustJSON(res["completed"]) != "1" ||
		got != `[["app1.example.test","This entry is not a member"]]` || e["memberhost_host"] != nil ||
		mustJSON(e["externalhost"]) != `["app1","ghost"]` {
		t.Fatalf("remove by full name and an external name that now finds a host: %v", res)
	}
	res = f.ok("sudorule_remove_host", nil, kw{"cn": "S", "host": []interface{}{"App1", "ghost"}})
	if got := failedOf(res, "memberhost", "host"); mustJSON(res["completed"]) != "1" ||
		got != `["app1.example.test"]` || mustJSON(entryOf(res)["externalhost"]) != `["app1"]` {
		t.Fatalf("remove beside an external name that goes: %v", res)
	}
	e = entryOf(f.ok("sudorule_mod", nil, kw{"cn": "S", "delattr": "externalhost=app1"}))
	if e["externalhost"] != nil {
		t.Fatalf("delattr of the external host: %v", e)
	}
}
