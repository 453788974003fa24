package engine

import (
	"bytes"
	"encoding/json"
	"fmt"
	"strings"

	"github.com/hashicorp/hcl/v2"
	"github.com/zclconf/go-cty/cty"

	"tfhost/config"
	"tfhost/diag"
	"tfhost/objchange"
	"tfhost/provider"
	"tfhost/schema"
	"tfhost/state"
)

// Each function here is one RPC with the checks the host applies to its
// answer, in the host's order and with its texts.

const deferralDetail = "The provider signaled a deferred action for %q, but in this context deferrals are disabled. This is a bug in the provider, please file an issue with the provider developers."

// upgrade runs UpgradeResourceState for a stored object.
func (w *walk) upgrade(wp *walkProvider, o *state.Object) (cty.Value, diag.Diagnostics) {
	addr := o.Key()
	rs, ok := wp.schemas.Resources[o.Type]
	if !ok {
		return cty.NilVal, diag.Diagnostics{diag.Errorf("Invalid resource type",
			"The provider %s does not support resource type %q.", wp.spec.ForDisplay(), o.Type)}.WithAddr(addr)
	}
	providerType := wp.spec.Type()
	if o.SchemaVersion > rs.Version {
		return cty.NilVal, diag.Diagnostics{diag.Errorf("Resource instance managed by newer provider version",
			"The current state of %s was created by a newer provider version than is currently selected. Upgrade the %s provider to work with this state.", addr, providerType)}.WithAddr(addr)
	}
	raw := []byte(o.Raw)
	if o.SchemaVersion == rs.Version {
		raw = stripRemovedAttributes(raw, rs.Block)
	}
	v, ds := wp.client.UpgradeResourceState(provider.UpgradeRequest{Addr: addr, TypeName: o.Type, Version: o.SchemaVersion, RawJSON: raw})
	ds = ds.WithAddr(addr)
	if ds.HasErrors() {
		return cty.NilVal, ds
	}
	invalid := func(problem string) diag.Diagnostic {
		return diag.Diagnostic{Severity: diag.Error, Summary: "Invalid resource state upgrade", Addr: addr,
			Detail: fmt.Sprintf("The %s provider upgraded the state for %s from a previous version, but produced an invalid result: %s.", providerType, addr, problem)}
	}
	if errs := v.Type().TestConformance(rs.Block.ImpliedType()); len(errs) > 0 {
		for _, err := range errs {
			ds = append(ds, invalid(diag.FormatError(err)))
		}
		return cty.NilVal, ds
	}
	if !v.IsWhollyKnown() {
		ds = append(ds, invalid("The returned state contains unknown values"))
	}
	for _, p := range writeOnlyPaths(rs.Block, v, nil) {
		ds = append(ds, invalid(fmt.Sprintf("The returned state has a non-null value for the write-only attribute %q", diag.FormatCtyPath(p))))
	}
	return v, ds
}

// stripRemovedAttributes deletes stored JSON keys the schema no longer has,
// as the host does before an upgrade at an equal version. The stored bytes
// go through untouched when nothing is removed, and numbers are kept as
// written: a round trip through float64 would round large integers.
func stripRemovedAttributes(raw []byte, blk *schema.Block) []byte {
	var m map[string]interface{}
	dec := json.NewDecoder(bytes.NewReader(raw))
	dec.UseNumber()
	if dec.Decode(&m) != nil {
		return raw
	}
	if !stripBlock(m, blk) {
		return raw
	}
	out, err := json.Marshal(m)
	if err != nil {
		return raw
	}
	return out
}

func stripBlock(m map[string]interface{}, blk *schema.Block) bool {
	removed := false
	for k, v := range m {
		if _, ok := blk.Attributes[k]; ok {
			continue
		}
		nb, ok := blk.BlockTypes[k]
		if !ok {
			delete(m, k)
			removed = true
			continue
		}
		switch x := v.(type) {
		case map[string]interface{}:
			if nb.Nesting == schema.NestingMap {
				for _, e := range x {
					if em, ok := e.(map[string]interface{}); ok {
						removed = stripBlock(em, &nb.Block) || removed
					}
				}
			} else {
				removed = stripBlock(x, &nb.Block) || removed
			}
		case []interface{}:
			for _, e := range x {
				if em, ok := e.(map[string]interface{}); ok {
					removed = stripBlock(em, &nb.Block) || removed
				}
			}
		}
	}
	return removed
}

