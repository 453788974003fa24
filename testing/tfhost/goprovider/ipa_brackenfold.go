package main

import "github.com/zclconf/go-cty/cty"

// brackenfold's schemas for the two types, served over protocol 6: one
// session logged in at configure.

var brackenfoldUserAttrs = []attr{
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

var brackenfoldGroupAttrs = []attr{
	{name: "id", ty: cty.String, computed: true},
	{name: "name", ty: cty.String, required: true},
	{name: "description", ty: cty.String, optional: true},
	{name: "gid_number", ty: cty.Number, optional: true},
	{name: "nonposix", ty: cty.Bool, optional: true, computed: true},
	{name: "external", ty: cty.Bool, optional: true, computed: true},
	{name: "addattr", ty: ipaStringList, optional: true},
	{name: "setattr", ty: ipaStringList, optional: true},
}

var brackenfoldFlavour = &ipaFlavour{
	providerAttrs: providerAttrs,
	version:       "2.254",
	jsonReferer:   "/ipa",
	sessions:      []ipaSessionSpec{{atConfigure: true}},
	kinds: map[string]*ipaKind{
		"freeipa_user": (&ipaKind{
			typeName: "freeipa_user", attrs: brackenfoldUserAttrs,
			add: "user_add", show: "user_show", del: "user_del", key: "uid", nameAttr: "name",
			replaceOn: []string{"first_name", "last_name", "name"},
			addOptions: func(p map[string]cty.Value) map[string]interface{} {
				return map[string]interface{}{"givenname": p["first_name"].AsString(), "sn": p["last_name"].AsString()}
			},
			refresh: func(st map[string]cty.Value, e *ipaEntry) {
				setFirst(st, "first_name", e.GivenName)
				setFirst(st, "last_name", e.Sn)
			},
		}).init(),
		"freeipa_group": (&ipaKind{
			typeName: "freeipa_group", attrs: brackenfoldGroupAttrs,
			add: "group_add", show: "group_show", del: "group_del", key: "cn", nameAttr: "name",
			replaceOn: []string{"name"},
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
		}).init(),
	},
}
