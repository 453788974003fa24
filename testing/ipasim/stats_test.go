package main

import (
	"encoding/json"
	"net/http"
	"net/http/cookiejar"
	"testing"
)

func (f *fixture) stats() map[string]int {
	f.t.Helper()
	resp, err := f.client.Get(f.base() + "/_sim/stats")
	if err != nil {
		f.t.Fatal(err)
	}
	defer resp.Body.Close()
	var out map[string]int
	if err := json.NewDecoder(resp.Body).Decode(&out); err != nil {
		f.t.Fatal(err)
	}
	return out
}

// A client that keeps its connection is one connection however many
// requests it sends; another pool is another connection; a refused login
// is no login; clearing the log starts the count again.
func TestStatsCountConnectionsLoginsAndRequests(t *testing.T) {
	f := newFixture(t)
	f.ok("user_add", args("jdoe"), kw{"givenname": "J", "sn": "Doe"})
	f.ok("user_show", args("jdoe"), nil)
	if f.login("admin", "wrong") != http.StatusUnauthorized {
		t.Fatal("a wrong password was accepted")
	}
	want := map[string]int{"connections": 1, "logins": 1, "rpc_requests": 2}
	if got := f.stats(); !equalCounts(got, want) {
		t.Fatalf("stats %v, want %v", got, want)
	}

	jar, _ := cookiejar.New(nil)
	tr := f.srv.Client().Transport.(*http.Transport).Clone()
	other := &fixture{t: t, sim: f.sim, srv: f.srv, client: &http.Client{Transport: tr, Jar: jar}}
	if other.login("admin", "Secret123") != http.StatusOK {
		t.Fatal("second login refused")
	}
	other.ok("ping", nil, nil)
	want = map[string]int{"connections": 2, "logins": 2, "rpc_requests": 3}
	if got := f.stats(); !equalCounts(got, want) {
		t.Fatalf("after a second client: stats %v, want %v", got, want)
	}

	if status := f.control("/_sim/log/clear", kw{}); status != http.StatusOK {
		t.Fatalf("clear answered %d", status)
	}
	other.ok("ping", nil, nil)
	want = map[string]int{"connections": 1, "logins": 0, "rpc_requests": 1}
	if got := f.stats(); !equalCounts(got, want) {
		t.Fatalf("after clearing: stats %v, want %v", got, want)
	}
}

func equalCounts(got, want map[string]int) bool {
	if len(got) != len(want) {
		return false
	}
	for k, v := range want {
		if got[k] != v {
			return false
		}
	}
	return true
}
