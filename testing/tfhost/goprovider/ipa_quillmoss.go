package main

import "github.com/zclconf/go-cty/cty"

// quillmoss's schemas for the two types, served over protocol 5. As in
// quillmoss, the user is a legacy-SDK type and the group a framework one,
// each half with its own session: the framework's logs in at configure and
// takes its proxy from the environment, the legacy half's logs in on its
// first call.

const (
	quillmossFramework = iota
	quillmossLegacy
)

var quillmossProviderAttrs = []attr{
	{name: "host", ty: cty.String, optional: true},
	{name: "username", ty: cty.String, optional: true},
	{name: "password", ty: cty.String, optional: true, sensitive: true},
	{name: "insecure", ty: cty.Bool, optional: true},
}

// quillmoss's user has brackenfold's attributes, but its id may be set too.
var quillmossUserAttrs = replaceAttr(brackenfoldUserAttrs, attr{name: "id", ty: cty.String, optional: true, computed: true})

// replaceAttr is attrs with the attribute of the same name as a replaced.
func replaceAttr(attrs []attr, a attr) []attr {
	out := append([]attr(nil), attrs...)
	for i := range out {
		if out[i].name == a.name {
			out[i] = a
		}
	}
	return out
}

var quillmossGroupAttrs = []attr{
	{name: "cn", ty: cty.String, required: true},
	{name: "description", ty: cty.String, optional: true},
	{name: "gidnumber", ty: cty.Number, optional: true},
	{name: "nonposix", ty: cty.Bool, optional: true},
	{name: "external", ty: cty.Bool, optional: true},
}

// putSet copies the attributes the plan sets into options, as the add does.
func putSet(o map[string]interface{}, p map[string]cty.Value, keys map[string]string) {
	for a, key := range keys {
		v := p[a]
		if v.IsNull() {
			continue
		}
		switch v.Type() {
		case cty.String:
			o[key] = v.AsString()
		case cty.Bool:
			o[key] = v.True()
		case cty.Number:
			n, _ := v.AsBigFloat().Int64()
			o[key] = n
		}
	}
}

var quillmossFlavour = &ipaFlavour{
	providerAttrs:  quillmossProviderAttrs,
	version:        "2.251",
	jsonReferer:    "/ipa/ui",
	sessions:       []ipaSessionSpec{quillmossFramework: {atConfigure: true, envProxy: true}, quillmossLegacy: {}},
	schemaOptional: true,
	kinds: map[string]*ipaKind{
		"freeipa_user": (&ipaKind{
			typeName: "freeipa_user", attrs: quillmossUserAttrs,
			add: "user_add", show: "user_show", del: "user_del", key: "uid", nameAttr: "name",
			session: quillmossLegacy, replaceOn: []string{"name"}, readAfterAdd: true, legacy: true,
			addOptions: func(p map[string]cty.Value) map[string]interface{} {
				return map[string]interface{}{"givenname": p["first_name"].AsString(), "sn": p["last_name"].AsString()}
			},
		}).init(),
		"freeipa_group": (&ipaKind{
			typeName: "freeipa_group", attrs: quillmossGroupAttrs,
			add: "group_add", show: "group_show", del: "group_del", key: "cn", nameAttr: "cn",
			session: quillmossFramework, replaceOn: []string{"cn", "nonposix"},
			addOptions: func(p map[string]cty.Value) map[string]interface{} {
				o := map[string]interface{}{"all": true}
				putSet(o, p, map[string]string{"description": "description", "gidnumber": "gidnumber",
					"nonposix": "nonposix", "external": "external"})
				return o
			},
			refresh: func(st map[string]cty.Value, e *ipaEntry) { setNumber(st, "gidnumber", e.GIDNumber) },
		}).init(),
	},
}
