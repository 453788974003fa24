package main

import (
	"sort"
	"strings"
	"testing"
)

// memberParents are the entries the member commands of each parent kind
// change in these tests, by the key their commands take.
var memberParents = map[string]struct {
	key    string
	method string
	opts   kw
}{
	"user":      {"target", "user_add", kw{"givenname": "T", "sn": "T"}},
	"group":     {"tg", "group_add", nil},
	"hostgroup": {"thg", "hostgroup_add", nil},
	"host":      {"t1.example.test", "host_add", kw{"force": true}},
	"service":   {"HTTP/t1.example.test", "service_add", kw{"force": true}},
	"sudorule":  {"r", "sudorule_add", nil},
	"hbacrule":  {"h", "hbacrule_add", nil},
}

// addParents creates one entry of every parent kind (the host first: the
// service lives on it).
func addParents(f *fixture) {
	f.t.Helper()
	for _, kind := range []string{"host", "service", "user", "group", "hostgroup", "sudorule", "hbacrule"} {
		p := memberParents[kind]
		f.ok(p.method, args(p.key), p.opts)
	}
}

// memberPair is one add/remove pair of member commands with one member
// option, found in the simulator's command table.
type memberPair struct{ add, remove, option, parent string }

// memberPairsTaking lists every add/remove member pair that takes the
// option, so a member command added later is covered without a new row.
func memberPairsTaking(t *testing.T, option string) []memberPair {
	t.Helper()
	var pairs []memberPair
	undo := map[string]string{"add": "remove", "allow": "disallow"}
	for name, c := range newSimulator("admin", "x").commands {
		// parent_verb_relation, as host_allow_add_delegation
		parts := strings.SplitN(name, "_", 3)
		// Source hosts are refused as deprecated before any lookup.
		if len(parts) < 3 || undo[parts[1]] == "" || parts[2] == "sourcehost" {
			continue
		}
		for _, o := range c.options {
			if o.name != option {
				continue
			}
			parent := parts[0]
			if _, ok := memberParents[parent]; !ok {
				t.Fatalf("%s: no parent entry for kind %s", name, parent)
			}
			pairs = append(pairs, memberPair{name, parent + "_" + undo[parts[1]] + "_" + parts[2], option, parent})
		}
	}
	sort.Slice(pairs, func(i, j int) bool { return pairs[i].add < pairs[j].add })
	return pairs
}

// failedNames gathers a member reply's refusals of one member kind under
// every relation, as "name: reason" (a bare name when FreeIPA lists it so).
func failedNames(res map[string]interface{}, kind string) []string {
	var out []string
	report, _ := res["failed"].(map[string]interface{})
	for _, byKind := range report {
		m, _ := byKind.(map[string]interface{})
		for _, item := range asList(m[kind]) {
			if pair, ok := item.([]interface{}); ok {
				out = append(out, pair[0].(string)+": "+pair[1].(string))
			} else {
				out = append(out, item.(string))
			}
		}
	}
	return out
}

// externalAttrOf names where a member command keeps a name the directory
// cannot find: only the sudo rule commands whose post_callback runs
// add_external_post_callback for that kind (sudorule.py); every other
// parent keeps no external values and refuses the name.
var externalAttrOf = map[string]string{
	"sudorule_add_user":      "externaluser",
	"sudorule_add_runasuser": "ipasudorunasextuser",
	"sudorule_add_host":      "externalhost",
}

