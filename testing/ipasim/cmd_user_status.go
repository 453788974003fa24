package main

// enabledAdmins counts the enabled users in the admins group.
func enabledAdmins(d *directory) []*entry {
	g := d.get("group", adminsGroup)
	if g == nil {
		return nil
	}
	var out []*entry
	for _, m := range d.resolve(g.links["member"]) {
		if m.kind == "user" && m.first("nsaccountlock") != "TRUE" {
			out = append(out, m)
		}
	}
	return out
}

func isLastAdmin(d *directory, e *entry) bool {
	admins := enabledAdmins(d)
	return len(admins) == 1 && admins[0] == e
}

// userDel deletes users, preserved ones included; with "preserve" it moves
// active users to the deleted users container instead.
func userDel(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := objtypes["user"]
	preserve := c.flag("preserve")
	verb := "Deleted"
	if preserve {
		verb = "Preserved"
	}
	return deleteKeys(c, t, c.strs("uid"), verb, func(uid string) (string, *ipaError) {
		e := d.get("user", uid)
		if preserve && e != nil && e.preserved {
			return "", newErr(4000, "ExecutionError", uid+": user is already preserved", nil)
		}
		if e == nil {
			return "", notFound(t, uid)
		}
		if e.key == c.sim.adminUser {
			return "", errProtected("user", e.key, "privileged user")
		}
		if !e.preserved && isLastAdmin(d, e) {
			return "", errLastMember(e.key, "group", adminsGroup)
		}
		if g := privateGroup(d, e); g != nil {
			d.remove(g)
		}
		d.remove(e)
		if preserve {
			preserveUser(e)
			d.put(e)
		}
		return e.key, nil
	})
}

// preserveUser is the move to the deleted users container: references to
// the user go (it leaves its groups and rules), its credentials are cleared,
// its own manager is kept, and the container shows it disabled.
func preserveUser(e *entry) {
	e.preserved = true
	manager := e.links["manager"]
	e.links = map[string][]ref{}
	if manager != nil {
		e.links["manager"] = manager
	}
	e.set("mepmanagedentry")
	for _, attr := range []string{"userpassword", "krbprincipalkey", "krblastpwdchange", "krbpasswordexpiration"} {
		e.set(attr)
	}
	e.lockBeforePreserve = e.attrs["nsaccountlock"]
	e.set("nsaccountlock", "TRUE")
}

func userSetLock(c *call, lock bool) (map[string]interface{}, *ipaError) {
	if lock {
		// The last-admin check comes first, before the user is looked up.
		if e := c.dir.get("user", c.str("uid")); e != nil && isLastAdmin(c.dir, e) {
			return nil, errLastMember(e.key, "group", adminsGroup)
		}
	}
	e, err := anyUser(c)
	if err != nil {
		return nil, err
	}
	locked := e.first("nsaccountlock") == "TRUE"
	if lock {
		if locked {
			return nil, errAlreadyInactive()
		}
		e.set("nsaccountlock", "TRUE")
		return flagOutput(`Disabled user account "`+e.key+`"`, e.key), nil
	}
	if !locked {
		return nil, errAlreadyActive()
	}
	e.set("nsaccountlock")
	return flagOutput(`Enabled user account "`+e.key+`"`, e.key), nil
}

func flagOutput(summary, value string) map[string]interface{} {
	return map[string]interface{}{"summary": summary, "result": true, "value": value}
}

func userUnlock(c *call) (map[string]interface{}, *ipaError) {
	e, err := anyUser(c)
	if err != nil {
		return nil, err
	}
	return flagOutput(`Unlocked account "`+e.key+`"`, e.key), nil
}

func userUndel(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	uid := c.str("uid")
	e := d.get("user", uid)
	if e == nil {
		return nil, notFound(objtypes["user"], uid)
	}
	if !e.preserved {
		return nil, newErr(3000, "InvocationError", `user "`+uid+`" is already active`, nil)
	}
	e.preserved = false
	// The lock the container showed goes; one written while preserved stays.
	if e.first("nsaccountlock") == "TRUE" {
		e.set("nsaccountlock", e.lockBeforePreserve...)
	}
	e.lockBeforePreserve = nil
	if d.get("group", e.key) == nil {
		addPrivateGroup(c, e)
	}
	if dg := d.get("group", defaultUserGroup); dg != nil && !dg.linked("member", e.ref()) {
		dg.links["member"] = append(dg.links["member"], e.ref())
	}
	return flagOutput(`Undeleted user account "`+e.key+`"`, e.key), nil
}

func userStatus(c *call) (map[string]interface{}, *ipaError) {
	e := c.dir.get("user", c.str("useruid"))
	if e == nil {
		return nil, notFound(objtypes["user"], c.str("useruid"))
	}
	status := map[string]interface{}{
		"dn":                    "uid=" + e.key + ",cn=users,cn=accounts," + baseDN,
		"server":                ipaFQDN,
		"krbloginfailedcount":   []interface{}{"0"},
		"krblastsuccessfulauth": []interface{}{"N/A"},
		"krblastfailedauth":     []interface{}{"N/A"},
		"passwordgraceusertime": []interface{}{"0"},
		"now":                   c.now.Format(generalizedTime),
	}
	if e.preserved {
		status["preserved"] = true
	}
	locked := e.first("nsaccountlock") == "TRUE"
	summary := "Account disabled: False"
	if locked {
		summary = "Account disabled: True"
	}
	return map[string]interface{}{"summary": summary, "result": []interface{}{status}, "count": 1, "truncated": false}, nil
}
