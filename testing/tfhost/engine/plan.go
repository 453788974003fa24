package engine

import (
	"fmt"
	"sort"

	"github.com/zclconf/go-cty/cty"

	"tfhost/config"
	"tfhost/diag"
	"tfhost/objchange"
	"tfhost/state"
)

type planMode int

const (
	normalPlan planMode = iota
	refreshOnlyPlan
	destroyPlan
)

// planWalker carries one plan walk.
type planWalker struct {
	*walk
	mode planMode
	plan *Plan
	ws   *workingState
	vt   *valueTable
	// doRefresh is false with -refresh=false and in a destroy plan.
	doRefresh bool
}

// neededProviders lists the providers a walk needs: those of the
// configuration's resources and those recorded in the state.
func (h *Host) neededProviders(st *state.State, withConfig bool) ([]string, bool) {
	need := map[string]bool{}
	ok := true
	if withConfig {
		for local := range h.cfg.Providers {
			spec, ds := h.providerFor(local)
			h.addDiags(ds)
			if spec != nil {
				need[spec.Source] = true
			} else {
				ok = false
			}
		}
		for _, r := range h.cfg.Resources {
			spec, ds := h.providerFor(r.ProviderLocal)
			h.addDiags(ds.WithAddr(r.Addr()))
			if spec != nil {
				need[spec.Source] = true
			} else {
				ok = false
			}
		}
	}
	if st != nil {
		for _, o := range st.Objects {
			spec := h.providerBySource(o.Provider)
			if spec == nil {
				h.addDiags(diag.Diagnostics{{Severity: diag.Error, Addr: o.Key(), Summary: "Provider configuration not present",
					Detail: fmt.Sprintf("To work with %s its original provider configuration at %s is required, but it has been removed. This occurs when a provider configuration is removed while objects created by that provider still exist in the state.", o.Key(), o.Provider)}})
				ok = false
				continue
			}
			need[spec.Source] = true
		}
	}
	return sortedKeys(need), ok
}

// planWalk refreshes the state and plans every instance; st is not
// modified.
func (h *Host) planWalk(st *state.State, mode planMode, walkName string) (*Plan, bool) {
	sources, ok := h.neededProviders(st, mode != destroyPlan)
	if !ok || !h.loadSchemas(sources) {
		return nil, false
	}
	w, ok := h.startWalk(walkName, sources)
	if !ok {
		return nil, false
	}
	defer w.close()
	if !w.configure(false) {
		return nil, false
	}
	refreshed := cloneState(st)
	pw := &planWalker{walk: w, mode: mode, plan: newPlan(refreshed), ws: &workingState{st: refreshed}, vt: newValueTable(),
		doRefresh: !h.opts.NoRefresh && mode != destroyPlan}
	var nodes []*node
	inConfig := map[string]bool{}
	if mode != destroyPlan {
		for _, r := range h.cfg.Resources {
			r := r
			inConfig[r.Addr()] = true
			blk := h.schemaFor(r.Mode, r.Type, r.ProviderLocal)
			var deps []string
			if blk != nil {
				deps = h.referencedAddrs(r, blk)
			}
			run := func() bool { return pw.planManaged(r) }
			if r.Mode == config.Data {
				run = func() bool { return pw.planData(r) }
			}
			nodes = append(nodes, &node{key: r.Addr(), deps: deps, run: run})
		}
	}
	for _, o := range st.Objects {
		o := o
		switch {
		case o.Mode == state.ModeData:
			if !inConfig[o.Addr()] {
				pw.ws.remove(o.Key())
			}
		case o.Deposed != "" || !inConfig[o.Addr()]:
			nodes = append(nodes, &node{key: o.Key(), run: func() bool { return pw.planDelete(o.Key()) }})
		case mode == destroyPlan:
			nodes = append(nodes, &node{key: o.Key(), run: func() bool { return pw.planDelete(o.Key()) }})
		}
	}
	h.addDiags(runGraph(nodes, h.opts.Parallelism))
	return pw.plan, !h.hasErrors()
}

func (pw *planWalker) provider(local string) *walkProvider {
	spec, _ := pw.h.providerFor(local)
	if spec == nil {
		return nil
	}
	return pw.providers[spec.Source]
}

