package engine

import (
	"sync"
	"time"

	"github.com/zclconf/go-cty/cty"

	"tfhost/config"
	"tfhost/diag"
	"tfhost/state"
)

type applyWalker struct {
	*walk
	plan *Plan
	ws   *workingState
	vt   *valueTable

	mu      sync.Mutex
	deposed map[string]string // change key -> deposed key of its old object
	counts  struct{ added, changed, destroyed int }
}

// applyWalk applies a plan starting from its refreshed state and returns
// the new state, which holds whatever was done even when errors occurred.
func (h *Host) applyWalk(plan *Plan, walkName string, destroy bool) (*state.State, bool) {
	changes := plan.Changes()
	ws := &workingState{st: cloneState(plan.Refreshed)}
	if len(changes) == 0 {
		h.printf("\nApply complete! Resources: 0 added, 0 changed, 0 destroyed.\n")
		return ws.st, true
	}
	need := map[string]bool{}
	for _, c := range changes {
		need[c.Provider.Source] = true
	}
	sources := sortedKeys(need)
	w, ok := h.startWalk(walkName, sources)
	if !ok {
		return ws.st, false
	}
	defer w.close()
	if !w.configure(false) {
		return ws.st, false
	}
	aw := &applyWalker{walk: w, plan: plan, ws: ws, vt: newValueTable(), deposed: map[string]string{}}
	for _, o := range ws.objects() {
		if o.Deposed == "" && o.Value != cty.NilVal {
			aw.vt.set(o.Addr(), o.Value)
		}
	}

	applyKey := func(k string) string { return "apply:" + k }
	destroyKey := func(k string) string { return "destroy:" + k }
	nodes := map[string]*node{}
	add := func(n *node) { nodes[n.key] = n }
	for _, c := range changes {
		c := c
		switch c.Action {
		case Create, Update, Read:
			add(&node{key: applyKey(c.Key), run: func() bool { return aw.applyChange(c) }})
		case Delete:
			add(&node{key: destroyKey(c.Key), run: func() bool { return aw.destroy(c) }})
		case DeleteThenCreate:
			add(&node{key: destroyKey(c.Key), run: func() bool { return aw.destroy(c) }})
			add(&node{key: applyKey(c.Key), deps: []string{destroyKey(c.Key)}, run: func() bool { return aw.applyChange(c) }})
		case CreateThenDelete:
			add(&node{key: applyKey(c.Key), run: func() bool { return aw.applyChange(c) }})
			add(&node{key: destroyKey(c.Key), deps: []string{applyKey(c.Key)}, run: func() bool { return aw.destroy(c) }})
		}
	}
	// Creates and updates wait for what their configuration refers to.
	for _, c := range changes {
		n := nodes[applyKey(c.Key)]
		r := h.cfg.Resource(c.Addr)
		if n == nil || r == nil {
			continue
		}
		if blk := h.schemaFor(r.Mode, r.Type, r.ProviderLocal); blk != nil {
			for _, dep := range h.referencedAddrs(r, blk) {
				if nodes[applyKey(dep)] != nil {
					n.deps = append(n.deps, applyKey(dep))
				}
			}
		}
	}
	// Destroys wait for the destruction of objects that depend on them,
	// and for updates that stop depending on them.
	for _, o := range ws.objects() {
		for _, dep := range o.Dependencies {
			dn := nodes[destroyKey(dep)]
			if dn == nil {
				continue
			}
			if nodes[destroyKey(o.Key())] != nil {
				dn.deps = append(dn.deps, destroyKey(o.Key()))
			}
			depChange := plan.get(dep)
			if depChange != nil && depChange.Action != DeleteThenCreate && nodes[applyKey(o.Key())] != nil {
				dn.deps = append(dn.deps, applyKey(o.Key()))
			}
		}
	}
	var list []*node
	for _, k := range sortedNodeKeys(nodes) {
		list = append(list, nodes[k])
	}
	h.addDiags(runGraph(list, h.opts.Parallelism))
	switch {
	case h.hasErrors():
	case destroy:
		h.printf("\nDestroy complete! Resources: %d destroyed.\n", aw.counts.destroyed)
	default:
		h.printf("\nApply complete! Resources: %d added, %d changed, %d destroyed.\n", aw.counts.added, aw.counts.changed, aw.counts.destroyed)
	}
	return ws.st, !h.hasErrors()
}

