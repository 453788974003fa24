package main

import (
	"context"
	"net/http"
	"strings"
	"testing"
	"time"
)

func TestRPCFaultsCountAndFilter(t *testing.T) {
	f := newFixture(t)
	ping := `{"method":"ping","params":[[],{"version":"2.254"}]}`
	show := `{"method":"user_show","params":[["admin"],{"version":"2.254"}]}`

	// 401 twice, then normal again: the shape of a client that renews once and fails.
	f.fault(kw{"kind": "rpc_status", "status": 401, "count": 2})
	for i := 0; i < 2; i++ {
		status, hdr, _ := f.post("/ipa/session/json", "application/json", f.base()+"/ipa/ui", ping)
		if status != 401 || hdr.Get("WWW-Authenticate") != "Negotiate" {
			t.Fatalf("forced 401 #%d: %d %v", i, status, hdr)
		}
	}
	if status, _ := f.rawRPC(ping); status != 200 {
		t.Fatalf("after the count ran out: %d", status)
	}

	// A method filter leaves other commands alone and still counts down.
	f.fault(kw{"kind": "rpc_status", "status": 503, "method": "user_show"})
	if status, _ := f.rawRPC(ping); status != 200 {
		t.Fatalf("ping hit a user_show fault: %d", status)
	}
	if status, _ := f.rawRPC(show); status != 503 {
		t.Fatalf("user_show fault: %d", status)
	}
	if status, _ := f.rawRPC(show); status != 200 {
		t.Fatalf("user_show fault fired twice: %d", status)
	}

	// A skip lets that many matching requests through first.
	f.fault(kw{"kind": "rpc_status", "status": 503, "method": "user_show", "skip": 1})
	for i, want := range []int{200, 200, 503, 200} {
		body := show
		if i == 1 {
			body = ping
		}
		if status, _ := f.rawRPC(body); status != want {
			t.Fatalf("skipped fault, request %d: %d, want %d", i, status, want)
		}
	}

	for _, body := range []string{"", "{not json", `{"result": {"summ`} {
		f.fault(kw{"kind": "rpc_body", "body": body})
		status, _, text := f.post("/ipa/session/json", "application/json", f.base()+"/ipa/ui", ping)
		if status != 200 || text != body {
			t.Fatalf("rpc_body %q: %d %q", body, status, text)
		}
	}

	f.fault(kw{"kind": "rpc_status", "status": 204})
	status, _, text := f.post("/ipa/session/json", "application/json", f.base()+"/ipa/ui", ping)
	if status != 204 || text != "" {
		t.Fatalf("204: %d %q", status, text)
	}

	// A fault whose request never came is disarmed on demand.
	f.fault(kw{"kind": "rpc_status", "status": 503, "method": "user_show"})
	if status := f.control("/_sim/fault/clear", kw{}); status != http.StatusOK {
		t.Fatalf("clearing faults: %d", status)
	}
	if status, _ := f.rawRPC(show); status != 200 {
		t.Fatalf("a cleared fault fired: %d", status)
	}
}

func TestLoginFaults(t *testing.T) {
	f := newFixture(t)
	// A method limit does not keep a login fault from firing.
	f.fault(kw{"kind": "login_refuse", "reason": "user-locked", "method": "user_show"})
	f.fault(kw{"kind": "login_refuse", "reason": ""})
	f.fault(kw{"kind": "login_status", "status": 500})
	if status, reason := loginReason(f, "admin", "Secret123"); status != 401 || reason != "user-locked" {
		t.Fatalf("refuse with reason: %d %q", status, reason)
	}
	status, hdr, _ := newFixtureClient(f).post("/ipa/session/login_password", "application/x-www-form-urlencoded",
		f.base()+"/ipa", "user=admin&password=Secret123")
	if _, present := hdr[rejectionHeader]; status != 401 || present {
		t.Fatalf("refuse without reason: %d %v", status, hdr)
	}
	if status, _ := loginReason(f, "admin", "Secret123"); status != 500 {
		t.Fatalf("login_status: %d", status)
	}
	if status, _ := loginReason(f, "admin", "Secret123"); status != 200 {
		t.Fatalf("login after faults: %d", status)
	}
}

func TestDelayFault(t *testing.T) {
	f := newFixture(t)
	// A reply that is not delayed comes well within the delay, even on a
	// loaded machine.
	f.fault(kw{"kind": "delay", "delay_ms": 1000})
	start := time.Now()
	f.ok("ping", nil, nil)
	if time.Since(start) < 1000*time.Millisecond {
		t.Fatalf("delayed reply came after %v", time.Since(start))
	}
	start = time.Now()
	f.ok("ping", nil, nil)
	if time.Since(start) >= 1000*time.Millisecond {
		t.Fatalf("second reply was delayed too")
	}
}