// TestMemberCommandsLookAmongActiveUsers: user_show finds a preserved user
// (user_show.pre_callback, get_either_dn), but a member command builds the
// member's DN under the active users (LDAPModMember.get_member_dns,
// LDAPObject.get_dn) and ldap2.add_entry_to_group finds no entry there. So
// every member command that takes users treats a preserved user's name as
// unknown: a sudo rule keeps it as its external value, which the remove
// takes off again; any other parent refuses it ("no such entry", and "not a
// member" on removal). The preserve itself took the user off every parent.
func TestMemberCommandsLookAmongActiveUsers(t *testing.T) {
	f := newFixture(t)
	addParents(f)
	f.ok("user_add", nil, kw{"uid": "pat", "givenname": "P", "sn": "T"})
	pairs := memberPairsTaking(t, "user")
	for _, p := range pairs {
		if res := f.ok(p.add, args(memberParents[p.parent].key), kw{"user": "pat"}); mustJSON(res["completed"]) != "1" {
			t.Fatalf("%s of an active user: %v", p.add, res)
		}
	}
	f.ok("user_del", args("pat"), kw{"preserve": true})
	if e := entryOf(f.ok("user_show", args("pat"), kw{"all": true})); e["preserved"] != true ||
		e["dn"] != "uid=pat,cn=deleted users,cn=accounts,cn=provisioning,dc=example,dc=test" {
		t.Fatalf("user_show of the preserved user: %v", e)
	}
	for _, p := range pairs {
		t.Run(p.add, func(t *testing.T) {
			f.t = t
			key := memberParents[p.parent].key
			ext, external := externalAttrOf[p.add]
			res := f.ok(p.add, args(key), kw{"user": "Pat"})
			failed, completed := failedNames(res, "user"), mustJSON(res["completed"])
			switch {
			case external && (completed != "1" || len(failed) != 0 || mustJSON(entryOf(res)[ext]) != `["pat"]`):
				t.Errorf("add: kept as %s %v, completed %s, failed %v", ext, entryOf(res)[ext], completed, failed)
			case !external && (completed != "0" || strings.Join(failed, "|") != "Pat: no such entry"):
				t.Errorf("add: completed %s, failed %v", completed, failed)
			}
			if strings.Contains(mustJSON(entryOf(res)), `_user":["pat"`) {
				t.Errorf("the preserved user is still listed as a member: %v", entryOf(res))
			}
			res = f.ok(p.remove, args(key), kw{"user": "Pat"})
			failed, completed = failedNames(res, "user"), mustJSON(res["completed"])
			switch {
			case external && (completed != "1" || len(failed) != 0 || entryOf(res)[ext] != nil):
				t.Errorf("remove: %s %v, completed %s, failed %v", ext, entryOf(res)[ext], completed, failed)
			case !external && (completed != "0" || strings.Join(failed, "|") != "Pat: This entry is not a member"):
				t.Errorf("remove: completed %s, failed %v", completed, failed)
			}
		})
	}
}

// TestMemberOptionsKeepAFinalDot: a command's host key is normalized
// (normalize_hostname drops the final dot), member options are not
// (LDAPModMember.get_options declares a bare Str), and host.get_dn finds no
// host under "web2.example.test." (neither by fqdn nor by serverhostname).
// So a sudo rule keeps the name as its external host, lower-cased with its
// dot (add_external_post_callback), every other parent refuses it, and a
// removal with the dot leaves the host a member. A search by member names
// the host the same way (LDAPSearch.get_member_filter).
func TestMemberOptionsKeepAFinalDot(t *testing.T) {
	f := newFixture(t)
	addParents(f)
	f.ok("host_add", nil, kw{"fqdn": "web2.example.test", "force": true})
	if e := entryOf(f.ok("host_show", args("WEB2.example.test."), nil)); mustJSON(e["fqdn"]) != `["web2.example.test"]` {
		t.Fatalf("host_show normalizes its key: %v", e)
	}
	for _, p := range memberPairsTaking(t, "host") {
		t.Run(p.add, func(t *testing.T) {
			f.t = t
			key := memberParents[p.parent].key
			ext, external := externalAttrOf[p.add]
			for _, dotted := range []string{"Web2.Example.Test.", "web2."} {
				res := f.ok(p.add, args(key), kw{"host": dotted})
				failed, completed := failedNames(res, "host"), mustJSON(res["completed"])
				switch {
				case external && (completed != "1" || len(failed) != 0 ||
					!strings.Contains(mustJSON(entryOf(res)[ext]), `"`+strings.ToLower(dotted)+`"`)):
					t.Errorf("add %s: %s %v, completed %s, failed %v", dotted, ext, entryOf(res)[ext], completed, failed)
				case !external && (completed != "0" || strings.Join(failed, "|") != dotted+": no such entry"):
					t.Errorf("add %s: completed %s, failed %v", dotted, completed, failed)
				}
			}
			if res := f.ok(p.add, args(key), kw{"host": "web2.example.test"}); mustJSON(res["completed"]) != "1" {
				t.Fatalf("add as keyed: %v", res)
			}
			// With the dot, a removal finds the external value where there is
			// one, never the host.
			for _, dotted := range []string{"web2.example.test.", "web2."} {
				res := f.ok(p.remove, args(key), kw{"host": dotted})
				want := "0"
				if external {
					want = "1"
				}
				if mustJSON(res["completed"]) != want || !strings.Contains(mustJSON(entryOf(res)), `"web2.example.test"`) {
					t.Errorf("remove %s: completed %v, left %v", dotted, res["completed"], entryOf(res))
				}
				if external && strings.Contains(mustJSON(entryOf(res)[ext]), dotted) {
					t.Errorf("remove %s: %s still %v", dotted, ext, entryOf(res)[ext])
				}
			}
		})
	}
	f.t = t
	for _, tc := range []struct {
		opts kw
		want string
	}{
		{kw{"cn": "thg", "host": "web2.example.test"}, "1 hostgroup matched"},
		{kw{"cn": "thg", "host": "web2.example.test."}, "0 hostgroups matched"},
		{kw{"cn": "thg", "no_host": "web2.example.test."}, "1 hostgroup matched"},
		{kw{"cn": "thg", "no_host": "web2.example.test"}, "0 hostgroups matched"},
	} {
		if got := f.ok("hostgroup_find", args(""), tc.opts)["summary"]; got != tc.want {
			t.Errorf("hostgroup_find %v: %v, want %s", tc.opts, got, tc.want)
		}
	}
}

