package main

import (
	"strings"
	"testing"
)

// An option sent as [], null or [""] is None with its key kept; callbacks
// that test the key and then use the value fail with InternalError, some
// before the members change and some after. Without the key each call runs.
func TestMemberOptionsSentWithNoName(t *testing.T) {
	f := newFixture(t)
	f.ok("user_add", nil, kw{"uid": "u1", "givenname": "U", "sn": "One"})
	f.ok("group_add", args("helpdesk"), nil)
	f.ok("group_add", args("devs"), nil)
	f.ok("group_add_member", nil, kw{"cn": "admins", "group": "helpdesk"})
	f.ok("host_add", nil, kw{"fqdn": "ipa1.example.test", "force": true})
	f.ok("hostgroup_add", args("ipaservers"), nil)
	f.ok("hostgroup_add", args("web"), nil)
	f.ok("hostgroup_add_member", nil, kw{"cn": "ipaservers", "host": "ipa1.example.test", "hostgroup": "web"})
	f.ok("sudorule_add", args("r"), nil)

	// What `show` lists under `attr` for `key`.
	held := func(show, key, attr string) string {
		return strings.Join(strList(entryOf(f.ok(show, args(key), nil))[attr]), ",")
	}
	cases := []struct {
		name    string
		method  string
		opts    kw
		none    string // the option sent with no name
		show    string // where the other option's members show
		key     string
		attr    string
		without string // what they show after a call that failed
		with    string // and after the same call without the key
	}{
		// group.py group_remove_member.pre_callback: set(options['user']).
		{"protected group's users", "group_remove_member", kw{"cn": "admins", "group": "helpdesk"}, "user",
			"group_show", "admins", "member_group", "helpdesk", ""},
		// hostgroup.py hostgroup_remove_member.pre_callback: set(options['host']).
		{"protected host group's hosts", "hostgroup_remove_member", kw{"cn": "ipaservers", "hostgroup": "web"}, "host",
			"hostgroup_show", "ipaservers", "member_hostgroup", "web", ""},
		// group.py post_callbacks: the trust checks, after the members changed.
		{"external members on add", "group_add_member", kw{"cn": "devs", "user": "u1"}, "ipaexternalmember",
			"group_show", "devs", "member_user", "u1", "u1"},
		{"external members on remove", "group_remove_member", kw{"cn": "devs", "user": "u1"}, "ipaexternalmember",
			"group_show", "devs", "member_user", "", ""},
		// sudorule.py sudorule_add_runasuser.pre_callback loops over each key.
		{"run-as users", "sudorule_add_runasuser", kw{"cn": "r", "group": "devs"}, "user",
			"sudorule_show", "r", "ipasudorunas_group", "", "devs"},
		{"run-as users' groups", "sudorule_add_runasuser", kw{"cn": "r", "user": "u1"}, "group",
			"sudorule_show", "r", "ipasudorunas_user", "", "u1"},
		// sudorule_add_runasgroup.pre_callback loops over options['group'].
		{"run-as groups", "sudorule_add_runasgroup", kw{"cn": "r"}, "group",
			"sudorule_show", "r", "ipasudorunasgroup_group", "", ""},
		// sudorule_add_host.post_callback takes the masks after the members.
		{"host masks", "sudorule_add_host", kw{"cn": "r", "hostgroup": "web"}, "hostmask",
			"sudorule_show", "r", "memberhost_hostgroup", "web", "web"},
	}
	for _, tc := range cases {
		for _, none := range []interface{}{[]interface{}{}, nil, []interface{}{""}} {
			opts := kw{tc.none: none}
			for k, v := range tc.opts {
				opts[k] = v
			}
			f.fails(tc.method, nil, opts, "InternalError", "an internal error has occurred")
			if got := held(tc.show, tc.key, tc.attr); got != tc.without {
				t.Errorf("%s sent as %s: %s holds %q, want %q", tc.none, mustJSON(none), tc.name, got, tc.without)
			}
		}
		f.ok(tc.method, nil, tc.opts)
		if got := held(tc.show, tc.key, tc.attr); got != tc.with {
			t.Errorf("%s without %s: holds %q, want %q", tc.name, tc.none, got, tc.with)
		}
	}
}