// writeOnlyPaths finds non-null values of write-only attributes.
func writeOnlyPaths(blk *schema.Block, v cty.Value, base cty.Path) []cty.Path {
	if v.IsNull() || !v.IsKnown() {
		return nil
	}
	var out []cty.Path
	for name, a := range blk.Attributes {
		if a.WriteOnly && !v.GetAttr(name).IsNull() {
			out = append(out, appendPath(base, cty.GetAttrStep{Name: name}))
		}
	}
	for name, nb := range blk.BlockTypes {
		bv := v.GetAttr(name)
		if bv.IsNull() || !bv.IsKnown() {
			continue
		}
		p := appendPath(base, cty.GetAttrStep{Name: name})
		switch nb.Nesting {
		case schema.NestingSingle, schema.NestingGroup:
			out = append(out, writeOnlyPaths(&nb.Block, bv, p)...)
		default:
			for it := bv.ElementIterator(); it.Next(); {
				k, ev := it.Element()
				out = append(out, writeOnlyPaths(&nb.Block, ev, appendPath(p, cty.IndexStep{Key: k}))...)
			}
		}
	}
	return out
}

func appendPath(p cty.Path, step cty.PathStep) cty.Path {
	out := make(cty.Path, 0, len(p)+1)
	out = append(out, p...)
	return append(out, step)
}

// refresh runs ReadResource. A null new state means the object is gone.
func (w *walk) refresh(wp *walkProvider, addr, typeName string, prior cty.Value, private []byte) (cty.Value, []byte, diag.Diagnostics) {
	blk := wp.schemas.Resources[typeName].Block
	resp := wp.client.ReadResource(provider.ReadRequest{Addr: addr, TypeName: typeName, Current: prior, Private: private})
	ds := resp.Diags.WithAddr(addr)
	if resp.Deferred {
		ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Provider deferred changes when Terraform did not allow deferrals",
			Detail: fmt.Sprintf(deferralDetail, addr)})
	}
	if ds.HasErrors() {
		return prior, private, ds
	}
	invalid := func(problem string) diag.Diagnostic {
		return diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Provider produced invalid object",
			Detail: fmt.Sprintf("Provider %q planned an invalid value for %s during refresh: %s.\n\n%s", wp.spec.String(), addr, problem, diag.BugSentence)}
	}
	if errs := resp.NewState.Type().TestConformance(blk.ImpliedType()); len(errs) > 0 {
		for _, err := range errs {
			ds = append(ds, invalid(diag.FormatError(err)))
		}
		return prior, private, ds
	}
	if !resp.NewState.IsWhollyKnown() {
		ds = append(ds, invalid("The returned state contains unknown values"))
	}
	for _, p := range writeOnlyPaths(blk, resp.NewState, nil) {
		ds = append(ds, invalid(fmt.Sprintf("the write-only attribute %q has a non-null value", diag.FormatCtyPath(p))))
	}
	if ds.HasErrors() {
		return prior, private, ds
	}
	newVal := resp.NewState
	if !blk.IsModern() {
		newVal = objchange.NormalizeObjectFromLegacySDK(newVal, blk)
	}
	return newVal, resp.Private, ds
}

// planInput is what a PlanResourceChange needs, at plan time or in the
// re-plan at apply time.
type planInput struct {
	addr           string
	typeName       string
	wp             *walkProvider
	prior          cty.Value // null on create, and for a tainted object
	priorPrivate   []byte
	plannedPrivate []byte
	config         cty.Value
	lifecycle      config.Lifecycle
	forceReplace   bool
	tainted        bool
	// secondCall asks for the second PlanResourceChange of a replace.
	secondCall bool
}

type planResult struct {
	action      Action
	after       cty.Value
	refinements objchange.Refinements
	private     []byte
	reqRep      []cty.Path
}

