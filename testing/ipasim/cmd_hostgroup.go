package main

import "regexp"

var hostgroupPattern = regexp.MustCompile(`^[a-zA-Z0-9_.][a-zA-Z0-9_.-]*$`)

func checkHostgroupName(s string) string {
	if !hostgroupPattern.MatchString(s) {
		return "may only include letters, numbers, _, -, and ."
	}
	return ""
}

func hostgroupKey() *param { return opt("cn").withCLI("hostgroup_name").lowered().req() }

func hostgroupCommands() []*command {
	member := memberSpec{attr: "member", report: "member", kinds: []string{"host", "hostgroup"}}
	manager := memberSpec{attr: "membermanager", report: "membermanager", kinds: []string{"user", "group"}}
	cmds := []*command{
		{name: "hostgroup_add", args: []*param{hostgroupKey().withCheck(checkHostgroupName)},
			options: join([]*param{str("description").withCLI("desc")}, attrOpts(), outputOpts()), run: hostgroupAdd},
		{name: "hostgroup_show", args: []*param{hostgroupKey()}, options: showOpts(), run: hostgroupShow},
		{name: "hostgroup_mod", args: []*param{hostgroupKey()},
			options: join([]*param{str("description").withCLI("desc")}, attrOpts(),
				[]*param{strs("delattr").noAttr(), flagOpt("rights")}, outputOpts(),
				[]*param{opt("rename").lowered().withCheck(checkHostgroupName)}),
			run: hostgroupMod},
		{name: "hostgroup_del", args: []*param{hostgroupKey().many()}, options: []*param{flagOpt("continue")}, run: hostgroupDel},
		{name: "hostgroup_find", args: []*param{criteriaArg()},
			options: join([]*param{str("cn").withCLI("hostgroup_name").lowered(), str("description").withCLI("desc")},
				findOpts(),
				[]*param{optList("host"), optList("no_host"), optList("hostgroup"), optList("no_hostgroup")},
				membershipFilters("hostgroup", "netgroup", "hbacrule", "sudorule"),
				[]*param{optList("membermanager_user"), optList("not_membermanager_user"),
					optList("membermanager_group"), optList("not_membermanager_group")}),
			run: hostgroupFind},
	}
	cmds = append(cmds, memberCommands("hostgroup", "hostgroup_add_member", "hostgroup_remove_member", member,
		hostgroupKey, nil, hostgroupLastMember)...)
	cmds = append(cmds, memberCommands("hostgroup", "hostgroup_add_member_manager", "hostgroup_remove_member_manager",
		manager, hostgroupKey, nil, nil)...)
	return cmds
}

func hostgroupAdd(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := objtypes["hostgroup"]
	name := c.str("cn")
	if d.get("hostgroup", name) != nil {
		return nil, duplicate(t, name)
	}
	e := newEntry("hostgroup", name)
	e.set("objectclass", "ipaobject", "ipahostgroup", "nestedGroup", "groupOfNames", "top", "mepOriginEntry")
	e.set("cn", name)
	e.set("ipauniqueid", newUUID(c.sim.random))
	ch := attrChanges(c)
	if err := applyAttrOptions(c, nil, ch); err != nil {
		return nil, err
	}
	ch.applyTo(e)
	// The managed netgroup that FreeIPA creates beside every host group.
	e.set("mepmanagedentry", "cn="+name+",cn=ng,cn=alt,"+baseDN)
	d.put(e)
	v := viewFrom(c, true)
	v.all = true
	return entryOutput(summaryFor("Added", t, name), name, renderEntry(d, e, v)), nil
}

func existingHostgroup(c *call) (*entry, *ipaError) { return existingEntry(c, "hostgroup") }

func hostgroupShow(c *call) (map[string]interface{}, *ipaError) {
	e, err := existingHostgroup(c)
	if err != nil {
		return nil, err
	}
	return entryOutput(nil, e.key, renderEntry(c.dir, e, viewFrom(c, true))), nil
}

func hostgroupMod(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := objtypes["hostgroup"]
	// hostgroup_mod.pre_callback refuses renaming a protected host group
	// before it reads the entry.
	if protectedHostgroups[c.str("cn")] && c.has("rename") {
		return nil, errProtected("hostgroup", c.str("cn"), "privileged hostgroup")
	}
	e, err := existingHostgroup(c)
	if err != nil {
		return nil, err
	}
	ch := attrChanges(c)
	if err := applyAttrOptions(c, e, ch); err != nil {
		return nil, err
	}
	real := realChanges(e, ch)
	newName := c.str("rename")
	if newName != "" {
		if newName == e.key {
			return nil, errValidation("rename", "New name must be different from the old one")
		}
		if d.get("hostgroup", newName) != nil {
			return nil, duplicate(t, newName)
		}
	}
	if len(real) == 0 && newName == "" {
		return nil, errEmptyModlist()
	}
	real.applyTo(e)
	if newName != "" {
		d.rename(e, newName)
		e.set("cn", newName)
		e.set("mepmanagedentry", "cn="+newName+",cn=ng,cn=alt,"+baseDN)
	}
	v := viewFrom(c, false)
	v.extra = real.attrs()
	return entryOutput(summaryFor("Modified", t, e.key), e.key, renderEntry(d, e, v)), nil
}

func hostgroupDel(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := objtypes["hostgroup"]
	return deleteKeys(c, t, c.strs("cn"), "Deleted", func(name string) (string, *ipaError) {
		e := d.get("hostgroup", name)
		if e == nil {
			return "", notFound(t, name)
		}
		removeAutomemberRule(d, "hostgroup", e.key)
		d.remove(e)
		return e.key, nil
	})
}

func hostgroupFind(c *call) (map[string]interface{}, *ipaError) {
	if err := hostsAsFound(c, "host", "no_host"); err != nil {
		return nil, err
	}
	return runFind(c, findSpec{kind: "hostgroup", memberKinds: []string{"host", "hostgroup"}}), nil
}
