package main

import (
	"context"
	"encoding/json"
	"net/http"
	"strings"
	"testing"
	"time"
)

// sendRPC posts one command at API 2.254 with its own context; it gives the
// HTTP status, or 0 when no reply came.
func sendRPC(ctx context.Context, f *fixture, method string, a []interface{}, opts map[string]interface{}) int {
	if opts == nil {
		opts = map[string]interface{}{}
	}
	opts["version"] = "2.254"
	body, _ := json.Marshal(map[string]interface{}{"method": method, "params": []interface{}{a, opts}, "id": 0})
	req, _ := http.NewRequestWithContext(ctx, http.MethodPost, f.base()+"/ipa/session/json", strings.NewReader(string(body)))
	req.Header.Set("Content-Type", "application/json")
	req.Header.Set("Referer", f.base()+"/ipa/ui")
	resp, err := f.client.Do(req)
	if err != nil {
		return 0
	}
	resp.Body.Close()
	return resp.StatusCode
}

type heldState struct {
	Held []struct {
		Parent string `json:"parent"`
		Method string `json:"method"`
		Kind   string `json:"kind"`
	} `json:"held"`
	Active  int            `json:"active"`
	QuietMS int64          `json:"quiet_ms"`
	Writes  map[string]int `json:"writes"`
}

func (f *fixture) held() heldState {
	f.t.Helper()
	resp, err := f.client.Get(f.base() + "/_sim/activity")
	if err != nil {
		f.t.Fatal(err)
	}
	defer resp.Body.Close()
	var out heldState
	if err := json.NewDecoder(resp.Body).Decode(&out); err != nil {
		f.t.Fatal(err)
	}
	return out
}

// waitHeld waits until `n` requests are held.
func (f *fixture) waitHeld(n int) heldState {
	f.t.Helper()
	deadline := time.Now().Add(5 * time.Second)
	for time.Now().Before(deadline) {
		if h := f.held(); len(h.Held) == n {
			return h
		}
		time.Sleep(5 * time.Millisecond)
	}
	f.t.Fatalf("never %d held: %+v", n, f.held())
	return heldState{}
}

func (f *fixture) ruleUsers(rule string) []string {
	f.t.Helper()
	e := entryOf(f.ok("sudorule_show", args(rule), kw{"all": true}))
	return append(strList(e["memberuser_user"]), strList(e["externaluser"])...)
}

func TestParentFaultsCountThatParentsWrites(t *testing.T) {
	f := newFixture(t)
	for _, rule := range []string{"c1", "c12"} {
		f.ok("sudorule_add", args(rule), nil)
	}
	// The second write to c1: reads, other parents (c12 shares a prefix)
	// and the first write pass.
	f.fault(kw{"kind": "reset", "parent": "C1", "skip": 1})
	ctx := context.Background()
	for i, step := range []struct {
		method, rule, user string
		want               int
	}{
		{"sudorule_show", "c1", "", 200},
		{"sudorule_add_user", "c12", "amy", 200},
		{"sudorule_add_user", "c1", "amy", 200},
		{"sudorule_show", "c1", "", 200},
		{"sudorule_add_user", "c1", "bob", 0},
		{"sudorule_add_user", "c1", "cat", 200},
	} {
		opts := kw{}
		if step.user != "" {
			opts["user"] = []interface{}{step.user}
		}
		// The parent given as an option of its name counts too.
		a := args(step.rule)
		if step.user == "bob" {
			a, opts["cn"] = []interface{}{}, step.rule
		}
		if got := sendRPC(ctx, f, step.method, a, opts); got != step.want {
			t.Fatalf("request %d (%s %s): status %d, want %d", i, step.method, step.rule, got, step.want)
		}
	}
	// The write whose reply was lost ran.
	if got := strings.Join(f.ruleUsers("c1"), ","); got != "amy,bob,cat" {
		t.Fatalf("c1 holds %s", got)
	}
	// Each parent's writes are counted since the log was cleared; the
	// rules' own adds came first.
	if w := f.held().Writes; w["c1"] != 4 || w["c12"] != 2 {
		t.Fatalf("writes: %v", w)
	}
	f.control("/_sim/log/clear", kw{})
	if w := f.held().Writes; len(w) != 0 {
		t.Fatalf("writes after the log was cleared: %v", w)
	}

	// Clearing one parent's faults leaves the other's armed.
	f.fault(kw{"kind": "reset", "parent": "c1"})
	f.fault(kw{"kind": "reset", "parent": "c12"})
	if status := f.control("/_sim/fault/clear", kw{"parent": "c1"}); status != http.StatusOK {
		t.Fatalf("clear: %d", status)
	}
	if got := sendRPC(ctx, f, "sudorule_remove_user", args("c1"), kw{"user": []interface{}{"amy"}}); got != 200 {
		t.Fatalf("c1's cleared fault fired: %d", got)
	}
	if got := sendRPC(ctx, f, "sudorule_remove_user", args("c12"), kw{"user": []interface{}{"amy"}}); got != 0 {
		t.Fatalf("c12's fault did not fire: %d", got)
	}
}

