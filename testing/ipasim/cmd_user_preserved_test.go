package main

import "testing"

// preservedStep is one command against the directory of
// TestPreservedUsersAsFreeIPATreatsThem; steps run in order.
type preservedStep struct {
	name       string
	method     string
	args       []interface{}
	opts       kw
	errName    string // "" when the command must succeed
	errMessage string
	check      func(t *testing.T, f *fixture, res map[string]interface{})
}

// TestPreservedUsersAsFreeIPATreatsThem: a user deleted with "preserve" is
// still found by name (get_either_dn) by show, mod, del, enable, disable and
// unlock, and by find only when asked for; member, password and principal
// commands look in the active container only.
func TestPreservedUsersAsFreeIPATreatsThem(t *testing.T) {
	f := newFixture(t)
	f.ok("user_add", nil, kw{"uid": "boss", "givenname": "B", "sn": "B"})
	f.ok("user_add", nil, kw{"uid": "jdoe", "givenname": "J", "sn": "D", "manager": "boss", "userpassword": "Pw123456"})
	f.ok("user_add", nil, kw{"uid": "off", "givenname": "O", "sn": "F", "nsaccountlock": true})
	f.ok("group_add", nil, kw{"cn": "staff"})
	f.ok("group_add_member", nil, kw{"cn": "staff", "user": []interface{}{"jdoe"}})
	f.ok("user_mod", nil, kw{"uid": "boss", "manager": "jdoe"})

	preserved := func(t *testing.T, e map[string]interface{}) {
		t.Helper()
		if e["preserved"] != true || e["nsaccountlock"] != true {
			t.Errorf("preserved %v nsaccountlock %v", e["preserved"], e["nsaccountlock"])
		}
	}
	found := func(t *testing.T, res map[string]interface{}) []string {
		var uids []string
		for _, r := range res["result"].([]interface{}) {
			uids = append(uids, strList(r.(map[string]interface{})["uid"])...)
		}
		return uids
	}
	steps := []preservedStep{
		{name: "preserve", method: "user_del", args: args("jdoe"), opts: kw{"preserve": true},
			check: func(t *testing.T, f *fixture, res map[string]interface{}) {
				if res["summary"] != `Preserved user "jdoe"` || mustJSON(res["value"]) != `["jdoe"]` {
					t.Errorf("reply %v", res)
				}
			}},
		{name: "show: out of groups, no credentials, own manager kept", method: "user_show", args: args("JDoe"),
			opts: kw{"all": true}, check: func(t *testing.T, f *fixture, res map[string]interface{}) {
				e := entryOf(res)
				preserved(t, e)
				if e["dn"] != "uid=jdoe,cn=deleted users,cn=accounts,cn=provisioning,dc=example,dc=test" ||
					e["memberof_group"] != nil || e["has_password"] != false || e["has_keytab"] != false ||
					e["krbpasswordexpiration"] != nil || mustJSON(e["manager"]) != `["boss"]` {
					t.Errorf("entry %v", e)
				}
				if f.sim.dir.get("group", "jdoe") != nil {
					t.Errorf("the private group outlived the move")
				}
			}},
		{name: "others lose it as manager", method: "user_show", args: args("boss"),
			check: func(t *testing.T, f *fixture, res map[string]interface{}) {
				if m := entryOf(res)["manager"]; m != nil {
					t.Errorf("boss's manager %v", m)
				}
			}},
		{name: "mod changes the preserved entry", method: "user_mod", opts: kw{"uid": "jdoe", "title": "Gone"},
			check: func(t *testing.T, f *fixture, res map[string]interface{}) {
				e := entryOf(res)
				if res["summary"] != `Modified user "jdoe"` || mustJSON(e["title"]) != `["Gone"]` {
					t.Errorf("reply %v", res)
				}
				preserved(t, e)
			}},
		{name: "mod without a change", method: "user_mod", opts: kw{"uid": "jdoe", "title": "Gone"},
			errName: "EmptyModlist", errMessage: "no modifications to be performed"},
		{name: "find skips it by default", method: "user_find", args: args("j"),
			check: func(t *testing.T, f *fixture, res map[string]interface{}) {
				if uids := found(t, res); len(uids) != 0 {
					t.Errorf("found %v", uids)
				}
			}},
		{name: "find of preserved users", method: "user_find", opts: kw{"preserved": true},
			check: func(t *testing.T, f *fixture, res map[string]interface{}) {
				list := res["result"].([]interface{})
				if res["summary"] != "1 user matched" || len(list) != 1 || list[0].(map[string]interface{})["preserved"] != true {
					t.Errorf("reply %v", res)
				}
			}},
		{name: "preserve again", method: "user_del", args: args("jdoe"), opts: kw{"preserve": true},
			errName: "ExecutionError", errMessage: "jdoe: user is already preserved"},
		{name: "preserve again with continue", method: "user_del", args: args([]interface{}{"jdoe", "ghost"}),
			opts: kw{"preserve": true, "continue": true},
			check: func(t *testing.T, f *fixture, res map[string]interface{}) {
				if mustJSON(entryOf(res)["failed"]) != `["jdoe","ghost"]` || mustJSON(res["value"]) != `[]` {
					t.Errorf("reply %v", res)
				}
			}},
		{name: "add under its name", method: "user_add", opts: kw{"uid": "jdoe", "givenname": "J", "sn": "D"},
			errName: "DuplicateEntry", errMessage: `user with name "jdoe" already exists`},
		{name: "disable", method: "user_disable", args: args("jdoe"),
			errName: "AlreadyInactive", errMessage: "This entry is already disabled"},
		{name: "unlock", method: "user_unlock", args: args("jdoe")},
		{name: "not a member candidate", method: "group_add_member", opts: kw{"cn": "staff", "user": []interface{}{"jdoe"}},
			check: func(t *testing.T, f *fixture, res map[string]interface{}) {
				failed := res["failed"].(map[string]interface{})["member"].(map[string]interface{})
				if mustJSON(failed["user"]) != `[["jdoe","no such entry"]]` {
					t.Errorf("reply %v", res)
				}
			}},
		{name: "no password change", method: "passwd", args: args("jdoe", "Other123"), errName: "NotFound"},
		{name: "no principal alias", method: "user_add_principal", args: args("jdoe", "jd"),
			errName: "NotFound", errMessage: "jdoe: user not found"},
		{name: "undel of an active user", method: "user_undel", args: args("boss"),
			errName: "InvocationError", errMessage: `user "boss" is already active`},
		{name: "undel of nobody", method: "user_undel", args: args("ghost"),
			errName: "NotFound", errMessage: "ghost: user not found"},
		{name: "undel", method: "user_undel", args: args("jdoe"),
			check: func(t *testing.T, f *fixture, res map[string]interface{}) {
				if res["summary"] != `Undeleted user account "jdoe"` || res["result"] != true {
					t.Errorf("reply %v", res)
				}
				e := entryOf(f.ok("user_show", args("jdoe"), kw{"all": true}))
				if e["preserved"] != false || e["nsaccountlock"] != false || mustJSON(e["memberof_group"]) != `["ipausers"]` ||
					mustJSON(e["title"]) != `["Gone"]` {
					t.Errorf("after undel %v", e)
				}
				if f.sim.dir.get("group", "jdoe") == nil {
					t.Errorf("no private group after undel")
				}
			}},
		{name: "a disabled user comes back disabled", method: "user_del", args: args("off"), opts: kw{"preserve": true},
			check: func(t *testing.T, f *fixture, res map[string]interface{}) {
				f.ok("user_undel", args("off"), nil)
				if e := entryOf(f.ok("user_show", args("off"), nil)); e["nsaccountlock"] != true {
					t.Errorf("after undel %v", e["nsaccountlock"])
				}
			}},
		{name: "enable while preserved", method: "user_del", args: args("jdoe"), opts: kw{"preserve": true},
			check: func(t *testing.T, f *fixture, res map[string]interface{}) {
				f.ok("user_enable", args("jdoe"), nil)
				e := entryOf(f.ok("user_show", args("jdoe"), nil))
				if e["preserved"] != true || e["nsaccountlock"] != false {
					t.Errorf("after enable %v", e)
				}
			}},
		{name: "delete for good", method: "user_del", args: args("jdoe"),
			check: func(t *testing.T, f *fixture, res map[string]interface{}) {
				if res["summary"] != `Deleted user "jdoe"` {
					t.Errorf("reply %v", res)
				}
				f.fails("user_show", args("jdoe"), nil, "NotFound", "jdoe: user not found")
			}},
	}
	top := f.t
	defer func() { f.t = top }()
	for _, s := range steps {
		t.Run(s.name, func(t *testing.T) {
			f.t = t
			if s.errName != "" {
				f.fails(s.method, s.args, s.opts, s.errName, s.errMessage)
				return
			}
			res := f.ok(s.method, s.args, s.opts)
			if s.check != nil {
				s.check(t, f, res)
			}
		})
	}
}
