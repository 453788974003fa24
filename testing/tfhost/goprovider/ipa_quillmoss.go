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

var quillmossUserAttrs = []attr{
	{name: "id", ty: cty.String, optional: true, computed: true},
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
	{name: "userpassword", ty: cty.String, optional: true, sensitive: true},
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
