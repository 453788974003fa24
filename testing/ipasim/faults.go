package main

import (
	"encoding/json"
	"fmt"
	"strings"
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
	// Parent limits a fault to the writes whose first argument names that
	// entry (any case), so that faults of many parents run side by side;
	// Skip then counts that parent's writes.
	Parent string `json:"parent"`
	// Names limits a fault to requests whose options name that value (a
	// list item or a text, any case, or "attr=value" of setattr, addattr
	// or delattr).
	Names string `json:"names"`
	// Removes limits a fault to requests that take something off: a
	// *_remove_* or *_del command, or a *_mod with delattr.
	Removes bool `json:"removes"`
	// Reads limits a fault to reads (*_show, *_find, *_status); with
	// Parent, to the reads whose first argument names that entry: a lost
	// show of one parent among many.
	Reads bool `json:"reads"`
	left  int
}

var faultKinds = set("expire_sessions", "rpc_status", "login_refuse", "login_status", "rpc_body", "delay", "reset",
	"hold", "hold_before")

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

// rpcRequest is what a fault may be limited by, read from a JSON-RPC body.
type rpcRequest struct {
	method, parent       string
	write, read, removes bool
	texts                []string // every text among the options, nested lists included
}

// readOnlyCommands change nothing; every other command counts as a write.
var readOnlyCommands = set("ping", "env", "json_metadata", "i18n_messages", "schema", "whoami", "plugins",
	"command_defaults", "session_logout", "batch")

func isWrite(method string) bool {
	return method != "" && !readOnlyCommands[method] && !isRead(method)
}

// isRead says whether a command reads one kind of entry.
func isRead(method string) bool {
	for _, suffix := range []string{"_show", "_find", "_status"} {
		if strings.HasSuffix(method, suffix) {
			return true
		}
	}
	return false
}

// peekRequest reads what faults filter on; a body that does not parse
// gives its method only, if any. The parent is the command's first
// argument, given in the list of arguments or, as FreeIPA also takes it,
// as an option of its name (`firstArg` names it: "cn", "uid").
func peekRequest(body []byte, firstArg func(method string) string) rpcRequest {
	var probe struct {
		Method string        `json:"method"`
		Params []interface{} `json:"params"`
	}
	_ = json.Unmarshal(body, &probe)
	req := rpcRequest{method: probe.Method, write: isWrite(probe.Method), read: isRead(probe.Method)}
	if len(probe.Params) == 2 {
		if args, ok := probe.Params[0].([]interface{}); ok && len(args) > 0 {
			req.parent = firstText(args[0])
		}
		if options, ok := probe.Params[1].(map[string]interface{}); ok {
			if name := firstArg(req.method); req.parent == "" && name != "" {
				req.parent = firstText(options[name])
			}
			for _, v := range options {
				req.texts = appendTexts(req.texts, v)
			}
			_, delattr := options["delattr"]
			req.removes = strings.Contains(req.method, "_remove_") || strings.HasSuffix(req.method, "_del") ||
				(strings.HasSuffix(req.method, "_mod") && delattr)
		}
	}
	return req
}

// firstText is a text, or the first item of a list of texts.
func firstText(v interface{}) string {
	if list, ok := v.([]interface{}); ok && len(list) > 0 {
		v = list[0]
	}
	s, _ := v.(string)
	return s
}

func appendTexts(out []string, v interface{}) []string {
	switch t := v.(type) {
	case string:
		out = append(out, t)
	case []interface{}:
		for _, x := range t {
			out = appendTexts(out, x)
		}
	}
	return out
}

func (r rpcRequest) names(value string) bool {
	for _, t := range r.texts {
		if strings.EqualFold(t, value) {
			return true
		}
		if i := strings.IndexByte(t, '='); i >= 0 && strings.EqualFold(t[i+1:], value) {
			return true
		}
	}
	return false
}

// matches says whether a fault applies to a request; a method limit only
// applies to JSON-RPC requests (rpc true).
func (f *fault) matches(req rpcRequest, rpc bool) bool {
	if !rpc {
		return true
	}
	if f.Method != "" && f.Method != req.method {
		return false
	}
	if f.Reads && !req.read {
		return false
	}
	if f.Parent != "" && (req.write == f.Reads || !strings.EqualFold(f.Parent, req.parent)) {
		return false
	}
	if f.Names != "" && !req.names(f.Names) {
		return false
	}
	return !f.Removes || req.removes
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

// clear disarms the faults limited to `parent` (any case), or every fault
// when it is "".
func (q *faultQueue) clear(parent string) {
	q.mu.Lock()
	defer q.mu.Unlock()
	if parent == "" {
		q.list = nil
		return
	}
	kept := q.list[:0]
	for _, f := range q.list {
		if !strings.EqualFold(f.Parent, parent) {
			kept = append(kept, f)
		}
	}
	q.list = kept
}

// take consumes one count of the first armed fault of the given kinds that
// applies to the request.
func (q *faultQueue) take(kinds map[string]bool, req rpcRequest, rpc bool) *fault {
	q.mu.Lock()
	defer q.mu.Unlock()
	for i, f := range q.list {
		if !kinds[f.Kind] || !f.matches(req, rpc) {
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
	rpcAnswerFaults     = set("rpc_status", "rpc_body")
	rpcDelayFaults      = set("delay")
	rpcResetFaults      = set("reset")
	rpcHoldFaults       = set("hold")
	rpcHoldBeforeFaults = set("hold_before")
	loginFaults         = set("login_refuse", "login_status")
)

// rpcFaults are the faults that apply to one JSON-RPC request.
type rpcFaults struct {
	answer *fault
	delay  time.Duration
	// reset cuts the connection where the reply would start; holdBefore
	// holds the request before it runs, holdAfter its reply after it ran.
	reset, holdBefore, holdAfter bool
}

// takeRPC consumes the faults that apply to one JSON-RPC request.
func (q *faultQueue) takeRPC(req rpcRequest) rpcFaults {
	var out rpcFaults
	if d := q.take(rpcDelayFaults, req, true); d != nil {
		out.delay = time.Duration(d.DelayMS) * time.Millisecond
	}
	out.holdBefore = q.take(rpcHoldBeforeFaults, req, true) != nil
	out.reset = q.take(rpcResetFaults, req, true) != nil
	out.holdAfter = q.take(rpcHoldFaults, req, true) != nil
	out.answer = q.take(rpcAnswerFaults, req, true)
	return out
}

func (q *faultQueue) takeLogin() *fault { return q.take(loginFaults, rpcRequest{}, false) }