func sortedNodeKeys(m map[string]*node) []string {
	keys := map[string]bool{}
	for k := range m {
		keys[k] = true
	}
	return sortedKeys(keys)
}

func (aw *applyWalker) count(f func()) {
	aw.mu.Lock()
	f()
	aw.mu.Unlock()
}

func elapsed(start time.Time) string {
	return time.Since(start).Round(time.Second).String()
}

// applyChange creates, updates or reads one instance.
func (aw *applyWalker) applyChange(c *Change) bool {
	r := aw.h.cfg.Resource(c.Addr)
	wp := aw.providers[c.Provider.Source]
	if c.Mode == state.ModeData {
		return aw.readData(c, r, wp)
	}
	rs := wp.schemas.Resources[c.Type]
	ty := rs.Block.ImpliedType()
	planned := c.Action
	if planned.IsReplace() {
		planned = Create
	}
	prior := cty.NullVal(ty)
	var priorPrivate []byte
	if planned == Update {
		o := aw.ws.current(c.Addr)
		v, ds := aw.upgrade(wp, o)
		aw.h.addDiags(ds)
		if ds.HasErrors() {
			return false
		}
		prior, priorPrivate = v, o.Private
	}
	if c.Action == CreateThenDelete {
		aw.depose(c)
	}
	ok := aw.createOrUpdate(c, r, wp, planned, prior, priorPrivate)
	if !ok && c.Action == CreateThenDelete {
		aw.restoreDeposed(c)
	}
	return ok
}

func (aw *applyWalker) createOrUpdate(c *Change, r *config.Resource, wp *walkProvider, planned Action, prior cty.Value, priorPrivate []byte) bool {
	rs := wp.schemas.Resources[c.Type]
	cfgVal, ds := aw.h.evalResource(r, rs.Block, aw.vt, false, false)
	aw.h.addDiags(ds)
	if ds.HasErrors() {
		return false
	}
	ds = wp.client.ValidateResourceConfig(c.Addr, c.Type, cfgVal).WithAddr(c.Addr)
	aw.h.addDiags(ds)
	if ds.HasErrors() {
		return false
	}
	res, ds := aw.planResource(planInput{
		addr: c.Addr, typeName: c.Type, wp: wp, prior: prior, priorPrivate: priorPrivate,
		plannedPrivate: c.Private, config: cfgVal, lifecycle: r.Lifecycle,
	})
	aw.h.addDiags(ds)
	if ds.HasErrors() {
		return false
	}
	ds = checkPlannedChange(wp, c.Addr, rs.Block, planned, c.After, c.AfterRefinements, res.action, res.after)
	aw.h.addDiags(ds)
	if ds.HasErrors() {
		return false
	}
	if res.action == NoOp {
		aw.vt.set(c.Addr, prior)
		return true
	}
	start := time.Now()
	if res.action == Create {
		aw.h.printf("%s: Creating...\n", c.Addr)
	} else {
		aw.h.printf("%s: Modifying...%s\n", c.Addr, idSuffix(prior))
	}
	ar, ds := aw.applyResource(wp, c.Addr, c.Type, res.action, prior, res.after, res.refinements, cfgVal, res.private)
	aw.h.addDiags(ds)
	if !ar.keepPrior {
		o := aw.ws.current(c.Addr)
		if o == nil {
			o = &state.Object{Mode: state.ModeManaged, Type: c.Type, Name: r.Name, Provider: wp.spec.ConfigAddr()}
		} else {
			o = o.Clone()
		}
		o.SchemaVersion = rs.Version
		o.Private = ar.private
		o.Tainted = ds.HasErrors() && res.action == Create
		o.CreateBeforeDestroy = r.Lifecycle.CreateBeforeDestroy
		o.Dependencies = aw.h.managedDependencies(r)
		if err := o.SetValue(ar.newVal); err != nil {
			aw.h.addDiags(diag.Diagnostics{{Severity: diag.Error, Addr: c.Addr, Summary: "Failed to encode new state", Detail: err.Error()}})
			return false
		}
		aw.ws.put(o)
		aw.vt.set(c.Addr, ar.newVal)
	}
	if ds.HasErrors() {
		return false
	}
	if res.action == Create {
		aw.h.printf("%s: Creation complete after %s%s\n", c.Addr, elapsed(start), idSuffix(ar.newVal))
		aw.count(func() { aw.counts.added++ })
	} else {
		aw.h.printf("%s: Modifications complete after %s%s\n", c.Addr, elapsed(start), idSuffix(ar.newVal))
		aw.count(func() { aw.counts.changed++ })
	}
	return true
}

