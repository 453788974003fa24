package main

import (
	"encoding/json"
	"fmt"
	"os"
	"path/filepath"
	"strings"
	"sync"
	"time"

	"github.com/hashicorp/go-hclog"
	"github.com/zclconf/go-cty/cty"
	ctyjson "github.com/zclconf/go-cty/cty/json"
)

// attr describes one schema attribute in protocol-neutral form.
type attr struct {
	name                         string
	ty                           cty.Type
	required, optional, computed bool
	sensitive                    bool
	deprecation                  string
}

const (
	resourceType = "goprovider_thing"
	// legacyType is served with the "legacy-half" fault: the same resource
	// as a protocol-5 multiplexer's legacy-SDK half would serve it.
	legacyType = "goprovider_legacything"
	// legacyImportPrivate is what the legacy SDK hands from an import to the
	// read that follows it.
	legacyImportPrivate = `{".import_before_read":true,"schema_version":"0"}`
	schemaVersion       = 1
	severityError       = 1
	severityWarn        = 2
	defaultSize         = 1
	driftSuffix         = "-drift"
	changedSuffix       = "-changed"
	nonexistentArg      = "nonexistent"
)

var providerAttrs = []attr{{name: "endpoint", ty: cty.String, optional: true}}

var resourceAttrs = []attr{
	{name: "id", ty: cty.String, computed: true},
	{name: "name", ty: cty.String, required: true},
	{name: "value", ty: cty.String, optional: true},
	{name: "tags", ty: cty.Set(cty.String), optional: true},
	{name: "size", ty: cty.Number, optional: true, computed: true},
	{name: "revision", ty: cty.Number, computed: true},
	{name: "legacy", ty: cty.String, optional: true, deprecation: "Use value instead."},
}

var dataAttrs = []attr{
	{name: "name", ty: cty.String, required: true},
	{name: "id", ty: cty.String, computed: true},
	{name: "value", ty: cty.String, computed: true},
}

func objectType(attrs []attr) cty.Type {
	m := map[string]cty.Type{}
	for _, a := range attrs {
		m[a.name] = a.ty
	}
	return cty.Object(m)
}

var (
	resourceTy = objectType(resourceAttrs)
	dataTy     = objectType(dataAttrs)
	providerTy = objectType(providerAttrs)
)

type diagnostic struct {
	severity        int
	summary, detail string
	attr            string
}

// core is the provider's behaviour behind both protocol adapters.
type core struct {
	log     hclog.Logger
	store   string
	breaks  map[string]bool
	mu      sync.Mutex
	stopped chan struct{}
	stop    sync.Once
	// The FreeIPA types as brackenfold serves them over protocol 6, and
	// as quillmoss serves them over 5.
	ipa6, ipa5 *ipaProvider
}

func newCore(log hclog.Logger) *core {
	c := &core{log: log, store: os.Getenv("GOPROVIDER_STORE"), breaks: map[string]bool{}, stopped: make(chan struct{}),
		ipa6: newIPAProvider(brackenfoldFlavour), ipa5: newIPAProvider(quillmossFlavour)}
	if c.store == "" {
		c.store = filepath.Join(os.TempDir(), "goprovider-store")
	}
	for _, b := range strings.Split(os.Getenv("GOPROVIDER_BREAK"), ",") {
		if b != "" {
			c.breaks[b] = true
		}
	}
	return c
}

func (c *core) resourceSchema() []attr {
	if c.breaks["schema-invalid"] {
		out := append([]attr(nil), resourceAttrs...)
		out[2].required = true // optional and required at once
		return out
	}
	return resourceAttrs
}

func (c *core) validateResource(cfg cty.Value) []diagnostic {
	var ds []diagnostic
	if cfg.IsNull() || !cfg.IsKnown() {
		return nil
	}
	if name := cfg.GetAttr("name"); name.IsKnown() && !name.IsNull() && name.AsString() == "" {
		ds = append(ds, diagnostic{severity: severityError, summary: "Invalid name", detail: "name must not be empty", attr: "name"})
	}
	if l := cfg.GetAttr("legacy"); l.IsKnown() && !l.IsNull() {
		ds = append(ds, diagnostic{severity: severityWarn, summary: "Attribute Deprecated", detail: "Use value instead.", attr: "legacy"})
	}
	return ds
}

