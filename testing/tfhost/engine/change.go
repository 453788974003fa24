package engine

import (
	"sort"
	"sync"

	"github.com/zclconf/go-cty/cty"

	"tfhost/objchange"
	"tfhost/state"
)

type Action int

const (
	NoOp Action = iota
	Create
	Read
	Update
	DeleteThenCreate
	CreateThenDelete
	Delete
)

func (a Action) String() string {
	return [...]string{"NoOp", "Create", "Read", "Update", "DeleteThenCreate", "CreateThenDelete", "Delete"}[a]
}

func (a Action) IsReplace() bool { return a == DeleteThenCreate || a == CreateThenDelete }

// Change is the planned change of one resource instance object.
type Change struct {
	Key      string // object key: address plus deposed suffix
	Addr     string
	Mode     string
	Type     string
	Name     string
	Deposed  string
	Provider *ProviderSpec
	Action   Action
	Before   cty.Value
	After    cty.Value
	// AfterRefinements constrain unknowns in After.
	AfterRefinements objchange.Refinements
	Private          []byte
	RequiredReplace  []cty.Path
	Tainted          bool
	Orphan           bool
	// Replace was requested with -replace.
	Requested bool
}

// Plan is the result of a plan walk.
type Plan struct {
	mu      sync.Mutex
	changes map[string]*Change
	// Refreshed is the prior state after upgrade and refresh; the apply
	// walk starts from it.
	Refreshed *state.State
}

func newPlan(refreshed *state.State) *Plan {
	return &Plan{changes: map[string]*Change{}, Refreshed: refreshed}
}

func (p *Plan) add(c *Change) {
	p.mu.Lock()
	p.changes[c.Key] = c
	p.mu.Unlock()
}

func (p *Plan) get(key string) *Change {
	p.mu.Lock()
	defer p.mu.Unlock()
	return p.changes[key]
}

// Changes lists the changes that do something, by key.
func (p *Plan) Changes() []*Change {
	p.mu.Lock()
	defer p.mu.Unlock()
	var out []*Change
	for _, c := range p.changes {
		if c.Action != NoOp {
			out = append(out, c)
		}
	}
	sort.Slice(out, func(i, j int) bool { return out[i].Key < out[j].Key })
	return out
}

// workingState guards the objects a walk reads and writes concurrently.
type workingState struct {
	mu sync.Mutex
	st *state.State
}

func (ws *workingState) current(addr string) *state.Object {
	ws.mu.Lock()
	defer ws.mu.Unlock()
	for _, o := range ws.st.Objects {
		if o.Addr() == addr && o.Deposed == "" {
			return o
		}
	}
	return nil
}

func (ws *workingState) byKey(key string) *state.Object {
	ws.mu.Lock()
	defer ws.mu.Unlock()
	for _, o := range ws.st.Objects {
		if o.Key() == key {
			return o
		}
	}
	return nil
}

// put replaces the object with the same key, or adds it.
func (ws *workingState) put(o *state.Object) {
	ws.mu.Lock()
	defer ws.mu.Unlock()
	for i, old := range ws.st.Objects {
		if old.Key() == o.Key() {
			ws.st.Objects[i] = o
			return
		}
	}
	ws.st.Objects = append(ws.st.Objects, o)
}

func (ws *workingState) remove(key string) {
	ws.mu.Lock()
	defer ws.mu.Unlock()
	out := ws.st.Objects[:0]
	for _, o := range ws.st.Objects {
		if o.Key() != key {
			out = append(out, o)
		}
	}
	ws.st.Objects = out
}

func (ws *workingState) objects() []*state.Object {
	ws.mu.Lock()
	defer ws.mu.Unlock()
	return append([]*state.Object(nil), ws.st.Objects...)
}

func cloneState(st *state.State) *state.State {
	out := &state.State{Serial: st.Serial, Lineage: st.Lineage}
	for _, o := range st.Objects {
		out.Objects = append(out.Objects, o.Clone())
	}
	return out
}
