package main

// Object types of the access-policy, DNS and automember families.
func init() {
	for _, t := range []*objtype{
		{kind: "sudocmd", label: "sudo command", summary: "Sudo Command", plural: "Sudo Commands", pkey: "sudocmd",
			rdn: "sudocmd", container: "cn=sudocmds,cn=sudo", dn: uuidDN("cn=sudocmds,cn=sudo"),
			defaults: []string{"sudocmd", "description", "memberof"}, searchAttrs: []string{"sudocmd", "description"}},
		{kind: "sudocmdgroup", label: "sudo command group", summary: "Sudo Command Group",
			plural: "Sudo Command Groups", pkey: "cn", rdn: "cn", container: "cn=sudocmdgroups,cn=sudo",
			defaults: []string{"cn", "description", "member"}, searchAttrs: []string{"cn", "description"}},
		{kind: "sudorule", label: "sudo rule", summary: "Sudo Rule", plural: "Sudo Rules", pkey: "cn", rdn: "cn",
			container: "cn=sudorules,cn=sudo", dn: uuidDN("cn=sudorules,cn=sudo"),
			defaults: []string{"cn", "ipaenabledflag", "externaluser", "description", "usercategory",
				"hostcategory", "cmdcategory", "memberuser", "memberhost", "memberallowcmd", "memberdenycmd",
				"ipasudoopt", "ipasudorunas", "ipasudorunasgroup", "ipasudorunasusercategory",
				"ipasudorunasgroupcategory", "sudoorder", "hostmask", "externalhost", "ipasudorunasextusergroup",
				"ipasudorunasextgroup", "ipasudorunasextuser"},
			searchAttrs: []string{"cn", "description"}},
		{kind: "hbacrule", label: "HBAC rule", summary: "HBAC rule", plural: "HBAC rules", pkey: "cn", rdn: "cn",
			container: "cn=hbac", dn: uuidDN("cn=hbac"),
			defaults: []string{"cn", "ipaenabledflag", "description", "usercategory", "hostcategory",
				"servicecategory", "memberuser", "sourcehost", "memberhost", "memberservice", "externalhost"},
			searchAttrs: []string{"cn", "description"}},
		{kind: "hbacsvc", label: "HBAC service", summary: "HBAC service", plural: "HBAC services", pkey: "cn",
			rdn: "cn", container: "cn=hbacservices,cn=hbac",
			defaults: []string{"cn", "description", "memberof"}, searchAttrs: []string{"cn", "description"}},
		{kind: "hbacsvcgroup", label: "HBAC service group", summary: "HBAC service group",
			plural: "HBAC service groups", pkey: "cn", rdn: "cn", container: "cn=hbacservicegroups,cn=hbac",
			defaults: []string{"cn", "description", "member"}, searchAttrs: []string{"cn", "description"}},
		{kind: "automember", label: "Automember rule", summary: "automember rule", single: "rules", plural: "rules",
			pkey: "cn", rdn: "cn", container: "cn=automember,cn=etc", dn: automemberDN,
			defaults: []string{"automemberinclusiveregex", "automemberexclusiveregex", "cn", "automembertargetgroup",
				"description", "automemberdefaultgroup"},
			searchAttrs: []string{"cn", "description"}},
		{kind: "dnszone", label: "DNS zone", summary: "DNS zone", plural: "DNS zones", pkey: "idnsname",
			rdn: "idnsname", container: "cn=dns", dn: zoneDN,
			defaults: append([]string{"idnsname", "idnszoneactive", "idnsforwarders", "idnsforwardpolicy",
				"idnssoamname", "idnssoarname", "idnssoaserial", "idnssoarefresh", "idnssoaretry", "idnssoaexpire",
				"idnssoaminimum", "idnsallowquery", "idnsallowtransfer", "idnssecinlinesigning", "dnsttl",
				"dnsdefaultttl"}, recordAttrs()...),
			searchAttrs: []string{"idnsname"}},
		{kind: "dnsrecord", label: "DNS resource record", summary: "record", plural: "records", pkey: "idnsname",
			rdn: "idnsname", container: "cn=dns", dn: recordDN,
			defaults: append([]string{"idnsname"}, recordAttrs()...), searchAttrs: []string{"idnsname"}},
	} {
		objtypes[t.kind] = t
	}
}