func (c *core) upgrade(version int64, raw []byte) (cty.Value, []diagnostic) {
	if version == 0 {
		// Version 0 called the value "val".
		var m map[string]interface{}
		if err := json.Unmarshal(raw, &m); err != nil {
			return cty.NilVal, []diagnostic{{severity: severityError, summary: "Upgrade failed", detail: err.Error()}}
		}
		if v, ok := m["val"]; ok {
			m["value"] = v
			delete(m, "val")
		}
		for _, a := range resourceAttrs {
			if _, ok := m[a.name]; !ok {
				m[a.name] = nil
			}
		}
		raw, _ = json.Marshal(m)
	}
	v, err := ctyjson.Unmarshal(raw, resourceTy)
	if err != nil {
		return cty.NilVal, []diagnostic{{severity: severityError, summary: "Upgrade failed", detail: err.Error()}}
	}
	if c.breaks["upgrade-unknown"] {
		v = with(v, "value", cty.UnknownVal(cty.String))
	}
	return v, nil
}

func with(obj cty.Value, name string, v cty.Value) cty.Value {
	m := obj.AsValueMap()
	m[name] = v
	return cty.ObjectVal(m)
}

func (c *core) path(id string) string { return filepath.Join(c.store, id+".json") }

func (c *core) load(id string) (cty.Value, error) {
	b, err := os.ReadFile(c.path(id))
	if os.IsNotExist(err) {
		return cty.NullVal(resourceTy), nil
	}
	if err != nil {
		return cty.NilVal, err
	}
	return ctyjson.Unmarshal(b, resourceTy)
}

func (c *core) save(v cty.Value) error {
	if err := os.MkdirAll(c.store, 0o755); err != nil {
		return err
	}
	b, err := ctyjson.Marshal(v, resourceTy)
	if err != nil {
		return err
	}
	return os.WriteFile(c.path(v.GetAttr("id").AsString()), b, 0o644)
}

func (c *core) read(st cty.Value) (cty.Value, []diagnostic) {
	if st.IsNull() {
		return st, nil
	}
	v, err := c.load(st.GetAttr("id").AsString())
	if err != nil {
		return cty.NilVal, []diagnostic{{severity: severityError, summary: "Read failed", detail: err.Error()}}
	}
	if v.IsNull() {
		return v, nil
	}
	if c.breaks["drift"] {
		cur := v.GetAttr("value")
		s := driftSuffix
		if !cur.IsNull() {
			s = cur.AsString() + driftSuffix
		}
		v = with(v, "value", cty.StringVal(s))
	}
	if c.breaks["refresh-unknown"] {
		v = with(v, "value", cty.UnknownVal(cty.String))
	}
	return v, nil
}

func (c *core) plan(prior, proposed cty.Value) (cty.Value, [][]string, []diagnostic) {
	if proposed.IsNull() {
		return proposed, nil, nil
	}
	m := proposed.AsValueMap()
	if m["size"].IsNull() {
		m["size"] = cty.NumberIntVal(defaultSize)
	}
	var reqRep [][]string
	if prior.IsNull() {
		m["id"] = cty.UnknownVal(cty.String)
		m["revision"] = cty.UnknownVal(cty.Number)
	} else {
		changed := false
		for _, n := range []string{"name", "value", "tags", "size", "legacy"} {
			if eq := m[n].Equals(prior.GetAttr(n)); !eq.IsKnown() || eq.False() {
				changed = true
			}
		}
		if changed {
			m["revision"] = cty.UnknownVal(cty.Number)
		}
		if eq := m["name"].Equals(prior.GetAttr("name")); !eq.IsKnown() || eq.False() {
			reqRep = append(reqRep, []string{"name"})
		}
	}
	if c.breaks["plan-invalid"] && !m["value"].IsNull() {
		m["value"] = cty.StringVal("planned-by-provider")
	}
	if c.breaks["replan-inconsistent"] {
		m["revision"] = cty.NumberIntVal(time.Now().UnixNano())
	}
	// A known null while the configured value is unknown, unknown once it
	// is known: the re-plan at apply breaks what the plan promised.
	if c.breaks["null-until-known"] && !m["value"].IsKnown() {
		m["revision"] = cty.NullVal(cty.Number)
	}
	if c.breaks["bad-requires-replace"] && !prior.IsNull() {
		reqRep = append(reqRep, []string{nonexistentArg})
	}
	return cty.ObjectVal(m), reqRep, nil
}