// managedDependencies are recorded in state to order later destroys.
func (h *Host) managedDependencies(r *config.Resource) []string {
	blk := h.schemaFor(r.Mode, r.Type, r.ProviderLocal)
	if blk == nil {
		return nil
	}
	var out []string
	for _, dep := range h.referencedAddrs(r, blk) {
		if d := h.cfg.Resource(dep); d != nil && d.Mode == config.Managed {
			out = append(out, dep)
		}
	}
	return out
}

func (aw *applyWalker) readData(c *Change, r *config.Resource, wp *walkProvider) bool {
	rs := wp.schemas.DataSources[c.Type]
	cfgVal, ds := aw.h.evalResource(r, rs.Block, aw.vt, false, false)
	aw.h.addDiags(ds)
	if ds.HasErrors() {
		return false
	}
	start := time.Now()
	aw.h.printf("%s: Reading...\n", c.Addr)
	v, ds := aw.walk.readData(wp, c.Addr, c.Type, cfgVal)
	aw.h.addDiags(ds)
	if ds.HasErrors() {
		return false
	}
	o := &state.Object{Mode: state.ModeData, Type: c.Type, Name: c.Name, Provider: wp.spec.ConfigAddr(), SchemaVersion: rs.Version}
	if err := o.SetValue(v); err != nil {
		aw.h.addDiags(diag.Diagnostics{{Severity: diag.Error, Addr: c.Addr, Summary: "Failed to encode data source result", Detail: err.Error()}})
		return false
	}
	aw.ws.put(o)
	aw.vt.set(c.Addr, v)
	aw.h.printf("%s: Read complete after %s%s\n", c.Addr, elapsed(start), idSuffix(v))
	return true
}

// depose moves the current object aside before its replacement is made.
func (aw *applyWalker) depose(c *Change) {
	o := aw.ws.current(c.Addr)
	if o == nil {
		return
	}
	d := o.Clone()
	d.Deposed = state.NewDeposedKey()
	aw.ws.remove(o.Key())
	aw.ws.put(d)
	aw.mu.Lock()
	aw.deposed[c.Key] = d.Key()
	aw.mu.Unlock()
}

// restoreDeposed puts the old object back when no replacement was made.
func (aw *applyWalker) restoreDeposed(c *Change) {
	aw.mu.Lock()
	key := aw.deposed[c.Key]
	aw.mu.Unlock()
	if key == "" || aw.ws.current(c.Addr) != nil {
		return
	}
	o := aw.ws.byKey(key)
	if o == nil {
		return
	}
	r := o.Clone()
	r.Deposed = ""
	aw.ws.remove(key)
	aw.ws.put(r)
}

// destroy deletes one object: an orphan, the old half of a replace, or
// (in a destroy) anything in state.
func (aw *applyWalker) destroy(c *Change) bool {
	key := c.Key
	private := c.Private
	aw.mu.Lock()
	if k, ok := aw.deposed[c.Key]; ok {
		key = k
	}
	aw.mu.Unlock()
	o := aw.ws.byKey(key)
	if o == nil {
		return true
	}
	wp := aw.providers[c.Provider.Source]
	prior, ds := aw.upgrade(wp, o)
	aw.h.addDiags(ds)
	if ds.HasErrors() {
		return false
	}
	if o.Deposed != "" && c.Action == CreateThenDelete {
		// The deposed object is planned for destruction afresh.
		private, ds = aw.planDestroy(wp, key, o.Type, prior, o.Private)
		aw.h.addDiags(ds)
		if ds.HasErrors() {
			return false
		}
	}
	start := time.Now()
	aw.h.printf("%s: Destroying...%s\n", key, idSuffix(prior))
	ar, ds := aw.applyResource(wp, key, o.Type, Delete, prior, cty.NullVal(prior.Type()), nil, cty.NilVal, private)
	aw.h.addDiags(ds)
	switch {
	case ar.keepPrior:
	case ar.newVal.IsNull():
		aw.ws.remove(key)
	default:
		n := o.Clone()
		n.Private = ar.private
		if err := n.SetValue(ar.newVal); err == nil {
			aw.ws.put(n)
		}
	}
	if ds.HasErrors() {
		return false
	}
	aw.h.printf("%s: Destruction complete after %s\n", key, elapsed(start))
	aw.count(func() { aw.counts.destroyed++ })
	return true
}