func (w *walk) planResource(in planInput) (*planResult, diag.Diagnostics) {
	wp, addr := in.wp, in.addr
	blk := wp.schemas.Resources[in.typeName].Block
	ty := blk.ImpliedType()
	prior := in.prior
	if in.tainted || prior == cty.NilVal {
		prior = cty.NullVal(ty)
	}
	origConfig := in.config
	cfg := origConfig
	if !prior.IsNull() {
		cfg = objchange.ApplyIgnoreChanges(blk, prior, cfg, traversalsToPaths(in.lifecycle.IgnoreChanges), in.lifecycle.IgnoreAll)
	}
	cfg = objchange.PrepareComputedBlocks(blk, cfg)
	proposed := objchange.ProposedNew(blk, prior, cfg)
	resp := wp.client.PlanResourceChange(provider.PlanRequest{
		Addr: addr, TypeName: in.typeName, Prior: prior, Proposed: proposed, Config: cfg,
		PriorPrivate: in.priorPrivate, PlannedPrivate: in.plannedPrivate,
	})
	var ds diag.Diagnostics
	if resp.Deferred {
		ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Provider deferred changes when Terraform did not allow deferrals",
			Detail: fmt.Sprintf(deferralDetail, addr)})
	}
	ds = append(ds, resp.Diags.WithAddr(addr)...)
	if ds.HasErrors() {
		return nil, ds
	}
	planned := resp.Planned
	invalidPlan := func(what string) diag.Diagnostic {
		return diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Provider produced invalid plan",
			Detail: fmt.Sprintf("Provider %q planned an invalid value for %s.\n\n%s", wp.spec.String(), what, diag.BugSentence)}
	}
	// A value of the wrong type cannot be inspected any further.
	if errs := planned.Type().TestConformance(ty); len(errs) > 0 {
		for _, err := range errs {
			ds = append(ds, invalidPlan(diag.FormatErrorPrefixed(err, addr)))
		}
		return nil, ds
	}
	for _, p := range writeOnlyPaths(blk, planned, nil) {
		ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Provider produced invalid plan",
			Detail: fmt.Sprintf("Provider %q returned a value for the write-only attribute \"%s%s\". Write-only attributes cannot be read back from the provider. %s", wp.spec.String(), addr, diag.FormatCtyPath(p), diag.BugSentence)})
	}
	if ds.HasErrors() {
		return nil, ds
	}
	if errs := objchange.AssertPlanValid(blk, prior, cfg, planned); len(errs) > 0 {
		if resp.LegacyTypeSystem {
			var b strings.Builder
			fmt.Fprintf(&b, "[WARN] Provider %q produced an invalid plan for %s, but we are tolerating it because it is using the legacy plugin SDK.\n    The following problems may be the cause of any confusing errors from downstream operations:", wp.spec.String(), addr)
			for _, err := range errs {
				fmt.Fprintf(&b, "\n      - %s", diag.FormatError(err))
			}
			w.h.log.Notef("%s", b.String())
		} else {
			for _, err := range errs {
				ds = append(ds, invalidPlan(diag.FormatErrorPrefixed(err, addr)))
			}
		}
	}
	if ds.HasErrors() {
		return nil, ds
	}

	var reqRep []cty.Path
	for _, p := range resp.RequiresReplace {
		if prior.IsNull() {
			continue
		}
		priorV, perr := p.Apply(prior)
		plannedV, nerr := p.Apply(planned)
		if perr != nil && nerr != nil {
			ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Provider produced invalid plan",
				Detail: fmt.Sprintf("Provider %q has indicated \"requires replacement\" on %s for a non-existent attribute path %#v.\n\n%s", wp.spec.String(), addr, p, diag.BugSentence)})
			continue
		}
		switch {
		case perr != nil:
			priorV = cty.NullVal(plannedV.Type())
		case nerr != nil:
			plannedV = cty.NullVal(priorV.Type())
		}
		if a := blk.AttributeByPath(p); a != nil && a.WriteOnly {
			reqRep = append(reqRep, p)
			continue
		}
		eq := plannedV.Equals(priorV)
		if !eq.IsKnown() || eq.False() {
			reqRep = append(reqRep, p)
		}
	}
	if ds.HasErrors() {
		return nil, ds
	}
	if resp.LegacyTypeSystem && !prior.IsNull() {
		// The legacy SDK may change ignored values; the host restores them,
		// and under "ignore all" the whole prior object.
		if in.lifecycle.IgnoreAll {
			planned = prior
		} else {
			planned = objchange.ApplyIgnoreChanges(blk, prior, planned, traversalsToPaths(in.lifecycle.IgnoreChanges), false)
		}
	}

	res := &planResult{after: planned, refinements: resp.Refinements, private: resp.PlannedPrivate, reqRep: reqRep}
	eqV := planned.Equals(prior)
	eq := eqV.IsKnown() && eqV.True()
	replaceAction := DeleteThenCreate
	if in.lifecycle.CreateBeforeDestroy {
		replaceAction = CreateThenDelete
	}
	switch {
	case prior.IsNull() && in.tainted:
		res.action = replaceAction
	case prior.IsNull():
		res.action = Create
	case eq && !in.forceReplace:
		res.action = NoOp
	case in.forceReplace || len(reqRep) > 0:
		res.action = replaceAction
	default:
		res.action = Update
	}

	if res.action.IsReplace() && !prior.IsNull() && in.secondCall {
		// The new object is planned from nothing, since the old one with
		// all its computed values goes away.
		cfg2 := objchange.PrepareComputedBlocks(blk, origConfig)
		nullPrior := cty.NullVal(ty)
		resp2 := wp.client.PlanResourceChange(provider.PlanRequest{
			Addr: addr, TypeName: in.typeName, Prior: nullPrior, Proposed: objchange.ProposedNew(blk, nullPrior, cfg2),
			Config: cfg2, PriorPrivate: resp.PlannedPrivate,
		})
		// Warnings repeat the first call's; only errors are kept.
		if resp2.Diags.HasErrors() {
			return nil, append(ds, resp2.Diags.WithAddr(addr)...)
		}
		if errs := resp2.Planned.Type().TestConformance(ty); len(errs) > 0 {
			for _, err := range errs {
				ds = append(ds, invalidPlan(addr+diag.FormatError(err)))
			}
			return nil, ds
		}
		for _, p := range writeOnlyPaths(blk, resp2.Planned, nil) {
			ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Provider produced invalid plan",
				Detail: fmt.Sprintf("Provider %q returned a value for the write-only attribute \"%s%s\". Write-only attributes cannot be read back from the provider. %s", wp.spec.String(), addr, diag.FormatCtyPath(p), diag.BugSentence)})
		}
		if ds.HasErrors() {
			return nil, ds
		}
		res.after, res.refinements, res.private = resp2.Planned, resp2.Refinements, resp2.PlannedPrivate
	}
	return res, ds
}