// upgradeAndRefresh runs URS and, unless refresh is off, ReadResource for
// a stored object, recording the result in the refreshed state. It
// returns nil when the object turned out to be gone.
func (pw *planWalker) upgradeAndRefresh(wp *walkProvider, o *state.Object) (*state.Object, bool) {
	v, ds := pw.upgrade(wp, o)
	pw.h.addDiags(ds)
	if ds.HasErrors() {
		return nil, false
	}
	cur := o.Clone()
	cur.SchemaVersion = wp.schemas.Resources[o.Type].Version
	if err := cur.SetValue(v); err != nil {
		pw.h.addDiags(diag.Diagnostics{{Severity: diag.Error, Addr: o.Key(), Summary: "Failed to encode result of resource state upgrade", Detail: err.Error()}})
		return nil, false
	}
	if pw.doRefresh {
		pw.h.printf("%s: Refreshing state...%s\n", o.Key(), idSuffix(v))
		nv, priv, ds := pw.refresh(wp, o.Key(), o.Type, v, o.Private)
		pw.h.addDiags(ds)
		if ds.HasErrors() {
			return nil, false
		}
		if nv.IsNull() {
			pw.ws.remove(o.Key())
			return nil, true
		}
		cur.Private = priv
		if err := cur.SetValue(nv); err != nil {
			pw.h.addDiags(diag.Diagnostics{{Severity: diag.Error, Addr: o.Key(), Summary: "Failed to encode refreshed state", Detail: err.Error()}})
			return nil, false
		}
	}
	pw.ws.put(cur)
	return cur, true
}

func (pw *planWalker) planManaged(r *config.Resource) bool {
	addr := r.Addr()
	wp := pw.provider(r.ProviderLocal)
	rs, ok := wp.schemas.Resources[r.Type]
	if !ok {
		pw.h.addDiags(diag.Diagnostics{{Severity: diag.Error, Addr: addr, Summary: "Invalid resource type",
			Detail: fmt.Sprintf("The provider %s does not support resource type %q.", wp.spec.ForDisplay(), r.Type)}})
		return false
	}
	ty := rs.Block.ImpliedType()
	var cur *state.Object
	if o := pw.ws.current(addr); o != nil {
		var ok bool
		if cur, ok = pw.upgradeAndRefresh(wp, o); !ok {
			return false
		}
		if cur != nil {
			// Stored dependencies follow the configuration, so that a
			// later destroy runs in the right order.
			cur.Dependencies = pw.h.managedDependencies(r)
		}
	}
	if pw.mode == refreshOnlyPlan {
		if cur != nil {
			pw.vt.set(addr, cur.Value)
		} else {
			pw.vt.set(addr, cty.UnknownVal(ty))
		}
		return true
	}

	cfgVal, ds := pw.h.evalResource(r, rs.Block, pw.vt, false, true)
	pw.h.addDiags(ds)
	if ds.HasErrors() {
		return false
	}
	ds = wp.client.ValidateResourceConfig(addr, r.Type, cfgVal).WithAddr(addr)
	pw.h.addDiags(ds)
	if ds.HasErrors() {
		return false
	}
	prior := cty.NullVal(ty)
	var priorPrivate []byte
	tainted := false
	if cur != nil {
		prior, priorPrivate, tainted = cur.Value, cur.Private, cur.Tainted
	}
	requested := false
	for _, a := range pw.h.opts.Replace {
		requested = requested || a == addr
	}
	res, ds := pw.planResource(planInput{
		addr: addr, typeName: r.Type, wp: wp, prior: prior, priorPrivate: priorPrivate, config: cfgVal,
		lifecycle: r.Lifecycle, forceReplace: requested && cur != nil, tainted: tainted, secondCall: true,
	})
	pw.h.addDiags(ds)
	if ds.HasErrors() {
		return false
	}
	ch := &Change{Key: addr, Addr: addr, Mode: state.ModeManaged, Type: r.Type, Name: r.Name, Provider: wp.spec,
		Action: res.action, Before: prior, After: res.after, AfterRefinements: res.refinements,
		Private: res.private, RequiredReplace: res.reqRep, Tainted: tainted, Requested: requested}
	if res.action == Create && cur == nil {
		ch.Before = cty.NullVal(ty)
	}
	pw.plan.add(ch)
	pw.vt.set(addr, res.after)
	return true
}

// planData reads a data source during plan when it can, or plans the read
// for apply with a placeholder value.
func (pw *planWalker) planData(r *config.Resource) bool {
	addr := r.Addr()
	wp := pw.provider(r.ProviderLocal)
	rs, ok := wp.schemas.DataSources[r.Type]
	if !ok {
		pw.h.addDiags(diag.Diagnostics{{Severity: diag.Error, Addr: addr, Summary: "Invalid data source",
			Detail: fmt.Sprintf("The provider %s does not support data source %q.", wp.spec.ForDisplay(), r.Type)}})
		return false
	}
	cfgVal, ds := pw.h.evalResource(r, rs.Block, pw.vt, false, pw.mode == normalPlan)
	pw.h.addDiags(ds)
	if ds.HasErrors() {
		return false
	}
	if !cfgVal.IsWhollyKnown() || pw.dependencyPending(r) {
		placeholder := objchange.PlannedDataResourceObject(rs.Block, cfgVal)
		pw.plan.add(&Change{Key: addr, Addr: addr, Mode: state.ModeData, Type: r.Type, Name: r.Name, Provider: wp.spec,
			Action: Read, Before: cty.NullVal(rs.Block.ImpliedType()), After: placeholder})
		pw.vt.set(addr, placeholder)
		return true
	}
	pw.h.printf("%s: Reading...\n", addr)
	v, ds := pw.readData(wp, addr, r.Type, cfgVal)
	pw.h.addDiags(ds)
	if ds.HasErrors() {
		return false
	}
	pw.h.printf("%s: Read complete%s\n", addr, idSuffix(v))
	o := &state.Object{Mode: state.ModeData, Type: r.Type, Name: r.Name, Provider: wp.spec.ConfigAddr(), SchemaVersion: rs.Version}
	if err := o.SetValue(v); err != nil {
		pw.h.addDiags(diag.Diagnostics{{Severity: diag.Error, Addr: addr, Summary: "Failed to encode data source result", Detail: err.Error()}})
		return false
	}
	pw.ws.put(o)
	pw.vt.set(addr, v)
	return true
}

