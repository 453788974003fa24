package engine

import (
	"fmt"
	"os"

	"github.com/zclconf/go-cty/cty"

	"tfhost/config"
	"tfhost/diag"
	"tfhost/state"
)

// Each command returns the process exit status.

func (h *Host) Validate() int {
	if !h.loadConfig() {
		return h.Finish(1)
	}
	if h.validateWalk() {
		h.printf("Success! The configuration is valid.\n")
	}
	return h.Finish(0)
}

func (h *Host) Plan() int {
	st, ok := h.prepare()
	if !ok {
		return h.Finish(1)
	}
	plan, ok := h.planWalk(st, normalPlan, "plan")
	if !ok {
		return h.Finish(1)
	}
	if h.renderPlan(plan, false) && h.opts.DetailedExitCode {
		return h.Finish(2)
	}
	return h.Finish(0)
}

// prepare loads configuration and state and runs the validate walk, as
// plan and apply do first.
func (h *Host) prepare() (*state.State, bool) {
	if !h.loadConfig() {
		return nil, false
	}
	st, ok := h.loadState()
	if !ok || !h.validateWalk() {
		return nil, false
	}
	return st, true
}

func (h *Host) Apply() int {
	st, ok := h.prepare()
	if !ok {
		return h.Finish(1)
	}
	plan, ok := h.planWalk(st, normalPlan, "plan")
	if !ok {
		return h.Finish(1)
	}
	h.renderPlan(plan, false)
	newState, ok := h.applyWalk(plan, "apply", false)
	newState.Serial, newState.Lineage = st.Serial, st.Lineage
	h.saveState(newState)
	if !ok || h.hasErrors() {
		return h.Finish(1)
	}
	// A second plan must find nothing to do.
	h.printf("\nPlanning again: applying must leave nothing to change.\n")
	// As the operator's next plan: a replacement asked for with -replace
	// was this apply's only.
	h.opts.Replace = nil
	check, ok := h.planWalk(newState, normalPlan, "check")
	if ok {
		if cs := check.Changes(); len(cs) > 0 {
			h.addDiags(diag.Diagnostics{diag.Errorf("plan not empty after apply",
				"After applying, a new plan still proposes changes:\n%s", planSummary(cs))})
		}
	}
	return h.Finish(0)
}

func (h *Host) Refresh() int {
	st, ok := h.prepare()
	if !ok {
		return h.Finish(1)
	}
	plan, ok := h.planWalk(st, refreshOnlyPlan, "refresh")
	if !ok {
		return h.Finish(1)
	}
	plan.Refreshed.Serial, plan.Refreshed.Lineage = st.Serial, st.Lineage
	h.saveState(plan.Refreshed)
	return h.Finish(0)
}

func (h *Host) Destroy() int {
	st, ok := h.prepare()
	if !ok {
		return h.Finish(1)
	}
	refreshed := st
	if !h.opts.NoRefresh {
		normal, ok := h.planWalk(st, normalPlan, "plan")
		if !ok {
			return h.Finish(1)
		}
		refreshed = normal.Refreshed
	}
	plan, ok := h.planWalk(refreshed, destroyPlan, "destroy-plan")
	if !ok {
		return h.Finish(1)
	}
	h.renderPlan(plan, true)
	newState, ok := h.applyWalk(plan, "apply", true)
	if ok {
		// Data sources go with the rest.
		var kept []*state.Object
		for _, o := range newState.Objects {
			if o.Mode != state.ModeData {
				kept = append(kept, o)
			}
		}
		newState.Objects = kept
	}
	newState.Serial, newState.Lineage = st.Serial, st.Lineage
	h.saveState(newState)
	return h.Finish(0)
}

func (h *Host) Show() int {
	b, err := os.ReadFile(h.opts.StatePath)
	if os.IsNotExist(err) {
		h.printf("No state.\n")
		return h.Finish(0)
	}
	if err != nil {
		h.addDiags(diag.Diagnostics{diag.Errorf("Failed to read state", "%s", err)})
		return h.Finish(1)
	}
	h.printf("%s", b)
	return h.Finish(0)
}

