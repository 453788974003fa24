package main

import (
	"fmt"
	"os"
	"strconv"
	"sync"

	"github.com/zclconf/go-cty/cty"
)

// With GOPROVIDER_FREEIPA set the provider also serves freeipa_user and
// freeipa_group as one of our programs serves them over the negotiated
// protocol (brackenfold over 6, quillmoss over 5), answered with the same
// FreeIPA calls, so a benchmark compares the two on the same work.

var ipaStringList = cty.List(cty.String)

// ipaEntry is the part of a show reply the types read back.
type ipaEntry struct {
	GivenName   []string `json:"givenname"`
	Sn          []string `json:"sn"`
	Description []string `json:"description"`
	GIDNumber   []string `json:"gidnumber"`
}

// ipaKind is one FreeIPA object type served as a resource.
type ipaKind struct {
	typeName string
	attrs    []attr
	ty       cty.Type
	add      string
	show     string
	del      string
	key      string // the name's option in every command
	nameAttr string // the attribute holding that name
	hasID    bool   // the schema has a computed "id" that takes the name
	// session is the index of the flavour's session the type's calls use.
	session int
	// replaceOn are the attributes whose change replaces the object.
	replaceOn []string
	// readAfterAdd shows the object right after adding it.
	readAfterAdd bool
	// legacy answers as the legacy SDK does: its type-system flag, its
	// private data, and force-new attributes reported on create.
	legacy bool
	// addOptions are the add command's options besides the key.
	addOptions func(planned map[string]cty.Value) map[string]interface{}
	// refresh writes what the server holds into the state.
	refresh func(state map[string]cty.Value, e *ipaEntry)
	// defaults fills the planned values of unconfigured computed attributes.
	defaults func(planned, prior map[string]cty.Value)
}

func (k *ipaKind) init() *ipaKind {
	k.ty = objectType(k.attrs)
	for _, a := range k.attrs {
		if a.name == "id" {
			k.hasID = true
		}
	}
	if k.refresh == nil {
		k.refresh = func(map[string]cty.Value, *ipaEntry) {}
	}
	if k.defaults == nil {
		k.defaults = func(map[string]cty.Value, map[string]cty.Value) {}
	}
	return k
}

// ipaSessionSpec says when a session logs in and whether it takes its proxy
// from the environment.
type ipaSessionSpec struct {
	atConfigure bool
	envProxy    bool
}

// ipaFlavour is how one of our programs serves the types: its provider
// block, its API level and Referer, and the FreeIPA sessions it keeps.
type ipaFlavour struct {
	kinds         map[string]*ipaKind
	providerAttrs []attr
	version       string
	jsonReferer   string // path under the host
	sessions      []ipaSessionSpec
	// schemaOptional is the capability that lets the host skip
	// GetProviderSchema in every walk process: it changes the host's work.
	schemaOptional bool
}

func setFirst(st map[string]cty.Value, name string, vals []string) {
	if st[name].IsNull() {
		return
	}
	if len(vals) == 0 {
		st[name] = cty.NullVal(cty.String)
		return
	}
	st[name] = cty.StringVal(vals[0])
}

// setNumber writes a number the server holds, or null if it holds none.
func setNumber(st map[string]cty.Value, name string, vals []string) {
	st[name] = cty.NullVal(cty.Number)
	if len(vals) == 0 {
		return
	}
	if n, err := strconv.ParseInt(vals[0], 10, 64); err == nil {
		st[name] = cty.NumberIntVal(n)
	}
}

// ipaSession is one logged-in client, made on first use.
type ipaSession struct {
	spec   ipaSessionSpec
	mu     sync.Mutex
	client *ipaClient
}

// get logs in once; a failed login is tried again by the next caller.
func (s *ipaSession) get(f *ipaFlavour) (*ipaClient, error) {
	s.mu.Lock()
	defer s.mu.Unlock()
	if s.client != nil {
		return s.client, nil
	}
	c, err := newIPAClient(f.version, f.jsonReferer, s.spec.envProxy)
	if err == nil {
		err = c.login()
	}
	if err != nil {
		return nil, err
	}
	s.client = c
	return c, nil
}

// ipaProvider is the FreeIPA side of the provider over one protocol.
type ipaProvider struct {
	enabled    bool
	flavour    *ipaFlavour
	providerTy cty.Type
	sessions   []*ipaSession
}

func newIPAProvider(f *ipaFlavour) *ipaProvider {
	p := &ipaProvider{enabled: os.Getenv("GOPROVIDER_FREEIPA") != "", flavour: f, providerTy: providerTy}
	if p.enabled {
		p.providerTy = objectType(f.providerAttrs)
	}
	for _, spec := range f.sessions {
		p.sessions = append(p.sessions, &ipaSession{spec: spec})
	}
	return p
}

func (p *ipaProvider) kind(typeName string) *ipaKind {
	if !p.enabled {
		return nil
	}
	return p.flavour.kinds[typeName]
}

