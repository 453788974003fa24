package main

import (
	"context"
	"encoding/json"
	"net/http"
	"net/http/cookiejar"
	"strings"
	"sync"
	"testing"
	"time"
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
	want := map[string]int{"connections": 1, "logins": 1, "rpc_requests": 2, "most_in_flight": 1}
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
	want = map[string]int{"connections": 2, "logins": 2, "rpc_requests": 3, "most_in_flight": 1}
	if got := f.stats(); !equalCounts(got, want) {
		t.Fatalf("after a second client: stats %v, want %v", got, want)
	}

	if status := f.control("/_sim/log/clear", kw{}); status != http.StatusOK {
		t.Fatalf("clear answered %d", status)
	}
	other.ok("ping", nil, nil)
	want = map[string]int{"connections": 1, "logins": 0, "rpc_requests": 1, "most_in_flight": 1}
	if got := f.stats(); !equalCounts(got, want) {
		t.Fatalf("after clearing: stats %v, want %v", got, want)
	}
}

// Requests the server holds at the same time count as that many at once,
// however long they took to arrive: three held pings are three, whatever
// the machine's load.
func TestStatsCountTheMostRequestsHeldAtOnce(t *testing.T) {
	f := newFixture(t)
	f.fault(kw{"kind": "delay", "delay_ms": 600000, "count": 3, "method": "ping"})
	ctx, cancel := context.WithCancel(context.Background())
	var sent sync.WaitGroup
	for i := 0; i < 3; i++ {
		sent.Add(1)
		go func() {
			defer sent.Done()
			body := `{"method": "ping", "params": [[], {"version": "2.254"}], "id": 0}`
			req, _ := http.NewRequestWithContext(ctx, http.MethodPost, f.base()+"/ipa/session/json", strings.NewReader(body))
			req.Header.Set("Content-Type", "application/json")
			req.Header.Set("Referer", f.base()+"/ipa/ui")
			if resp, err := f.client.Do(req); err == nil {
				resp.Body.Close()
			}
		}()
	}
	// Polled, not timed: the bound only ends a run whose requests never came.
	deadline := time.Now().Add(time.Minute)
	for f.stats()["most_in_flight"] < 3 {
		if time.Now().After(deadline) {
			t.Fatalf("stats %v: the three held pings never were in flight together", f.stats())
		}
		time.Sleep(10 * time.Millisecond)
	}
	cancel()
	sent.Wait()
	if got := f.stats()["most_in_flight"]; got != 3 {
		t.Fatalf("most_in_flight %d, want 3", got)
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