// Import brings an existing remote object under management.
func (h *Host) Import(addr, id string) int {
	if !h.loadConfig() {
		return h.Finish(1)
	}
	r := h.cfg.Resource(addr)
	if r == nil || r.Mode != config.Managed {
		h.addDiags(diag.Diagnostics{diag.Errorf(fmt.Sprintf("resource address %q does not exist in the configuration.", addr),
			"Before importing this resource, please create its configuration in the root module.")})
		return h.Finish(1)
	}
	st, ok := h.loadState()
	if !ok {
		return h.Finish(1)
	}
	for _, o := range st.Objects {
		if o.Addr() == addr && o.Deposed == "" {
			h.addDiags(diag.Diagnostics{{Severity: diag.Error, Addr: addr, Summary: "Resource already managed by Terraform",
				Detail: fmt.Sprintf("Terraform is already managing a remote object for %s. To import to this address you must first remove the existing object from the state.", addr)}})
			return h.Finish(1)
		}
	}
	sources, ok := h.neededProviders(st, true)
	if !ok || !h.loadSchemas(sources) {
		return h.Finish(1)
	}
	w, ok := h.startWalk("import", sources)
	if !ok {
		return h.Finish(1)
	}
	defer w.close()
	if !w.configure(true) {
		return h.Finish(1)
	}
	// Everything else in state is only upgraded in this walk.
	for _, o := range st.Objects {
		if o.Mode != state.ModeManaged {
			continue
		}
		wp := w.providers[h.providerBySource(o.Provider).Source]
		_, ds := w.upgrade(wp, o)
		h.addDiags(ds)
	}
	if h.hasErrors() {
		return h.Finish(1)
	}
	spec, _ := h.providerFor(r.ProviderLocal)
	wp := w.providers[spec.Source]
	if _, ok := wp.schemas.Resources[r.Type]; !ok {
		h.addDiags(diag.Diagnostics{{Severity: diag.Error, Addr: addr, Summary: "Invalid resource type",
			Detail: fmt.Sprintf("The provider %s does not support resource type %q.", spec.ForDisplay(), r.Type)}})
		return h.Finish(1)
	}
	h.printf("%s: Importing from ID %q...\n", addr, id)
	objs, ok := h.importObjects(w, wp, r, id)
	if !ok {
		return h.Finish(1)
	}
	for _, o := range objs {
		st.Objects = append(st.Objects, o)
	}
	h.saveState(st)
	h.printf("\nImport successful!\n\nThe resources that were imported are shown above. These resources are now in\nyour Terraform state and will henceforth be managed by Terraform.\n")
	return h.Finish(0)
}

func (h *Host) importObjects(w *walk, wp *walkProvider, r *config.Resource, id string) ([]*state.Object, bool) {
	addr := r.Addr()
	resp := wp.client.ImportResourceState(addr, r.Type, id)
	ds := resp.Diags.WithAddr(addr)
	if resp.Deferred {
		ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Cannot import deferred remote object",
			Detail: fmt.Sprintf("The provider deferred the import of %s, which the import command cannot handle.", addr)})
	}
	if ds.HasErrors() {
		h.addDiags(ds)
		return nil, false
	}
	if len(resp.Imported) == 0 {
		ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Import returned no resources",
			Detail: fmt.Sprintf("While attempting to import with ID %s, the provider returned no instance states.", id)})
	}
	for _, ir := range resp.Imported {
		if ir.TypeName == "" {
			ds = append(ds, diag.FromError(fmt.Errorf("import of %s didn't set type", addr)))
			continue
		}
		if ir.State == cty.NilVal || ir.State.IsNull() {
			ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Import returned null resource",
				Detail: fmt.Sprintf("While attempting to import with ID %s, the provider returned an instance with no state.", id)})
			continue
		}
		rs, ok := wp.schemas.Resources[ir.TypeName]
		if ok {
			if errs := ir.State.Type().TestConformance(rs.Block.ImpliedType()); len(errs) > 0 {
				for _, err := range errs {
					ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Provider produced invalid object",
						Detail: fmt.Sprintf("Provider %q produced an invalid value for %s during import.\n\n%s", wp.spec.String(), diag.FormatErrorPrefixed(err, addr), diag.BugSentence)})
				}
				continue
			}
		}
		if ok && len(writeOnlyPaths(rs.Block, ir.State, nil)) > 0 {
			ds = append(ds, diag.Diagnostic{Severity: diag.Error, Addr: addr, Summary: "Import returned a non-null value for a write-only attribute",
				Detail: fmt.Sprintf("While attempting to import with ID %s, the provider returned a value for a write-only attribute. Write-only attributes cannot be read back from the provider. %s", id, diag.BugSentence)})
		}
	}
	h.addDiags(ds)
	if ds.HasErrors() {
		return nil, false
	}
	h.printf("%s: Import prepared!\n", addr)
	var out []*state.Object
	for i, ir := range resp.Imported {
		name := r.Name
		if i > 0 {
			name = fmt.Sprintf("%s-%d", r.Name, i)
		}
		h.printf("  Prepared %s for import\n", ir.TypeName)
		objAddr := ir.TypeName + "." + name
		h.printf("%s: Refreshing state...%s\n", objAddr, idSuffix(ir.State))
		v, priv, ds := w.refresh(wp, objAddr, ir.TypeName, ir.State, ir.Private)
		h.addDiags(ds)
		if ds.HasErrors() {
			return nil, false
		}
		if v.IsNull() {
			h.addDiags(diag.Diagnostics{{Severity: diag.Error, Addr: objAddr, Summary: "Cannot import non-existent remote object",
				Detail: fmt.Sprintf("While attempting to import an existing object to %q, the provider detected that no object exists with the given id. Only pre-existing objects can be imported; check that the id is correct and that it is associated with the provider's configured region or endpoint, or use \"terraform apply\" to create a new remote object for this resource.", objAddr)}})
			return nil, false
		}
		o := &state.Object{Mode: state.ModeManaged, Type: ir.TypeName, Name: name, Provider: wp.spec.ConfigAddr(),
			SchemaVersion: wp.schemas.Resources[ir.TypeName].Version, Private: priv}
		if err := o.SetValue(v); err != nil {
			h.addDiags(diag.Diagnostics{{Severity: diag.Error, Addr: objAddr, Summary: "Failed to encode imported state", Detail: err.Error()}})
			return nil, false
		}
		out = append(out, o)
	}
	return out, true
}
