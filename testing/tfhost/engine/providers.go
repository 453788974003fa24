package engine

import (
	"fmt"
	"os"
	"sort"
	"strings"
	"sync"

	"github.com/zclconf/go-cty/cty"

	"tfhost/diag"
	"tfhost/launch"
	"tfhost/provider"
	"tfhost/schema"
)

// walkProvider is one provider process serving one walk.
type walkProvider struct {
	spec    *ProviderSpec
	plugin  *launch.Plugin
	client  provider.Client
	schemas *provider.Schemas
}

// walk is one graph walk: its own provider processes, as the host starts
// one process per provider per walk.
type walk struct {
	h         *Host
	name      string
	providers map[string]*walkProvider // by source
}

func (h *Host) offeredProtocols() []int {
	if h.opts.Protocol != 0 {
		return []int{h.opts.Protocol}
	}
	return []int{5, 6}
}

// startPlugin launches (or reattaches to) a provider and wraps it in a
// client for the negotiated protocol.
func (h *Host) startPlugin(spec *ProviderSpec, walkName string) (*launch.Plugin, provider.Client, diag.Diagnostics) {
	reattach, err := launch.ReattachProviders()
	if err != nil {
		return nil, nil, diag.Diagnostics{diag.Errorf("Invalid TF_REATTACH_PROVIDERS", "%s", err)}
	}
	var p *launch.Plugin
	if rc, ok := reattach[spec.Source]; ok {
		p, err = launch.Reattach(rc, h.log)
	} else {
		p, err = launch.Start(launch.Config{
			Path:       spec.Binary,
			Protocols:  h.offeredProtocols(),
			DisableTLS: os.Getenv("TF_DISABLE_PLUGIN_TLS") != "",
			Log:        h.log,
			ClientCert: &h.clientCert,
		})
	}
	if err != nil {
		return nil, nil, diag.Diagnostics{diag.Errorf("Failed to instantiate provider",
			"Failed to instantiate provider %q to obtain schema: %s", spec.Source, err)}
	}
	trace := func(e provider.Event) { h.rpclog.record(walkName, spec.Source, e) }
	var c provider.Client
	if p.Protocol == 5 {
		c = provider.NewV5(p.Conn, trace)
	} else {
		c = provider.NewV6(p.Conn, trace)
	}
	return p, c, nil
}

// stopPlugin ends a process and records a crash the host would report.
func (h *Host) stopPlugin(p *launch.Plugin) {
	crashed := p.Exited()
	if !crashed {
		p.Kill()
	}
	if lines := p.Crash(); len(lines) > 0 {
		h.outMu.Lock()
		h.crash = append(h.crash, fmt.Sprintf("Stack trace from the %s plugin:\n\n%s\n\nError: The %s plugin crashed!\n\nThis is always indicative of a bug within the plugin. It would be immensely\nhelpful if you could report the crash with the plugin's maintainers so that it\ncan be fixed. The output above should help diagnose the issue.\n",
			p.Name, strings.Join(lines, "\n"), p.Name))
		h.outMu.Unlock()
	}
	if p.ShutdownHung() {
		h.addDiags(diag.Diagnostics{diag.Errorf("Provider did not answer Shutdown",
			"The %s plugin neither answered GRPCController.Shutdown nor exited; Terraform would wait for it forever.", p.Name)})
	}
	if defects := p.LogDefects(); len(defects) > 0 {
		h.addDiags(diag.Diagnostics{diag.Errorf("Provider log would crash the host",
			"The %s plugin wrote log lines the host's log reader cannot take: %s.", p.Name, strings.Join(defects, "; "))})
	}
}

