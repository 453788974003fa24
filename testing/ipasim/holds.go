package main

import (
	"context"
	"sort"
	"strings"
	"sync"
	"time"
)

// holdRegistry keeps the JSON-RPC requests that a "hold" or "hold_before"
// fault stopped, until a release or until their client goes away, and
// counts the requests being answered, so that a test steering a client
// can tell when everything but the held requests has settled.
type holdRegistry struct {
	mu     sync.Mutex
	nextID int
	held   map[int]*heldRequest
	active int       // requests in handleRPC that are not held
	last   time.Time // the last arrival, answer or release
}

type heldRequest struct {
	parent, method, kind string
	release              chan struct{}
}

func newHoldRegistry() *holdRegistry {
	return &holdRegistry{held: map[int]*heldRequest{}, last: time.Now()}
}

// begin and end bracket one JSON-RPC request.
func (h *holdRegistry) begin() {
	h.mu.Lock()
	h.active++
	h.last = time.Now()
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
	r := &heldRequest{parent: req.parent, method: req.method, kind: kind, release: make(chan struct{})}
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

// release lets the requests held for `parent` (any case) go on, or every
// held request when it is ""; it returns how many.
func (h *holdRegistry) release(parent string) int {
	h.mu.Lock()
	defer h.mu.Unlock()
	n := 0
	for id, r := range h.held {
		if parent == "" || strings.EqualFold(r.parent, parent) {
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

// snapshot is what GET /_sim/held answers.
func (h *holdRegistry) snapshot() map[string]interface{} {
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
		held = append(held, map[string]interface{}{"parent": r.parent, "method": r.method, "kind": r.kind})
	}
	return map[string]interface{}{"held": held, "active": h.active,
		"quiet_ms": time.Since(h.last).Milliseconds()}
}
