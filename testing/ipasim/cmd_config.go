package main

// configCommands: config_show, the server-wide settings user_add takes its
// defaults from (login shell, home root, e-mail domain), as FreeIPA's
// config.py shows them on a fresh install.
func configCommands() []*command {
	return []*command{
		{name: "config_show", options: showOpts(), run: func(c *call) (map[string]interface{}, *ipaError) {
			return map[string]interface{}{"result": configEntry(), "value": nil, "summary": nil}, nil
		}},
	}
}

func configEntry() map[string]interface{} {
	one := func(v string) []interface{} { return []interface{}{v} }
	return map[string]interface{}{
		"ipamaxusernamelength":      one("32"),
		"ipamaxhostnamelength":      one("64"),
		"ipahomesrootdir":           one("/home"),
		"ipadefaultloginshell":      one(defaultShell),
		"ipadefaultprimarygroup":    one("ipausers"),
		"ipadefaultemaildomain":     one(domain),
		"ipasearchtimelimit":        one("2"),
		"ipasearchrecordslimit":     one("100"),
		"ipausersearchfields":       one("uid,givenname,sn,telephonenumber,ou,title"),
		"ipagroupsearchfields":      one("cn,description"),
		"ipamigrationenabled":       []interface{}{false},
		"ipacertificatesubjectbase": one("O=" + realm),
		"ipagroupobjectclasses":     []interface{}{"top", "groupofnames", "nestedgroup", "ipausergroup", "ipaobject"},
		"ipauserobjectclasses": []interface{}{"top", "person", "organizationalperson", "inetorgperson", "inetuser",
			"posixaccount", "krbprincipalaux", "krbticketpolicyaux", "ipaobject", "ipasshuser"},
		"ipapwdexpadvnotify":       one("4"),
		"ipaconfigstring":          []interface{}{"AllowNThash", "KDC:Disable Last Success"},
		"ipaselinuxusermaporder":   one("guest_u:s0$xguest_u:s0$user_u:s0$staff_u:s0-s0:c0.c1023$sysadm_u:s0-s0:c0.c1023$unconfined_u:s0-s0:c0.c1023"),
		"ipaselinuxusermapdefault": one("unconfined_u:s0-s0:c0.c1023"),
		"ipakrbauthzdata":          []interface{}{"MS-PAC", "nfs:NONE"},
		"ipa_master_server":        one("ipa." + domain),
	}
}