func traversalsToPaths(travs []hcl.Traversal) []cty.Path {
	var out []cty.Path
	for _, t := range travs {
		var p cty.Path
		for _, step := range t {
			switch s := step.(type) {
			case hcl.TraverseAttr:
				p = append(p, cty.GetAttrStep{Name: s.Name})
			case hcl.TraverseRoot:
				p = append(p, cty.GetAttrStep{Name: s.Name})
			case hcl.TraverseIndex:
				p = append(p, cty.IndexStep{Key: s.Key})
			}
		}
		out = append(out, p)
	}
	return out
}

// planDestroy runs the destroy-time PlanResourceChange, sent only to
// providers that ask for it.
func (w *walk) planDestroy(wp *walkProvider, addr, typeName string, prior cty.Value, private []byte) ([]byte, diag.Diagnostics) {
	if !wp.schemas.Capabilities.PlanDestroy {
		return private, nil
	}
	ty := wp.schemas.Resources[typeName].Block.ImpliedType()
	resp := wp.client.PlanResourceChange(provider.PlanRequest{
		Addr: addr, TypeName: typeName, Prior: prior, Proposed: cty.NullVal(ty), Config: cty.NullVal(ty), PriorPrivate: private,
	})
	ds := resp.Diags.WithAddr(addr)
	if resp.Deferred {
		ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Provider deferred changes when Terraform did not allow deferrals",
			Detail: fmt.Sprintf(deferralDetail, addr)})
	}
	if ds.HasErrors() {
		return nil, ds
	}
	if !resp.Planned.IsNull() {
		ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Provider produced invalid plan",
			Detail: fmt.Sprintf("Provider %q planned a non-null destroy value for %s.\n\n%s", wp.spec.String(), addr, diag.BugSentence)})
		return nil, ds
	}
	return resp.PlannedPrivate, ds
}

