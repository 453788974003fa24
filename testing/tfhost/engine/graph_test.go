package engine

import (
	"sort"
	"strings"
	"sync"
	"testing"
)

func TestRunGraph(t *testing.T) {
	var mu sync.Mutex
	var ran []string
	mk := func(key string, ok bool, deps ...string) *node {
		return &node{key: key, deps: deps, run: func() bool {
			mu.Lock()
			ran = append(ran, key)
			mu.Unlock()
			return ok
		}}
	}
	ds := runGraph([]*node{
		mk("c", true, "b"),
		mk("b", true, "a"),
		mk("a", true),
		mk("broken", false, "a"),
		mk("after-broken", true, "broken"),
	}, 2)
	if ds.HasErrors() {
		t.Fatal(ds)
	}
	pos := map[string]int{}
	for i, k := range ran {
		pos[k] = i
	}
	if _, ok := pos["after-broken"]; ok {
		t.Errorf("a node ran after its dependency failed: %v", ran)
	}
	if !(pos["a"] < pos["b"] && pos["b"] < pos["c"]) {
		t.Errorf("order %v", ran)
	}

	ds = runGraph([]*node{mk("x", true, "y"), mk("y", true, "z"), mk("z", true, "x")}, 2)
	if !ds.HasErrors() || ds[0].Summary != "Cycle" {
		t.Fatalf("cycle not found: %v", ds)
	}
	parts := strings.Split(ds[0].Detail, ", ")
	sort.Strings(parts)
	if strings.Join(parts, ",") != "x,y,z" {
		t.Errorf("cycle %q", ds[0].Detail)
	}
}