// dependencyPending reports whether a managed resource the data source
// refers to, or depends on, has planned changes.
func (pw *planWalker) dependencyPending(r *config.Resource) bool {
	rs := pw.h.schemaFor(r.Mode, r.Type, r.ProviderLocal)
	if rs == nil {
		return false
	}
	for _, dep := range pw.h.referencedAddrs(r, rs) {
		if c := pw.plan.get(dep); c != nil && c.Action != NoOp {
			return true
		}
	}
	return false
}

// planDelete plans the destruction of an orphaned, deposed or (in a
// destroy plan) any stored object.
func (pw *planWalker) planDelete(key string) bool {
	o := pw.ws.byKey(key)
	if o == nil {
		return true
	}
	wp := pw.providers[pw.h.providerBySource(o.Provider).Source]
	cur, ok := pw.upgradeAndRefresh(wp, o)
	if !ok {
		return false
	}
	if cur == nil {
		return true
	}
	private, ds := pw.planDestroy(wp, key, o.Type, cur.Value, cur.Private)
	pw.h.addDiags(ds)
	if ds.HasErrors() {
		return false
	}
	pw.plan.add(&Change{Key: key, Addr: o.Addr(), Mode: state.ModeManaged, Type: o.Type, Name: o.Name, Deposed: o.Deposed,
		Provider: wp.spec, Action: Delete, Before: cur.Value, After: cty.NullVal(cur.Value.Type()), Private: private,
		Orphan: pw.h.cfg.Resource(o.Addr()) == nil})
	return true
}

func idSuffix(v cty.Value) string {
	if v == cty.NilVal || v.IsNull() || !v.IsKnown() || !v.Type().IsObjectType() || !v.Type().HasAttribute("id") {
		return ""
	}
	id := v.GetAttr("id")
	if !id.IsKnown() || id.IsNull() || !id.Type().Equals(cty.String) {
		return ""
	}
	return fmt.Sprintf(" [id=%s]", id.AsString())
}

// validateWalk is the host's validate walk: every reference is unknown.
func (h *Host) validateWalk() bool {
	sources, ok := h.neededProviders(nil, true)
	if !ok || !h.loadSchemas(sources) {
		return false
	}
	w, ok := h.startWalk("validate", sources)
	if !ok {
		return false
	}
	defer w.close()
	for _, src := range sources {
		wp := w.providers[src]
		cfgVal, hasConfig, ds := w.providerConfigValue(wp)
		h.addDiags(ds)
		if ds.HasErrors() || !hasConfig {
			continue
		}
		h.addDiags(wp.client.ValidateProviderConfig(cfgVal))
	}
	var nodes []*node
	for _, r := range h.cfg.Resources {
		r := r
		nodes = append(nodes, &node{key: r.Addr(), run: func() bool {
			spec, _ := h.providerFor(r.ProviderLocal)
			wp := w.providers[spec.Source]
			blk := h.schemaFor(r.Mode, r.Type, r.ProviderLocal)
			if blk == nil {
				summary, format := "Invalid resource type", "The provider %s does not support resource type %q."
				if r.Mode == config.Data {
					summary, format = "Invalid data source", "The provider %s does not support data source %q."
				}
				h.addDiags(diag.Diagnostics{{Severity: diag.Error, Addr: r.Addr(), Summary: summary,
					Detail: fmt.Sprintf(format, wp.spec.ForDisplay(), r.Type)}})
				return false
			}
			cfgVal, ds := h.evalResource(r, blk, nil, true, false)
			h.addDiags(ds)
			if ds.HasErrors() {
				return false
			}
			if r.Mode == config.Data {
				ds = wp.client.ValidateDataResourceConfig(r.Addr(), r.Type, cfgVal)
			} else {
				ds = wp.client.ValidateResourceConfig(r.Addr(), r.Type, cfgVal)
			}
			ds = ds.WithAddr(r.Addr())
			h.addDiags(ds)
			return !ds.HasErrors()
		}})
	}
	h.addDiags(runGraph(nodes, h.opts.Parallelism))
	return !h.hasErrors()
}

func sortedChangeKeys(cs []*Change) []string {
	var out []string
	for _, c := range cs {
		out = append(out, c.Key)
	}
	sort.Strings(out)
	return out
}