// TestRenameRewritesMemberReferences: user_mod, group_mod and hostgroup_mod
// rename by modrdn (LDAPUpdate.execute, move_entry), and the directory's
// referential integrity rewrites every member reference to the new DN. So
// each parent lists the new name: a removal by the new name takes it off,
// the old name is no member (and no sudo rule's external value). Hosts,
// HBAC services and command groups cannot be renamed (no allow_rename).
func TestRenameRewritesMemberReferences(t *testing.T) {
	f := newFixture(t)
	addParents(f)
	f.ok("user_add", nil, kw{"uid": "olduser", "givenname": "O", "sn": "U"})
	f.ok("group_add", nil, kw{"cn": "oldgrp"})
	f.ok("hostgroup_add", nil, kw{"cn": "oldhg"})
	renames := []struct{ option, old, new, method string }{
		{"user", "olduser", "newuser", "user_mod"},
		{"group", "oldgrp", "newgrp", "group_mod"},
		{"hostgroup", "oldhg", "newhg", "hostgroup_mod"},
	}
	type row struct {
		memberPair
		old, new string
	}
	var rows []row
	for _, r := range renames {
		for _, p := range memberPairsTaking(t, r.option) {
			if res := f.ok(p.add, args(memberParents[p.parent].key), kw{r.option: r.old}); mustJSON(res["completed"]) != "1" {
				t.Fatalf("%s %s: %v", p.add, r.old, res)
			}
			rows = append(rows, row{p, r.old, r.new})
		}
	}
	for _, r := range renames {
		f.ok(r.method, args(r.old), kw{"rename": r.new})
	}
	for _, r := range rows {
		t.Run(r.add+"/"+r.option, func(t *testing.T) {
			f.t = t
			key := memberParents[r.parent].key
			// "all": a user's manager is no default attribute.
			res := f.ok(r.remove, args(key), kw{r.option: r.old, "all": true})
			if mustJSON(res["completed"]) != "0" || !strings.Contains(mustJSON(entryOf(res)), `"`+r.new+`"`) {
				t.Errorf("after the rename, by the old name: completed %v, entry %v", res["completed"], entryOf(res))
			}
			if res := f.ok(r.remove, args(key), kw{r.option: r.new}); mustJSON(res["completed"]) != "1" {
				t.Errorf("by the new name: %v", res)
			}
		})
	}
	f.t = t
	f.ok("hostgroup_add", nil, kw{"cn": "ipaservers"})
	f.fails("hostgroup_mod", args("ipaservers"), kw{"rename": "servers"}, "ProtectedEntryError",
		"hostgroup ipaservers cannot be deleted/modified: privileged hostgroup")
}
