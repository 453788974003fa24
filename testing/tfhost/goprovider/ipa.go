package main

import (
	"os"
	"sync"

	"github.com/zclconf/go-cty/cty"
)

// With GOPROVIDER_FREEIPA set the provider also serves freeipa_user and
// freeipa_group: brackenfold's schemas, answered with the same FreeIPA
// calls, so a benchmark compares the two on the same work.

var ipaStringList = cty.List(cty.String)

var ipaUserAttrs = []attr{
	{name: "id", ty: cty.String, computed: true},
	{name: "first_name", ty: cty.String, required: true},
	{name: "last_name", ty: cty.String, required: true},
	{name: "name", ty: cty.String, required: true},
	{name: "full_name", ty: cty.String, optional: true},
	{name: "display_name", ty: cty.String, optional: true},
	{name: "initials", ty: cty.String, optional: true},
	{name: "home_directory", ty: cty.String, optional: true},
	{name: "gecos", ty: cty.String, optional: true},
	{name: "login_shell", ty: cty.String, optional: true},
	{name: "krb_principal_name", ty: ipaStringList, optional: true},
	{name: "krb_principal_expiration", ty: cty.String, optional: true},
	{name: "krb_password_expiration", ty: cty.String, optional: true},
	{name: "userpassword", ty: cty.String, optional: true},
	{name: "email_address", ty: ipaStringList, optional: true},
	{name: "telephone_numbers", ty: ipaStringList, optional: true},
	{name: "mobile_numbers", ty: ipaStringList, optional: true},
	{name: "random_password", ty: cty.Bool, optional: true},
	{name: "uid_number", ty: cty.Number, optional: true},
	{name: "gid_number", ty: cty.Number, optional: true},
	{name: "street_address", ty: cty.String, optional: true},
	{name: "city", ty: cty.String, optional: true},
	{name: "province", ty: cty.String, optional: true},
	{name: "postal_code", ty: cty.String, optional: true},
	{name: "organisation_unit", ty: cty.String, optional: true},
	{name: "job_title", ty: cty.String, optional: true},
	{name: "manager", ty: cty.String, optional: true},
	{name: "employee_number", ty: cty.String, optional: true},
	{name: "employee_type", ty: cty.String, optional: true},
	{name: "preferred_language", ty: cty.String, optional: true},
	{name: "account_disabled", ty: cty.Bool, optional: true},
	{name: "ssh_public_key", ty: ipaStringList, optional: true},
	{name: "car_license", ty: ipaStringList, optional: true},
	{name: "userclass", ty: ipaStringList, optional: true},
}

var ipaGroupAttrs = []attr{
	{name: "id", ty: cty.String, computed: true},
	{name: "name", ty: cty.String, required: true},
	{name: "description", ty: cty.String, optional: true},
	{name: "gid_number", ty: cty.Number, optional: true},
	{name: "nonposix", ty: cty.Bool, optional: true, computed: true},
	{name: "external", ty: cty.Bool, optional: true, computed: true},
	{name: "addattr", ty: ipaStringList, optional: true},
	{name: "setattr", ty: ipaStringList, optional: true},
}

// ipaEntry is the part of a show reply the two types read back.
type ipaEntry struct {
	GivenName   []string `json:"givenname"`
	Sn          []string `json:"sn"`
	Description []string `json:"description"`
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
	// addOptions are the add command's options besides the key.
	addOptions func(planned map[string]cty.Value) map[string]interface{}
	// refresh writes what the server holds into the state's set attributes.
	refresh func(state map[string]cty.Value, e *ipaEntry)
	// defaults fills the planned values of unconfigured computed attributes.
	defaults func(planned, prior map[string]cty.Value)
}

