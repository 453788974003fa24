package main

// configCommands: config_show, the server-wide settings user_add fills a new
// user from (the shell, the homes' root, the mail domain, the primary
// group), agreeing with what userAdd does.
// homesRoot is where user_add puts a new user's home.
const homesRoot = "/home"

func configCommands() []*command {
	return []*command{
		{name: "config_show", options: []*param{flagOpt("all").noAttr(), flagOpt("raw").noAttr(),
			flagOpt("rights").noAttr()}, run: configShow},
	}
}

func configShow(c *call) (map[string]interface{}, *ipaError) {
	one := func(v string) []interface{} { return []interface{}{v} }
	result := map[string]interface{}{
		"ipamaxusernamelength":      one(formatInt(maxLoginLength)),
		"ipamaxhostnamelength":      one("64"),
		"ipahomesrootdir":           one(homesRoot),
		"ipadefaultloginshell":      one(defaultShell),
		"ipadefaultprimarygroup":    one(defaultUserGroup),
		"ipadefaultemaildomain":     one(domain),
		"ipasearchtimelimit":        one("2"),
		"ipasearchrecordslimit":     one("100"),
		"ipausersearchfields":       one("uid,givenname,sn,telephonenumber,ou,title"),
		"ipagroupsearchfields":      one("cn,description"),
		"ipamigrationenabled":       []interface{}{false},
		"ipacertificatesubjectbase": one("O=" + realm),
		"ipagroupobjectclasses":     []interface{}{"top", "groupofnames", "nestedgroup", "ipausergroup", "ipaobject"},
		"ipauserobjectclasses": []interface{}{"top", "person", "organizationalperson", "inetorgperson",
			"inetuser", "posixaccount", "krbprincipalaux", "krbticketpolicyaux", "ipaobject", "ipasshuser"},
		"ipapwdexpadvnotify":     one("4"),
		"ipaselinuxusermaporder": one("guest_u:s0$xguest_u:s0$user_u:s0$staff_u:s0-s0:c0.c1023$sysadm_u:s0-s0:c0.c1023$unconfined_u:s0-s0:c0.c1023"),
	}
	return map[string]interface{}{"result": result, "value": nil, "summary": nil}, nil
}
