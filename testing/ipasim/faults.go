package main

import (
	"fmt"
	"sync"
	"time"
)

// fault is one armed switch. Count is how many more requests it affects.
type fault struct {
	Kind    string  `json:"kind"`
	Count   *int    `json:"count"`
	Method  string  `json:"method"`
	Status  int     `json:"status"`
	Reason  *string `json:"reason"`
	Body    *string `json:"body"`
	DelayMS int     `json:"delay_ms"`
	// Skip lets that many matching requests through before the fault
	// applies: the second of two calls to one command fails.
	Skip int `json:"skip"`
	left int
}

var faultKinds = set("expire_sessions", "rpc_status", "login_refuse", "login_status", "rpc_body", "delay", "reset")

func (f *fault) check() error {
	if !faultKinds[f.Kind] {
		return fmt.Errorf("unknown fault kind %q", f.Kind)
	}
	f.left = 1
	if f.Count != nil {
		f.left = *f.Count
	}
	if f.left < 1 && f.Kind != "expire_sessions" {
		return fmt.Errorf("count must be at least 1")
	}
	if f.Skip < 0 {
		return fmt.Errorf("skip must not be negative")
	}
	switch f.Kind {
	case "rpc_status", "login_status":
		if f.Status < 100 || f.Status > 599 {
			return fmt.Errorf("status must be an HTTP status code")
		}
	case "rpc_body":
		if f.Body == nil {
			return fmt.Errorf("body is required")
		}
	case "delay":
		if f.DelayMS < 0 {
			return fmt.Errorf("delay_ms must not be negative")
		}
	case "login_refuse":
		if f.Reason == nil {
			return fmt.Errorf("reason is required")
		}
	}
	return nil
}

// faultQueue holds armed faults in the order they were armed; the first
// matching one of a class is consumed per request.
type faultQueue struct {
	mu   sync.Mutex
	list []*fault
}

func (q *faultQueue) add(f *fault) {
	q.mu.Lock()
	q.list = append(q.list, f)
	q.mu.Unlock()
}

func (q *faultQueue) clear() {
	q.mu.Lock()
	q.list = nil
	q.mu.Unlock()
}

// take consumes one count of the first armed fault of the given kinds; a
// method limit only applies to JSON-RPC requests (rpc true).
func (q *faultQueue) take(kinds map[string]bool, method string, rpc bool) *fault {
	q.mu.Lock()
	defer q.mu.Unlock()
	for i, f := range q.list {
		if !kinds[f.Kind] || (rpc && f.Method != "" && f.Method != method) {
			continue
		}
		if f.Skip > 0 {
			f.Skip--
			continue
		}
		f.left--
		if f.left <= 0 {
			q.list = append(q.list[:i:i], q.list[i+1:]...)
		}
		c := *f
		return &c
	}
	return nil
}

var (
	rpcAnswerFaults = set("rpc_status", "rpc_body")
	rpcDelayFaults  = set("delay")
	rpcResetFaults  = set("reset")
	loginFaults     = set("login_refuse", "login_status")
)

// takeRPC consumes the faults that apply to one JSON-RPC request.
func (q *faultQueue) takeRPC(method string) (answer *fault, delay time.Duration, reset bool) {
	if d := q.take(rpcDelayFaults, method, true); d != nil {
		delay = time.Duration(d.DelayMS) * time.Millisecond
	}
	reset = q.take(rpcResetFaults, method, true) != nil
	return q.take(rpcAnswerFaults, method, true), delay, reset
}

func (q *faultQueue) takeLogin() *fault { return q.take(loginFaults, "", false) }