// loadSchemas runs the short-lived schema process for each provider the
// configuration or state needs, and checks each schema.
func (h *Host) loadSchemas(sources []string) bool {
	ok := true
	for _, src := range sources {
		if _, done := h.schemas[src]; done {
			continue
		}
		spec := h.specBySource(src)
		p, c, ds := h.startPlugin(spec, "schema")
		if ds.HasErrors() {
			h.addDiags(schemaFailure(spec, ds))
			ok = false
			continue
		}
		s, ds := c.GetProviderSchema()
		var reasons []string
		if ds.HasErrors() {
			reasons = append(reasons, fmt.Sprintf("failed to retrieve schema from provider %q: %s", spec.Source, errorText(ds)))
		} else {
			idSchemas, _, ids := c.GetResourceIdentitySchemas()
			if ids.HasErrors() {
				reasons = append(reasons, fmt.Sprintf("failed to retrieve identity schemas from provider %q: %s", spec.Source, errorText(ids)))
			}
			reasons = append(reasons, validateIdentitySchemas(spec, idSchemas)...)
			reasons = append(reasons, validateSchemas(spec, s)...)
		}
		h.stopPlugin(p)
		for _, d := range ds {
			if d.Severity == diag.Warning {
				h.addDiags(diag.Diagnostics{d})
			}
		}
		if len(reasons) > 0 {
			for _, r := range reasons {
				h.addDiags(diag.Diagnostics{diag.Errorf("Failed to obtain provider schema",
					"Could not load the schema for provider %s: %s.", spec.Source, r)})
			}
			ok = false
			continue
		}
		h.schemas[src] = s
	}
	return ok
}

func schemaFailure(spec *ProviderSpec, ds diag.Diagnostics) diag.Diagnostics {
	var out diag.Diagnostics
	for _, d := range ds {
		out = append(out, diag.Errorf("Failed to obtain provider schema",
			"Could not load the schema for provider %s: %s: %s.", spec.Source, d.Summary, d.Detail))
	}
	return out
}

func errorText(ds diag.Diagnostics) string {
	var parts []string
	for _, d := range ds.Errors() {
		if d.Detail != "" {
			parts = append(parts, d.Summary+": "+d.Detail)
		} else {
			parts = append(parts, d.Summary)
		}
	}
	return strings.Join(parts, "; ")
}

// validateSchemas applies the load-time checks; the provider and
// provider_meta schemas are not checked.
func validateSchemas(spec *ProviderSpec, s *provider.Schemas) []string {
	var out []string
	for _, e := range s.ConversionErrors {
		out = append(out, fmt.Sprintf("provider %s has an invalid schema, which is a bug in the provider: %s", spec.Source, e))
	}
	if s.Provider.Version < 0 {
		out = append(out, fmt.Sprintf("provider %s has invalid negative schema version for its configuration blocks, which is a bug in the provider", spec.Source))
	}
	check := func(kind string, m map[string]schema.Resource) {
		names := make([]string, 0, len(m))
		for n := range m {
			names = append(names, n)
		}
		sort.Strings(names)
		for _, n := range names {
			r := m[n]
			if r.Version < 0 {
				out = append(out, fmt.Sprintf("provider %s has invalid negative schema version for %s %q, which is a bug in the provider", spec.Source, kind, n))
			}
			for _, err := range r.Block.InternalValidate() {
				out = append(out, fmt.Sprintf("provider %s has invalid schema for %s %q, which is a bug in the provider: %q", spec.Source, kind, n, err))
			}
		}
	}
	check("managed resource type", s.Resources)
	check("data source", s.DataSources)
	return out
}

// validateIdentitySchemas applies the loader's rules for identities:
// no negative versions, no map, set or object attributes.
func validateIdentitySchemas(spec *ProviderSpec, m map[string]provider.IdentitySchema) []string {
	var out []string
	names := make([]string, 0, len(m))
	for n := range m {
		names = append(names, n)
	}
	sort.Strings(names)
	for _, n := range names {
		is := m[n]
		if is.Version < 0 {
			out = append(out, fmt.Sprintf("provider %s has invalid negative identity schema version for managed resource type %q, which is a bug in the provider", spec.Source, n))
		}
		attrs := make([]string, 0, len(is.Attributes))
		for a := range is.Attributes {
			attrs = append(attrs, a)
		}
		sort.Strings(attrs)
		for _, a := range attrs {
			if ty := is.Attributes[a]; ty.IsMapType() || ty.IsSetType() || ty.IsObjectType() {
				out = append(out, fmt.Sprintf("provider %s has invalid identity schema for managed resource type %q, which is a bug in the provider: attribute %q may not be a map, set or object", spec.Source, n, a))
			}
		}
	}
	return out
}

