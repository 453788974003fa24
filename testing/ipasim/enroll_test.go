package main

import (
	"net/http"
	"testing"
)

// FreeIPA lets a one-time password be reset (the same one too: the directory
// keeps it hashed), and refuses one once the host is enrolled (host.py,
// host_mod.pre_callback).
func TestEnrolledHostRefusesAOneTimePassword(t *testing.T) {
	f := newFixture(t)
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true, "userpassword": "Otp-1"})
	f.ok("host_mod", nil, kw{"fqdn": "web1.example.test", "userpassword": "Otp-2"})
	// Stored hashed, the same password given again is written again.
	f.ok("host_mod", nil, kw{"fqdn": "web1.example.test", "userpassword": "Otp-2"})
	if status := f.control("/_sim/enroll", kw{"host": "web1"}); status != http.StatusOK {
		t.Fatalf("enroll answered %d", status)
	}
	shown := entryOf(f.ok("host_show", nil, kw{"fqdn": "web1.example.test"}))
	if shown["has_password"] != false || shown["has_keytab"] != true {
		t.Fatalf("enrolled host shows has_password %v, has_keytab %v", shown["has_password"], shown["has_keytab"])
	}
	for _, opts := range []kw{{"userpassword": "Otp-3"}, {"random": true}} {
		opts["fqdn"] = "web1.example.test"
		f.fails("host_mod", nil, opts, "ValidationError", "invalid 'password': Password cannot be set on enrolled host.")
	}
	if status := f.control("/_sim/enroll", kw{"host": "nohost.example.test"}); status != http.StatusNotFound {
		t.Fatalf("enrolling a missing host answered %d", status)
	}
}

// The log keeps each JSON-RPC reply's error code and a member command's
// count, with the times the request came and was answered.
func TestRequestLogKeepsReplyOutcome(t *testing.T) {
	f := newFixture(t)
	f.ok("group_add", nil, kw{"cn": "g1", "description": "d"})
	f.fails("group_mod", nil, kw{"cn": "g1", "description": "d"}, "EmptyModlist", "")
	f.ok("group_add_member", nil, kw{"cn": "g1", "user": []interface{}{"nobody"}})
	log := f.requestLog()
	byMethod := map[string]map[string]interface{}{}
	for _, e := range log {
		if e["path"] == "/ipa/session/json" {
			byMethod[rpcMethod([]byte(e["body"].(string)))] = e
		}
	}
	for method, want := range map[string][2]interface{}{
		"group_add":        {nil, nil},
		"group_mod":        {float64(4202), nil},
		"group_add_member": {nil, float64(0)},
	} {
		e := byMethod[method]
		if e == nil {
			t.Fatalf("%s not in the log", method)
		}
		if e["error_code"] != want[0] || e["completed"] != want[1] {
			t.Errorf("%s logged error_code %v, completed %v; want %v, %v", method, e["error_code"], e["completed"],
				want[0], want[1])
		}
		started, _ := e["started_us"].(float64)
		finished, _ := e["finished_us"].(float64)
		if started <= 0 || finished < started {
			t.Errorf("%s logged started_us %v, finished_us %v", method, e["started_us"], e["finished_us"])
		}
	}
}
