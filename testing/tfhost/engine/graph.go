package engine

import (
	"sort"
	"strings"
	"sync"

	"tfhost/diag"
)

// node is one vertex of a walk; run reports whether it succeeded, and a
// node whose dependency failed is skipped, as the host does.
type node struct {
	key  string
	deps []string
	run  func() bool
}

// runGraph runs nodes in dependency order, up to parallel at a time.
func runGraph(nodes []*node, parallel int) diag.Diagnostics {
	byKey := map[string]*node{}
	for _, n := range nodes {
		byKey[n.key] = n
	}
	if cycle := findCycle(nodes, byKey); cycle != nil {
		return diag.Diagnostics{diag.Errorf("Cycle", "%s", strings.Join(cycle, ", "))}
	}
	done := map[string]chan struct{}{}
	ok := map[string]bool{}
	var mu sync.Mutex
	for _, n := range nodes {
		done[n.key] = make(chan struct{})
	}
	sem := make(chan struct{}, parallel)
	var wg sync.WaitGroup
	for _, n := range nodes {
		wg.Add(1)
		go func(n *node) {
			defer wg.Done()
			defer close(done[n.key])
			depsOK := true
			for _, d := range n.deps {
				if ch, exists := done[d]; exists {
					<-ch
					mu.Lock()
					depsOK = depsOK && ok[d]
					mu.Unlock()
				}
			}
			if !depsOK {
				return
			}
			sem <- struct{}{}
			res := n.run()
			<-sem
			mu.Lock()
			ok[n.key] = res
			mu.Unlock()
		}(n)
	}
	wg.Wait()
	return nil
}

func findCycle(nodes []*node, byKey map[string]*node) []string {
	const (
		white = iota
		grey
		black
	)
	color := map[string]int{}
	var stack []string
	var found []string
	var visit func(k string) bool
	visit = func(k string) bool {
		color[k] = grey
		stack = append(stack, k)
		n := byKey[k]
		deps := append([]string(nil), n.deps...)
		sort.Strings(deps)
		for _, d := range deps {
			if byKey[d] == nil {
				continue
			}
			switch color[d] {
			case grey:
				for i, s := range stack {
					if s == d {
						found = append([]string(nil), stack[i:]...)
					}
				}
				return true
			case white:
				if visit(d) {
					return true
				}
			}
		}
		stack = stack[:len(stack)-1]
		color[k] = black
		return false
	}
	for _, n := range nodes {
		if color[n.key] == white && visit(n.key) {
			return found
		}
	}
	return nil
}
