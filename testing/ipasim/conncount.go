package main

import (
	"context"
	"net"
	"net/http"
	"sync"
)

// connCounter counts the connections that carried at least one /ipa/
// request since the log was last cleared: how well a client reuses its
// connections shows without reading the client's own numbers.
type connCounter struct {
	mu    sync.Mutex
	epoch uint64
	count int
}

// connMark travels in each connection's context; epoch says in which
// counting period it was last counted (0: never).
type connMark struct{ epoch uint64 }

type connMarkKey struct{}

func (c *connCounter) connContext(ctx context.Context, _ net.Conn) context.Context {
	return context.WithValue(ctx, connMarkKey{}, &connMark{})
}

// saw counts the request's connection once per period.
func (c *connCounter) saw(r *http.Request) {
	m, ok := r.Context().Value(connMarkKey{}).(*connMark)
	if !ok {
		return
	}
	c.mu.Lock()
	defer c.mu.Unlock()
	if m.epoch != c.epoch+1 {
		m.epoch = c.epoch + 1
		c.count++
	}
}

func (c *connCounter) clear() {
	c.mu.Lock()
	c.epoch++
	c.count = 0
	c.mu.Unlock()
}

func (c *connCounter) value() int {
	c.mu.Lock()
	defer c.mu.Unlock()
	return c.count
}