func TestHoldAfterRunning(t *testing.T) {
	f := newFixture(t)
	f.ok("sudorule_add", args("c1"), nil)
	for _, release := range []bool{true, false} {
		f.fault(kw{"kind": "hold", "parent": "c1"})
		ctx, cancel := context.WithCancel(context.Background())
		done := make(chan int)
		user := map[bool]string{true: "amy", false: "bob"}[release]
		go func() { done <- sendRPC(ctx, f, "sudorule_add_user", args("c1"), kw{"user": []interface{}{user}}) }()
		h := f.waitHeld(1)
		if h.Held[0].Parent != "c1" || h.Held[0].Method != "sudorule_add_user" || h.Held[0].Kind != "hold" || h.Active != 0 {
			t.Fatalf("held: %+v", h)
		}
		// It ran before its reply was held; other requests go on meanwhile.
		if got := f.ruleUsers("c1"); got[len(got)-1] != user {
			t.Fatalf("held add of %s did not run: %v", user, got)
		}
		if release {
			if status := f.control("/_sim/fault/release", kw{"parent": "c1"}); status != http.StatusOK {
				t.Fatalf("release: %d", status)
			}
			if got := <-done; got != 200 {
				t.Fatalf("released reply: %d", got)
			}
		} else {
			// The client goes away: its request leaves the held list, unanswered.
			cancel()
			if got := <-done; got != 0 {
				t.Fatalf("a reply reached a client that left: %d", got)
			}
			f.waitHeld(0)
		}
		cancel()
	}
}

func TestHoldBeforeARemovalOfOneValue(t *testing.T) {
	f := newFixture(t)
	f.ok("sudorule_add", args("c1"), nil)
	f.ok("sudorule_add_user", args("c1"), kw{"user": []interface{}{"amy", "bob"}})
	f.fault(kw{"kind": "hold_before", "parent": "c1", "names": "BOB", "removes": true})
	ctx := context.Background()
	// An add naming it and a removal of another value pass.
	if got := sendRPC(ctx, f, "sudorule_add_user", args("c1"), kw{"user": []interface{}{"bob"}}); got != 200 {
		t.Fatalf("add: %d", got)
	}
	if got := sendRPC(ctx, f, "sudorule_remove_user", args("c1"), kw{"user": []interface{}{"amy"}}); got != 200 {
		t.Fatalf("other removal: %d", got)
	}
	// A delattr names it too, as attr=value.
	done := make(chan int)
	go func() {
		done <- sendRPC(ctx, f, "sudorule_mod", args("c1"), kw{"delattr": []interface{}{"externaluser=bob"}})
	}()
	if h := f.waitHeld(1); h.Held[0].Kind != "hold_before" {
		t.Fatalf("held: %+v", h)
	}
	time.Sleep(20 * time.Millisecond)
	if h := f.held(); h.QuietMS < 10 || h.Active != 0 {
		t.Fatalf("not quiet while only a held request is open: %+v", h)
	}
	// Nothing ran yet.
	if got := f.ruleUsers("c1"); len(got) != 1 || got[0] != "bob" {
		t.Fatalf("before release: %v", got)
	}
	// A release may name the value: another held removal stays.
	f.fault(kw{"kind": "hold_before", "parent": "c1", "names": "amy", "removes": true})
	more := make(chan int)
	go func() {
		more <- sendRPC(ctx, f, "sudorule_remove_user", args("c1"), kw{"user": []interface{}{"amy"}})
	}()
	f.waitHeld(2)
	f.control("/_sim/fault/release", kw{"parent": "c1", "names": "amy"})
	<-more
	if h := f.waitHeld(1); h.Held[0].Method != "sudorule_mod" {
		t.Fatalf("released the other: %+v", h)
	}
	f.control("/_sim/fault/release", kw{})
	<-done
	f.waitHeld(0)
}

func TestReadsFaultsOfOneParent(t *testing.T) {
	f := newFixture(t)
	for _, rule := range []string{"c1", "c12"} {
		f.ok("sudorule_add", args(rule), nil)
	}
	// Two lost shows of c1: its writes and other parents' shows pass.
	f.fault(kw{"kind": "reset", "reads": true, "parent": "C1", "count": 2})
	ctx := context.Background()
	for i, step := range []struct {
		method, rule string
		want         int
	}{
		{"sudorule_add_user", "c1", 200},
		{"sudorule_show", "c12", 200},
		{"sudorule_show", "c1", 0},
		{"sudorule_find", "c1", 0},
		{"sudorule_show", "c1", 200},
	} {
		opts := kw{}
		if step.method == "sudorule_add_user" {
			opts["user"] = []interface{}{"amy"}
		}
		if got := sendRPC(ctx, f, step.method, args(step.rule), opts); got != step.want {
			t.Fatalf("request %d (%s %s): status %d, want %d", i, step.method, step.rule, got, step.want)
		}
	}
	// Without a parent, any read.
	f.fault(kw{"kind": "reset", "reads": true})
	if got := sendRPC(ctx, f, "sudorule_add_user", args("c12"), kw{"user": []interface{}{"amy"}}); got != 200 {
		t.Fatalf("a write met a reads fault: %d", got)
	}
	if got := sendRPC(ctx, f, "user_show", args("admin"), nil); got != 0 {
		t.Fatalf("a read passed a reads fault: %d", got)
	}
}
