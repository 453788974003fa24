package main

import "testing"

func TestAttrOptions(t *testing.T) {
	f := newFixture(t)
	f.ok("group_add", args("devs"), kw{"setattr": []interface{}{"description=first"}})
	cases := []struct {
		opts          kw
		name, message string
		want          string
	}{
		{kw{"addattr": "description=second"}, "", "", `["first","second"]`},
		{kw{"delattr": "description=first"}, "", "", `["second"]`},
		{kw{"delattr": "description=missing"}, "AttrValueNotFound", "description does not contain 'missing'", ""},
		{kw{"delattr": "businesscategory=x"}, "ValidationError", "invalid 'businesscategory': No such attribute on this entry", ""},
		{kw{"setattr": "nonsense"}, "ValidationError", "invalid 'setattr': Invalid format. Should be name=value", ""},
		// description is single-valued: baseldap.py process_attr_options
		// refuses two values for it.
		{kw{"setattr": []interface{}{"description=a", "description=b"}}, "OnlyOneValueAllowed",
			"description: Only one value allowed.", ""},
		{kw{"setattr": "description="}, "", "", `null`},
	}
	for _, tc := range cases {
		opts := kw{"cn": "devs"}
		for k, v := range tc.opts {
			opts[k] = v
		}
		res, errObj := f.call("group_mod", nil, opts)
		if tc.name != "" {
			if errObj == nil || errObj["name"] != tc.name || errObj["message"] != tc.message {
				t.Errorf("%v: got %v, want %s %q", tc.opts, errObj, tc.name, tc.message)
			}
			continue
		}
		if errObj != nil {
			t.Errorf("%v: %v", tc.opts, errObj)
			continue
		}
		if got := mustJSON(entryOf(res)["description"]); got != tc.want {
			t.Errorf("%v: description %s, want %s", tc.opts, got, tc.want)
		}
	}
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true})
	f.fails("host_mod", nil, kw{"fqdn": "web1.example.test", "setattr": "cn=other"}, "ACIError", "Insufficient access: cn is immutable")
}

func TestRenameKeepsReferences(t *testing.T) {
	f := newFixture(t)
	f.ok("user_add", nil, kw{"uid": "old", "givenname": "O", "sn": "Ld"})
	f.ok("group_add", args("devs"), nil)
	f.ok("group_add_member", nil, kw{"cn": "devs", "user": "old"})
	res := f.ok("user_mod", nil, kw{"uid": "old", "rename": "New"})
	if res["value"] != "new" {
		t.Fatalf("rename value: %v", res["value"])
	}
	if got := mustJSON(entryOf(f.ok("group_show", args("devs"), nil))["member_user"]); got != `["new"]` {
		t.Fatalf("group member after rename: %s", got)
	}
	if got := mustJSON(entryOf(f.ok("user_show", args("new"), nil))["krbcanonicalname"]); got != `["new@EXAMPLE.TEST"]` {
		t.Fatalf("principal after rename: %s", got)
	}
	f.ok("group_show", args("new"), nil) // the private group follows
	f.fails("group_mod", args("admins"), kw{"rename": "x"}, "ProtectedEntryError", "")
}