// checkPlannedChange compares the saved plan with the apply-time re-plan.
func checkPlannedChange(wp *walkProvider, addr string, blk *schema.Block, planned Action, plannedAfter cty.Value, refinements objchange.Refinements, actual Action, actualAfter cty.Value) diag.Diagnostics {
	var ds diag.Diagnostics
	if planned != actual {
		switch {
		case planned == Update && actual == NoOp:
		case (planned == CreateThenDelete && actual == DeleteThenCreate) || (planned == DeleteThenCreate && actual == CreateThenDelete):
			ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Terraform produced inconsistent final plan",
				Detail: fmt.Sprintf("When expanding the plan for %s to include new values learned so far during apply, the planned action changed from %s to %s.\n\nThis is a bug in Terraform and should be reported.", addr, planned, actual)})
		default:
			ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Provider produced inconsistent final plan",
				Detail: fmt.Sprintf("When expanding the plan for %s to include new values learned so far during apply, provider %q changed the planned action from %s to %s.\n\n%s", addr, wp.spec.String(), planned, actual, diag.BugSentence)})
		}
	}
	for _, err := range objchange.AssertObjectCompatible(blk, plannedAfter, actualAfter, refinements) {
		ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Provider produced inconsistent final plan",
			Detail: fmt.Sprintf("When expanding the plan for %s to include new values learned so far during apply, provider %q produced an invalid new value for %s.\n\n%s", addr, wp.spec.String(), diag.FormatError(err), diag.BugSentence)})
	}
	return ds
}

// applyResult says what to keep after an ApplyResourceChange.
type applyResult struct {
	newVal  cty.Value
	private []byte
	// keepPrior: the prior object stays as it was.
	keepPrior bool
}

func (w *walk) applyResource(wp *walkProvider, addr, typeName string, action Action, prior, planned cty.Value, refinements objchange.Refinements, cfg cty.Value, private []byte) (*applyResult, diag.Diagnostics) {
	blk := wp.schemas.Resources[typeName].Block
	ty := blk.ImpliedType()
	if cfg == cty.NilVal {
		cfg = cty.NullVal(ty)
	}
	if !cfg.IsWhollyKnown() {
		return &applyResult{keepPrior: true}, diag.Diagnostics{{Severity: diag.Error, Addr: addr, Summary: "Configuration contains unknown value",
			Detail: fmt.Sprintf("configuration for %s still contains unknown values during apply (this is a bug in Terraform; please report it!)", addr)}}
	}
	resp := w.h.applyCall(wp, provider.ApplyRequest{Addr: addr, TypeName: typeName, Prior: prior, Planned: planned, Config: cfg, PlannedPrivate: private})
	ds := resp.Diags.WithAddr(addr)
	newVal := resp.NewState
	if newVal == cty.NilVal {
		newVal = cty.NullVal(ty)
	}
	invalidObject := func(detail string) diag.Diagnostic {
		return diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Provider produced invalid object", Detail: detail}
	}
	if errs := newVal.Type().TestConformance(ty); len(errs) > 0 {
		for _, err := range errs {
			ds = append(ds, invalidObject(fmt.Sprintf("Provider %q produced an invalid value after apply for %s. The result cannot not be saved in the Terraform state.\n\n%s", wp.spec.ConfigAddr(), diag.FormatErrorPrefixed(err, addr), diag.BugSentence)))
		}
		return &applyResult{keepPrior: true}, ds
	}
	for _, p := range writeOnlyPaths(blk, newVal, nil) {
		ds = append(ds, invalidObject(fmt.Sprintf("Provider %q returned a value for the write-only attribute \"%s%s\" after apply. Write-only attributes cannot be read back from the provider. %s", wp.spec.ConfigAddr(), addr, diag.FormatCtyPath(p), diag.BugSentence)))
	}
	if !newVal.IsWhollyKnown() {
		_ = cty.Walk(newVal, func(p cty.Path, v cty.Value) (bool, error) {
			if !v.IsKnown() {
				ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Provider returned invalid result object after apply",
					Detail: fmt.Sprintf("After the apply operation, the provider still indicated an unknown value for %s%s. All values must be known after apply, so this is always a bug in the provider and should be reported in the provider's own repository. Terraform will still save the other known object values in the state.", addr, diag.FormatCtyPath(p))})
				return false, nil
			}
			return true, nil
		})
		newVal = cty.UnknownAsNull(newVal)
	}
	if action != Delete && !ds.HasErrors() {
		if errs := objchange.AssertObjectCompatible(blk, planned, newVal, refinements); len(errs) > 0 {
			if resp.LegacyTypeSystem {
				var b strings.Builder
				fmt.Fprintf(&b, "[WARN] Provider %q produced an unexpected new value for %s, but we are tolerating it because it is using the legacy plugin SDK.\n    The following problems may be the cause of any confusing errors from downstream operations:", wp.spec.ConfigAddr(), addr)
				for _, err := range errs {
					fmt.Fprintf(&b, "\n      - %s", diag.FormatError(err))
				}
				w.h.log.Notef("%s", b.String())
			} else {
				for _, err := range errs {
					ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Provider produced inconsistent result after apply",
						Detail: fmt.Sprintf("When applying changes to %s, provider %q produced an unexpected new value: %s.\n\n%s", addr, wp.spec.ConfigAddr(), diag.FormatError(err), diag.BugSentence)})
				}
			}
		}
	}
	if !ds.HasErrors() {
		if action == Delete && !newVal.IsNull() {
			ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Provider returned invalid result object after apply",
				Detail: fmt.Sprintf("After applying a %s plan, the provider returned a non-null object for %s. Destroying should always produce a null value, so this is always a bug in the provider and should be reported in the provider's own repository. Terraform will still save this errant object in the state for debugging and recovery.", action, addr)})
		}
		if action != Delete && newVal.IsNull() {
			ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Provider returned invalid result object after apply",
				Detail: fmt.Sprintf("After applying a %s plan, the plugin returned a null object for %s. Only destroying should always produce a null value, so this is always a bug in the provider and should be reported in the provider's own repository.", action, addr)})
		}
	}
	if ds.HasErrors() && newVal.IsNull() {
		return &applyResult{keepPrior: true}, ds
	}
	return &applyResult{newVal: newVal, private: resp.Private}, ds
}

