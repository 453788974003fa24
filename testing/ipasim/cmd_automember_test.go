package main

import "testing"

func TestAutomemberConditions(t *testing.T) {
	f := newFixture(t)
	f.fails("automember_add", nil, kw{"cn": "webservers", "type": "hostgroup"}, "NotFound", `hostgroup "webservers" not found`)
	f.ok("hostgroup_add", nil, kw{"cn": "webservers"})
	f.fails("automember_add", nil, kw{"cn": "webservers"}, "RequirementError", "'type' is required")
	f.fails("automember_add", nil, kw{"cn": "webservers", "type": "user"}, "ValidationError",
		"invalid 'type': must be one of 'group', 'hostgroup'")
	added := f.ok("automember_add", nil, kw{"cn": "WebServers", "type": "hostgroup", "description": "web"})
	if e := entryOf(added); mustJSON(e["automembertargetgroup"]) != `["cn=webservers,cn=hostgroups,cn=accounts,dc=example,dc=test"]` ||
		e["dn"] != "cn=webservers,cn=hostgroup,cn=automember,cn=etc,dc=example,dc=test" {
		t.Fatalf("add: %v", added)
	}
	// The same name under the other type is another rule.
	f.fails("automember_show", nil, kw{"cn": "webservers", "type": "group"}, "NotFound", "webservers: Automember rule not found")

	cond := kw{"cn": "webservers", "type": "hostgroup", "key": "fqdn", "automemberinclusiveregex": []interface{}{"^web"}}
	res := f.ok("automember_add_condition", nil, cond)
	want := `{"failed":{"automemberexclusiveregex":[],"automemberinclusiveregex":[]}}`
	if res["summary"] != `Added condition(s) to "webservers"` || mustJSON(res["completed"]) != "1" ||
		mustJSON(res["failed"]) != want || mustJSON(entryOf(res)["automemberinclusiveregex"]) != `["fqdn=^web"]` {
		t.Fatalf("add condition: %v", res)
	}
	// Nothing new is still a success, showing only what was sent.
	res = f.ok("automember_add_condition", nil, cond)
	if mustJSON(res["completed"]) != "0" || mustJSON(res["result"]) != `{"automemberinclusiveregex":["fqdn=^web"]}` {
		t.Fatalf("repeated condition: %v", res)
	}
	// A partly new list adds the new value and keeps the old ones.
	cond["automemberinclusiveregex"] = []interface{}{"^web", "^www"}
	res = f.ok("automember_add_condition", nil, cond)
	if mustJSON(res["completed"]) != "1" || mustJSON(entryOf(res)["automemberinclusiveregex"]) != `["fqdn=^web","fqdn=^www"]` {
		t.Fatalf("partly new condition: %v", res)
	}
	f.fails("automember_add_condition", nil, kw{"cn": "webservers", "type": "hostgroup", "key": "nosuchattr",
		"automemberinclusiveregex": "x"}, "NotFound", "nosuchattr is not a valid attribute.")
	f.fails("automember_add_condition", nil, kw{"cn": "other", "type": "hostgroup", "key": "fqdn",
		"automemberinclusiveregex": "x"}, "NotFound", "Auto member rule: other not found!")

	res = f.ok("automember_remove_condition", nil, kw{"cn": "webservers", "type": "hostgroup", "key": "fqdn",
		"automemberinclusiveregex": []interface{}{"^www", "^mail"}})
	if res["summary"] != `Removed condition(s) from "webservers"` || mustJSON(res["completed"]) != "1" ||
		mustJSON(res["failed"]) != `{"failed":{"automemberexclusiveregex":[],"automemberinclusiveregex":["fqdn=^mail"]}}` {
		t.Fatalf("remove condition: %v", res)
	}
	if got := entryOf(f.ok("automember_show", nil, kw{"cn": "webservers", "type": "hostgroup"})); mustJSON(got["automemberinclusiveregex"]) != `["fqdn=^web"]` ||
		mustJSON(got["description"]) != `["web"]` {
		t.Fatalf("show after removal: %v", got)
	}
	if got := f.ok("automember_find", args(""), kw{"type": "hostgroup"})["summary"]; got != "1 rules matched" {
		t.Fatalf("find summary: %v", got)
	}
	// Deleting the target host group takes its rule along.
	f.ok("hostgroup_del", nil, kw{"cn": []interface{}{"webservers"}})
	f.fails("automember_show", nil, kw{"cn": "webservers", "type": "hostgroup"}, "NotFound", "")
}