// stopProvider cancels what is waiting, as StopProvider asks.
func (c *core) stopProvider() {
	c.stop.Do(func() { close(c.stopped) })
}

func (c *core) apply(prior, planned cty.Value) (cty.Value, []diagnostic) {
	if c.breaks["panic-apply"] {
		panic("deliberate fault in ApplyResourceChange")
	}
	if c.breaks["slow-apply"] {
		c.log.Info("apply waiting for StopProvider")
		select {
		case <-c.stopped:
			return prior, []diagnostic{{severity: severityError, summary: "Apply stopped", detail: "StopProvider was called"}}
		case <-time.After(30 * time.Second):
		}
	}
	c.mu.Lock()
	defer c.mu.Unlock()
	fail := func(err error) (cty.Value, []diagnostic) {
		return prior, []diagnostic{{severity: severityError, summary: "Apply failed", detail: err.Error()}}
	}
	if planned.IsNull() {
		if err := os.Remove(c.path(prior.GetAttr("id").AsString())); err != nil && !os.IsNotExist(err) {
			return fail(err)
		}
		c.log.Info("deleted", "id", prior.GetAttr("id").AsString())
		if c.breaks["destroy-nonnull"] {
			return prior, nil
		}
		return planned, nil
	}
	m := planned.AsValueMap()
	m["id"] = m["name"]
	rev := int64(1)
	if !prior.IsNull() {
		bf := prior.GetAttr("revision").AsBigFloat()
		r, _ := bf.Int64()
		rev = r + 1
	}
	if !m["revision"].IsKnown() {
		m["revision"] = cty.NumberIntVal(rev)
	}
	v := cty.ObjectVal(m)
	if err := c.save(v); err != nil {
		return fail(err)
	}
	c.log.Info("saved", "id", m["id"].AsString())
	if c.breaks["apply-inconsistent"] {
		s := changedSuffix
		if cur := m["value"]; !cur.IsNull() {
			s = cur.AsString() + changedSuffix
		}
		v = with(v, "value", cty.StringVal(s))
	}
	if c.breaks["apply-unknown"] {
		v = with(v, "id", cty.UnknownVal(cty.String))
	}
	return v, nil
}

func (c *core) importState(id string) []cty.Value {
	if c.breaks["import-none"] {
		return nil
	}
	m := map[string]cty.Value{}
	for _, a := range resourceAttrs {
		m[a.name] = cty.NullVal(a.ty)
	}
	m["id"] = cty.StringVal(id)
	return []cty.Value{cty.ObjectVal(m)}
}

func (c *core) readData(cfg cty.Value) (cty.Value, []diagnostic) {
	if c.breaks["data-null"] {
		return cty.NullVal(dataTy), nil
	}
	name := cfg.GetAttr("name").AsString()
	v, err := c.load(name)
	if err != nil || v.IsNull() {
		return cty.NilVal, []diagnostic{{severity: severityError, summary: "Object not found", detail: fmt.Sprintf("no object named %q", name), attr: "name"}}
	}
	return cty.ObjectVal(map[string]cty.Value{"name": cfg.GetAttr("name"), "id": v.GetAttr("id"), "value": v.GetAttr("value")}), nil
}

// legacyTyped says whether a type answers as the legacy SDK does.
func (c *core) legacyTyped(typeName string) bool {
	return c.breaks["legacy-half"] && typeName == legacyType
}

// logBadLine writes a line the host's log reader would choke on.
func (c *core) logBadLine() {
	if c.breaks["log-bad"] {
		fmt.Fprintln(stderr, `{"@level":"info","@message":42,"@timestamp":"2026-01-02T03:04:05.000000Z"}`)
	}
}

var stderr = os.Stderr