func TestFaultRequestsAreChecked(t *testing.T) {
	f := newFixture(t)
	for _, body := range []kw{
		{"kind": "nosuch"},
		{"kind": "rpc_status"},
		{"kind": "rpc_body"},
		{"kind": "login_refuse"},
		{"kind": "delay", "delay_ms": 5, "count": 0},
	} {
		if status := f.control("/_sim/fault", body); status != http.StatusBadRequest {
			t.Errorf("%v answered %d", body, status)
		}
	}
}

func TestRequestLogAndReset(t *testing.T) {
	f := newFixture(t)
	f.ok("user_add", nil, kw{"uid": "jdoe", "givenname": "J", "sn": "Doe"})
	f.fault(kw{"kind": "rpc_status", "status": 500})
	f.rawRPC(`{"method":"ping","params":[[],{}]}`)
	log := f.requestLog()
	if len(log) != 3 {
		t.Fatalf("log has %d entries: %v", len(log), log)
	}
	login, add, failed := log[0], log[1], log[2]
	headers := login["headers"].(map[string]interface{})
	if login["path"] != "/ipa/session/login_password" || login["status"].(float64) != 200 ||
		headers["Accept"] != nil || headers["Content-Type"] != "application/x-www-form-urlencoded" {
		t.Fatalf("login entry: %v", login)
	}
	if !strings.Contains(login["body"].(string), "user=admin") {
		t.Fatalf("login body: %v", login["body"])
	}
	cookie, _ := add["headers"].(map[string]interface{})["Cookie"].(string)
	if add["http_method"] != "POST" || !strings.HasPrefix(cookie, "ipa_session=MagBearerToken=") ||
		!strings.Contains(add["body"].(string), `"user_add"`) {
		t.Fatalf("rpc entry: %v", add)
	}
	if failed["status"].(float64) != 500 {
		t.Fatalf("faulted entry: %v", failed)
	}

	f.control("/_sim/log/clear", nil)
	if n := len(f.requestLog()); n != 0 {
		t.Fatalf("log after clear: %d", n)
	}
	f.fault(kw{"kind": "rpc_status", "status": 500})
	f.control("/_sim/reset", nil)
	// Reset keeps the session but forgets faults, entries and the log.
	f.fails("user_show", args("jdoe"), nil, "NotFound", "jdoe: user not found")
	if n := len(f.requestLog()); n != 1 {
		t.Fatalf("log after reset: %d", n)
	}
}

func TestResetFault(t *testing.T) {
	f := newFixture(t)
	f.fault(kw{"kind": "reset", "method": "group_add"})
	body := `{"method":"group_add","params":[["g1"],{"version":"2.254"}]}`
	req, _ := http.NewRequest(http.MethodPost, f.base()+"/ipa/session/json", strings.NewReader(body))
	req.Header.Set("Content-Type", "application/json")
	req.Header.Set("Referer", f.base()+"/ipa/ui")
	if resp, err := f.client.Do(req); err == nil {
		resp.Body.Close()
		t.Fatalf("a reply came: %d", resp.StatusCode)
	}
	// The command ran before the line was cut, and only once.
	f.ok("group_show", args("g1"), nil)
	adds := 0
	for _, e := range f.requestLog() {
		if strings.Contains(e["body"].(string), `"group_add"`) {
			adds++
			if e["status"].(float64) != 0 {
				t.Fatalf("reset entry: %v", e)
			}
		}
	}
	if adds != 1 {
		t.Fatalf("%d group_add requests arrived", adds)
	}
	// The fault is used up: the next add answers.
	f.fails("group_add", args("g1"), nil, "DuplicateEntry", `group with name "g1" already exists`)
}

// A reset with an rpc_status for the same request: the line is cut before
// the command runs.
func TestResetBeforeItRuns(t *testing.T) {
	f := newFixture(t)
	f.fault(kw{"kind": "reset", "parent": "g2"})
	f.fault(kw{"kind": "rpc_status", "status": 502, "parent": "g2"})
	if got := sendRPC(context.Background(), f, "group_add", args("g2"), nil); got != 0 {
		t.Fatalf("a reply came: %d", got)
	}
	f.fails("group_show", args("g2"), nil, "NotFound", "g2: group not found")
}