var ipaKinds = map[string]*ipaKind{
	"freeipa_user": {
		typeName: "freeipa_user", attrs: ipaUserAttrs, ty: objectType(ipaUserAttrs),
		add: "user_add", show: "user_show", del: "user_del", key: "uid",
		addOptions: func(p map[string]cty.Value) map[string]interface{} {
			return map[string]interface{}{"givenname": p["first_name"].AsString(), "sn": p["last_name"].AsString()}
		},
		refresh: func(st map[string]cty.Value, e *ipaEntry) {
			setFirst(st, "first_name", e.GivenName)
			setFirst(st, "last_name", e.Sn)
		},
		defaults: func(map[string]cty.Value, map[string]cty.Value) {},
	},
	"freeipa_group": {
		typeName: "freeipa_group", attrs: ipaGroupAttrs, ty: objectType(ipaGroupAttrs),
		add: "group_add", show: "group_show", del: "group_del", key: "cn",
		addOptions: func(p map[string]cty.Value) map[string]interface{} {
			o := map[string]interface{}{"nonposix": p["nonposix"].True(), "external": p["external"].True()}
			if d := p["description"]; !d.IsNull() {
				o["description"] = d.AsString()
			}
			return o
		},
		refresh: func(st map[string]cty.Value, e *ipaEntry) { setFirst(st, "description", e.Description) },
		defaults: func(planned, prior map[string]cty.Value) {
			for _, n := range []string{"nonposix", "external"} {
				if !planned[n].IsNull() {
					continue
				}
				planned[n] = cty.False
				if prior != nil && !prior[n].IsNull() {
					planned[n] = prior[n]
				}
			}
		},
	},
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

// ipaProvider holds the FreeIPA side of the provider: enabled or not, and
// the client the configure call makes.
type ipaProvider struct {
	enabled bool
	once    sync.Once
	client  *ipaClient
	err     error
}

func newIPAProvider() *ipaProvider {
	return &ipaProvider{enabled: os.Getenv("GOPROVIDER_FREEIPA") != ""}
}

func (p *ipaProvider) kind(typeName string) *ipaKind {
	if !p.enabled {
		return nil
	}
	return ipaKinds[typeName]
}

// configure logs in once per process, as brackenfold does at configure.
func (p *ipaProvider) configure() []diagnostic {
	if !p.enabled {
		return nil
	}
	p.once.Do(func() {
		p.client, p.err = newIPAClient()
		if p.err == nil {
			p.err = p.client.login()
		}
	})
	if p.err != nil {
		return []diagnostic{{severity: severityError, summary: "Unable to Create FreeIPA API Client", detail: p.err.Error()}}
	}
	return nil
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
		m["id"] = cty.UnknownVal(cty.String)
	} else {
		pm = prior.AsValueMap()
		m["id"] = pm["id"]
		for _, a := range k.attrs {
			if a.required {
				if eq := m[a.name].Equals(pm[a.name]); !eq.IsKnown() || eq.False() {
					reqRep = append(reqRep, []string{a.name})
				}
			}
		}
	}
	k.defaults(m, pm)
	return cty.ObjectVal(m), reqRep
}

func (p *ipaProvider) apply(k *ipaKind, prior, planned cty.Value) (cty.Value, []diagnostic) {
	if planned.IsNull() {
		name := prior.GetAttr("name")
		if name.IsNull() {
			name = prior.GetAttr("id")
		}
		err := p.client.call(k.del, map[string]interface{}{k.key: []string{name.AsString()}}, nil)
		if err != nil && !isNotFound(err) {
			return prior, ipaFail("Deletion failed", err)
		}
		return planned, nil
	}
	m := planned.AsValueMap()
	if !prior.IsNull() {
		return prior, ipaFail("Update not supported", os.ErrInvalid)
	}
	opts := k.addOptions(m)
	opts[k.key] = m["name"].AsString()
	if err := p.client.call(k.add, opts, nil); err != nil {
		return prior, ipaFail("Error creating "+k.typeName, err)
	}
	m["id"] = m["name"]
	return cty.ObjectVal(m), nil
}

func (p *ipaProvider) read(k *ipaKind, st cty.Value) (cty.Value, []diagnostic) {
	if st.IsNull() {
		return st, nil
	}
	m := st.AsValueMap()
	name := m["name"]
	if name.IsNull() {
		name = m["id"]
	}
	var reply struct {
		Result ipaEntry `json:"result"`
	}
	err := p.client.call(k.show, map[string]interface{}{k.key: name.AsString(), "all": true}, &reply)
	if isNotFound(err) {
		return cty.NullVal(k.ty), nil
	}
	if err != nil {
		return cty.NilVal, ipaFail("Error reading "+k.typeName, err)
	}
	k.refresh(m, &reply.Result)
	return cty.ObjectVal(m), nil
}