// An add whose list holds an expression the rule has already writes that
// list as exactly the sent expressions; a list of new ones is merged.
func TestAutomemberConditionWithAHeldExpressionReplacesItsList(t *testing.T) {
	f := newFixture(t)
	f.ok("hostgroup_add", nil, kw{"cn": "web"})
	f.ok("automember_add", nil, kw{"cn": "web", "type": "hostgroup", "description": "rule"})
	add := func(key, attr string, regexes ...interface{}) map[string]interface{} {
		return f.ok("automember_add_condition", nil, kw{"cn": "web", "type": "hostgroup", "key": key, attr: regexes})
	}
	lists := func() string {
		e := entryOf(f.ok("automember_show", nil, kw{"cn": "web", "type": "hostgroup"}))
		return mustJSON(e[inclusiveRegex]) + " " + mustJSON(e[exclusiveRegex]) + " " + mustJSON(e["description"])
	}
	add("fqdn", inclusiveRegex, "^web", "^www")
	add("cn", inclusiveRegex, "^app")
	add("fqdn", exclusiveRegex, "^old")
	if got := lists(); got != `["cn=^app","fqdn=^web","fqdn=^www"] ["fqdn=^old"] ["rule"]` {
		t.Fatalf("merged: %s", got)
	}
	res := add("fqdn", inclusiveRegex, "^web", "^mail")
	if mustJSON(res["completed"]) != "1" {
		t.Fatalf("one held of two: %v", res)
	}
	if got := lists(); got != `["fqdn=^web","fqdn=^mail"] ["fqdn=^old"] ["rule"]` {
		t.Fatalf("a held expression replaces the list, other conditions' too: %s", got)
	}
	// Every sent expression held: the list is rewritten to exactly them.
	add("cn", inclusiveRegex, "^app")
	res = add("fqdn", inclusiveRegex, "^web", "^mail")
	if mustJSON(res["completed"]) != "1" {
		t.Fatalf("both held: %v", res)
	}
	if got := lists(); got != `["fqdn=^web","fqdn=^mail"] ["fqdn=^old"] ["rule"]` {
		t.Fatalf("both held: %s", got)
	}
	// The description option is written onto the rule.
	f.ok("automember_add_condition", nil, kw{"cn": "web", "type": "hostgroup", "key": "fqdn",
		inclusiveRegex: "^db", "description": "cond"})
	if got := lists(); got != `["fqdn=^db","fqdn=^web","fqdn=^mail"] ["fqdn=^old"] ["cond"]` {
		t.Fatalf("description: %s", got)
	}
}

func TestAutomemberDefaultGroup(t *testing.T) {
	f := newFixture(t)
	shown := f.ok("automember_default_group_show", nil, kw{"type": "group"})
	if mustJSON(entryOf(shown)["automemberdefaultgroup"]) != `"No default (fallback) group set"` {
		t.Fatalf("no default group: %v", shown)
	}
	f.fails("automember_default_group_remove", nil, kw{"type": "group"}, "NotFound", "No default (fallback) group set")
	f.fails("automember_default_group_set", nil, kw{"type": "group", "automemberdefaultgroup": "nosuch"}, "NotFound",
		`group "nosuch" not found`)
	set := f.ok("automember_default_group_set", nil, kw{"type": "group", "automemberdefaultgroup": "Editors"})
	if set["summary"] != `Set default (fallback) group for automember "group"` ||
		mustJSON(entryOf(set)["automemberdefaultgroup"]) != `["cn=editors,cn=groups,cn=accounts,dc=example,dc=test"]` {
		t.Fatalf("set: %v", set)
	}
	f.fails("automember_default_group_set", nil, kw{"type": "group", "automemberdefaultgroup": "editors"}, "EmptyModlist", "")
	f.ok("automember_default_group_remove", nil, kw{"type": "group"})
}
