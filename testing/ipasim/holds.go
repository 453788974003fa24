package main

import (
	"context"
	"sort"
	"strings"
	"sync"
	"time"
)

// holdRegistry keeps the JSON-RPC requests that a "hold" or "hold_before"
// fault stopped, until a release or until their client goes away, counts
// the requests being answered, so that a test steering a client can tell
// when everything but the held requests has settled, and counts each
// parent's writes since the log was last cleared.
type holdRegistry struct {
	mu     sync.Mutex
	nextID int
	held   map[int]*heldRequest
	active int       // requests in handleRPC that are not held
	last   time.Time // the last arrival, answer or release
	writes map[string]int
}

type heldRequest struct {
	req     rpcRequest
	kind    string
	release chan struct{}
}

func newHoldRegistry() *holdRegistry {
	return &holdRegistry{held: map[int]*heldRequest{}, last: time.Now(), writes: map[string]int{}}
}

// begin and end bracket one JSON-RPC request.
func (h *holdRegistry) begin(req rpcRequest) {
	h.mu.Lock()
	h.active++
	h.last = time.Now()
	if req.write && req.parent != "" {
		h.writes[fold(req.parent)]++
	}
	h.mu.Unlock()
}

func (h *holdRegistry) clearWrites() {
	h.mu.Lock()
	h.writes = map[string]int{}
	h.mu.Unlock()
}

func (h *holdRegistry) end() {
	h.mu.Lock()
	h.active--
	h.last = time.Now()
	h.mu.Unlock()
}

// wait holds a request until it is released or its client goes away. It
// reports whether the client is still there.
func (h *holdRegistry) wait(ctx context.Context, req rpcRequest, kind string) bool {
	r := &heldRequest{req: req, kind: kind, release: make(chan struct{})}
	h.mu.Lock()
	id := h.nextID
	h.nextID++
	h.held[id] = r
	h.active--
	h.mu.Unlock()
	gone := false
	select {
	case <-r.release:
	case <-ctx.Done():
		gone = true
	}
	h.mu.Lock()
	delete(h.held, id)
	h.active++
	h.last = time.Now()
	h.mu.Unlock()
	return !gone
}

// release lets the requests held for `parent` (any case) whose options
// name `names` go on; "" limits nothing. It returns how many.
func (h *holdRegistry) release(parent, names string) int {
	h.mu.Lock()
	defer h.mu.Unlock()
	n := 0
	for id, r := range h.held {
		if (parent == "" || strings.EqualFold(r.req.parent, parent)) && (names == "" || r.req.names(names)) {
			close(r.release)
			delete(h.held, id)
			n++
		}
	}
	if n > 0 {
		h.last = time.Now()
	}
	return n
}

// activity is what GET /_sim/activity answers.
func (h *holdRegistry) activity() map[string]interface{} {
	h.mu.Lock()
	defer h.mu.Unlock()
	ids := make([]int, 0, len(h.held))
	for id := range h.held {
		ids = append(ids, id)
	}
	sort.Ints(ids)
	held := make([]interface{}, 0, len(ids))
	for _, id := range ids {
		r := h.held[id]
		held = append(held, map[string]interface{}{"parent": r.req.parent, "method": r.req.method, "kind": r.kind,
			"texts": r.req.texts})
	}
	writes := map[string]interface{}{}
	for parent, n := range h.writes {
		writes[parent] = n
	}
	return map[string]interface{}{"held": held, "active": h.active,
		"quiet_ms": time.Since(h.last).Milliseconds(), "writes": writes}
}