// providerType is the provider block's type: the flavour's when serving it.
func (p *ipaProvider) providerType() cty.Type { return p.providerTy }

func (p *ipaProvider) providerSchema() []attr {
	if !p.enabled {
		return providerAttrs
	}
	return p.flavour.providerAttrs
}

func (p *ipaProvider) schemaOptional() bool { return p.enabled && p.flavour.schemaOptional }

// configure logs in the sessions the flavour logs in at configure.
func (p *ipaProvider) configure() []diagnostic {
	if !p.enabled {
		return nil
	}
	for _, s := range p.sessions {
		if !s.spec.atConfigure {
			continue
		}
		if _, err := s.get(p.flavour); err != nil {
			return []diagnostic{{severity: severityError, summary: "Unable to Create FreeIPA API Client", detail: err.Error()}}
		}
	}
	return nil
}

func (p *ipaProvider) client(k *ipaKind) (*ipaClient, []diagnostic) {
	c, err := p.sessions[k.session].get(p.flavour)
	if err != nil {
		return nil, ipaFail("Error creating freeipa identity client", err)
	}
	return c, nil
}

func ipaFail(summary string, err error) []diagnostic {
	return []diagnostic{{severity: severityError, summary: summary, detail: err.Error()}}
}

func (p *ipaProvider) plan(k *ipaKind, prior, proposed cty.Value) (cty.Value, [][]string) {
	if proposed.IsNull() {
		return proposed, nil
	}
	m := proposed.AsValueMap()
	var pm map[string]cty.Value
	var reqRep [][]string
	if prior.IsNull() {
		if k.hasID {
			m["id"] = cty.UnknownVal(cty.String)
		}
		if k.legacy {
			for _, n := range k.replaceOn {
				reqRep = append(reqRep, []string{n})
			}
			reqRep = append(reqRep, []string{"id"})
		}
	} else {
		pm = prior.AsValueMap()
		if k.hasID {
			m["id"] = pm["id"]
		}
		for _, n := range k.replaceOn {
			if eq := m[n].Equals(pm[n]); !eq.IsKnown() || eq.False() {
				reqRep = append(reqRep, []string{n})
			}
		}
	}
	k.defaults(m, pm)
	return cty.ObjectVal(m), reqRep
}

// name is the object's FreeIPA name: the name attribute, else the id.
func (k *ipaKind) name(m map[string]cty.Value) string {
	if v := m[k.nameAttr]; !v.IsNull() {
		return v.AsString()
	}
	return m["id"].AsString()
}

func (p *ipaProvider) apply(k *ipaKind, prior, planned cty.Value) (cty.Value, []diagnostic) {
	c, ds := p.client(k)
	if ds != nil {
		return prior, ds
	}
	if planned.IsNull() {
		err := c.call(k.del, map[string]interface{}{k.key: []string{k.name(prior.AsValueMap())}}, nil)
		if err != nil && !isNotFound(err) {
			return prior, ipaFail("Deletion failed", err)
		}
		return planned, nil
	}
	m := planned.AsValueMap()
	if !prior.IsNull() {
		return prior, ipaFail("Update not supported", os.ErrInvalid)
	}
	// As the providers measured against it: the show first, so that an
	// add whose reply is lost never stands for an object that was there.
	err := c.call(k.show, map[string]interface{}{k.key: m[k.nameAttr].AsString(), "no_members": true}, &struct{}{})
	if err == nil {
		return prior, ipaFail("Error creating "+k.typeName, fmt.Errorf("%s already exists", m[k.nameAttr].AsString()))
	}
	if !isNotFound(err) {
		return prior, ipaFail("Error creating "+k.typeName, err)
	}
	opts := k.addOptions(m)
	opts[k.key] = m[k.nameAttr].AsString()
	if err := c.call(k.add, opts, nil); err != nil {
		return prior, ipaFail("Error creating "+k.typeName, err)
	}
	if k.hasID {
		m["id"] = m[k.nameAttr]
	}
	if k.readAfterAdd {
		err := c.call(k.show, map[string]interface{}{k.key: m[k.nameAttr].AsString(), "all": true}, &struct{}{})
		if err != nil && !isNotFound(err) {
			return prior, ipaFail("Error reading "+k.typeName, err)
		}
	}
	return cty.ObjectVal(m), nil
}

func (p *ipaProvider) read(k *ipaKind, st cty.Value) (cty.Value, []diagnostic) {
	if st.IsNull() {
		return st, nil
	}
	c, ds := p.client(k)
	if ds != nil {
		return cty.NilVal, ds
	}
	m := st.AsValueMap()
	var reply struct {
		Result ipaEntry `json:"result"`
	}
	err := c.call(k.show, map[string]interface{}{k.key: k.name(m), "all": true}, &reply)
	if isNotFound(err) {
		return cty.NullVal(k.ty), nil
	}
	if err != nil {
		return cty.NilVal, ipaFail("Error reading "+k.typeName, err)
	}
	k.refresh(m, &reply.Result)
	return cty.ObjectVal(m), nil
}