func (h *Host) applyCall(wp *walkProvider, req provider.ApplyRequest) provider.ApplyResponse {
	return wp.client.ApplyResourceChange(req)
}

// readData validates and reads a data source.
func (w *walk) readData(wp *walkProvider, addr, typeName string, cfg cty.Value) (cty.Value, diag.Diagnostics) {
	ds := wp.client.ValidateDataResourceConfig(addr, typeName, cfg).WithAddr(addr)
	if ds.HasErrors() {
		return cty.NilVal, ds
	}
	resp := wp.client.ReadDataSource(addr, typeName, cfg)
	ds = append(ds, resp.Diags.WithAddr(addr)...)
	if resp.Deferred {
		ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Provider deferred changes when Terraform did not allow deferrals",
			Detail: fmt.Sprintf(deferralDetail, addr)})
	}
	if ds.HasErrors() {
		return cty.NilVal, ds
	}
	newVal := resp.State
	if errs := newVal.Type().TestConformance(wp.schemas.DataSources[typeName].Block.ImpliedType()); len(errs) > 0 {
		for _, err := range errs {
			ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Provider produced invalid object",
				Detail: fmt.Sprintf("Provider %q produced an invalid value for %s.\n\n%s", wp.spec.ConfigAddr(), diag.FormatErrorPrefixed(err, addr), diag.BugSentence)})
		}
		return cty.NilVal, ds
	}
	if newVal.IsNull() {
		ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Provider produced null object",
			Detail: fmt.Sprintf("Provider %q produced a null value for %s.\n\n%s", wp.spec.ConfigAddr(), addr, diag.BugSentence)})
		return cty.NilVal, ds
	}
	if !newVal.IsWhollyKnown() {
		ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Provider produced invalid object",
			Detail: fmt.Sprintf("Provider %q produced a value for %s that is not wholly known.\n\n%s", wp.spec.ConfigAddr(), addr, diag.BugSentence)})
		return cty.UnknownAsNull(newVal), ds
	}
	return newVal, ds
}