func (h *Host) specBySource(src string) *ProviderSpec {
	for _, p := range h.opts.Providers {
		if p.Source == src {
			return p
		}
	}
	return nil
}

// startWalk starts the processes a walk needs and brings each to the point
// where resource RPCs may follow: schema (unless optional) and identity
// schemas.
func (h *Host) startWalk(name string, sources []string) (*walk, bool) {
	w := &walk{h: h, name: name, providers: map[string]*walkProvider{}}
	ok := true
	for _, src := range sources {
		spec := h.specBySource(src)
		cached := h.schemas[src]
		p, c, ds := h.startPlugin(spec, name)
		if ds.HasErrors() {
			h.addDiags(ds)
			ok = false
			continue
		}
		wp := &walkProvider{spec: spec, plugin: p, client: c, schemas: cached}
		w.providers[src] = wp
		if cached.Capabilities.GetProviderSchemaOptional {
			c.SetSchemas(cached)
		} else {
			s, ds := c.GetProviderSchema()
			if ds.HasErrors() {
				h.addDiags(ds)
				ok = false
				continue
			}
			// The host keeps the first answer; later ones only decode.
			_ = s
			c.SetSchemas(cached)
		}
		if _, _, ds := c.GetResourceIdentitySchemas(); ds.HasErrors() {
			h.addDiags(ds)
			ok = false
		}
	}
	h.outMu.Lock()
	h.live[w] = true
	h.outMu.Unlock()
	if !ok {
		w.close()
	}
	return w, ok
}

func (w *walk) close() {
	w.h.outMu.Lock()
	delete(w.h.live, w)
	w.h.outMu.Unlock()
	var wg sync.WaitGroup
	for _, wp := range w.providers {
		wg.Add(1)
		go func(wp *walkProvider) {
			defer wg.Done()
			w.h.stopPlugin(wp.plugin)
		}(wp)
	}
	wg.Wait()
}

// providerConfigValue decodes a provider block (or an empty one).
func (w *walk) providerConfigValue(wp *walkProvider) (cty.Value, bool, diag.Diagnostics) {
	local := w.h.localNameFor(wp.spec)
	blk := wp.schemas.Provider.Block
	pc := w.h.cfg.Providers[local]
	if pc == nil {
		return blk.EmptyValue(), false, nil
	}
	v, ds := w.h.evalProviderBody(pc.Body, blk)
	return v, pc.HasConfig, ds
}

// localNameFor is the local name the configuration uses for a provider.
func (h *Host) localNameFor(spec *ProviderSpec) string {
	for local, src := range h.cfg.RequiredProviders {
		if NormalizeSource(src) == spec.Source {
			return local
		}
	}
	return spec.Type()
}

// configure runs the provider node of a plan, apply or import walk:
// ValidateProviderConfig, then ConfigureProvider.
func (w *walk) configure(requireKnown bool) bool {
	ok := true
	srcs := make([]string, 0, len(w.providers))
	for src := range w.providers {
		srcs = append(srcs, src)
	}
	sort.Strings(srcs)
	for _, src := range srcs {
		wp := w.providers[src]
		cfgVal, _, ds := w.providerConfigValue(wp)
		w.h.addDiags(ds)
		if ds.HasErrors() {
			ok = false
			continue
		}
		if requireKnown && !cfgVal.IsWhollyKnown() {
			w.h.addDiags(diag.Diagnostics{diag.Errorf("Invalid provider configuration",
				"The configuration for %s depends on values that cannot be determined until apply.", wp.spec.ConfigAddr())})
			ok = false
			continue
		}
		ds = wp.client.ValidateProviderConfig(cfgVal)
		w.h.addDiags(ds)
		if ds.HasErrors() {
			ok = false
			continue
		}
		ds = wp.client.ConfigureProvider(cfgVal)
		w.h.addDiags(ds)
		if ds.HasErrors() {
			ok = false
		}
	}
	return ok
}
