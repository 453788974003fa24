package main

var stageObjectClasses = []string{"top", "inetorgperson", "organizationalperson", "person", "inetuser",
	"posixaccount", "krbprincipalaux", "krbticketpolicyaux", "ipaobject", "ipasshuser", "ipaSshGroupOfPubKeys"}

func stageuserCommands() []*command {
	uidNew := newLoginParam()
	stageAdd := userAddAttrs
	var stageMod []string
	for _, n := range userModAttrs {
		if n != "nsaccountlock" {
			stageMod = append(stageMod, n)
		}
	}
	var findAttrs []*param
	for _, p := range userFindAttrs() {
		if p.name != "nsaccountlock" {
			findAttrs = append(findAttrs, p)
		}
	}
	return []*command{
		{name: "stageuser_add", args: []*param{uidNew},
			options: join([]*param{userParam("givenname").req(), userParam("sn").req()}, userParams(stageAdd...),
				attrOpts(), []*param{flagOpt("from_delete")}, outputOpts()),
			run: stageuserAdd},
		{name: "stageuser_show", args: []*param{uidArg()}, options: showOpts(), run: stageuserShow},
		{name: "stageuser_mod", args: []*param{uidArg()},
			options: join(userParams(stageMod...), attrOpts(), []*param{strs("delattr").noAttr(), flagOpt("rights")},
				outputOpts(), []*param{opt("rename").lowered().withCheck(checkLogin)}),
			run: stageuserMod},
		{name: "stageuser_del", args: []*param{uidArg().many()}, options: []*param{flagOpt("continue")}, run: stageuserDel},
		{name: "stageuser_find", args: []*param{criteriaArg()},
			options: join([]*param{str("uid").withCLI("login").lowered()}, findAttrs, findOpts(),
				membershipFilters("group", "netgroup", "role", "hbacrule", "sudorule", "subid")),
			run: func(c *call) (map[string]interface{}, *ipaError) {
				return runFind(c, findSpec{kind: "stageuser"}), nil
			}},
		{name: "stageuser_activate", args: []*param{uidArg()}, options: outputOpts(), run: stageuserActivate},
	}
}

func stageuserAdd(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := objtypes["stageuser"]
	uid := c.str("uid")
	if len(uid) > maxLoginLength {
		return nil, errValidation("login", "can be at most 32 characters")
	}
	if d.get("stageuser", uid) != nil {
		return nil, duplicate(t, uid)
	}
	if u := d.get("user", uid); u != nil && !u.preserved {
		return nil, errDuplicate(`active user with name "` + uid + `" already exists`)
	}
	e := newEntry("stageuser", uid)
	given, sn := c.str("givenname"), c.str("sn")
	full := given + " " + sn
	e.set("objectclass", stageObjectClasses...)
	e.set("ipauniqueid", "autogenerate")
	e.set("uid", uid)
	e.set("cn", full)
	e.set("displayname", full)
	e.set("initials", initials(given, sn))
	e.set("gecos", full)
	e.set("homedirectory", "/home/"+uid)
	e.set("loginshell", defaultShell)
	e.set("krbprincipalname", uid+"@"+realm)
	e.set("mail", uid+"@"+domain)
	e.set("uidnumber", "-1")
	e.set("gidnumber", "-1")
	ch := attrChanges(c, "manager")
	if err := applyAttrOptions(c, nil, ch); err != nil {
		return nil, err
	}
	ch.applyTo(e)
	e.set("krbcanonicalname", e.first("krbprincipalname"))
	if c.set("manager") {
		m := lookupMember(d, "user", c.str("manager"))
		if m == nil {
			return nil, errNotFound("manager " + c.str("manager") + " not found")
		}
		e.links["manager"] = []ref{m.ref()}
	}
	random := setUserPassword(c, e, false)
	d.put(e)
	v := viewFrom(c, true)
	v.all = true
	out := renderEntry(d, e, v)
	addStageComputed(e, out, v)
	if random != "" {
		out["randompassword"] = random
	}
	return entryOutput(summaryFor("Added", t, uid), uid, out), nil
}

func addStageComputed(e *entry, out map[string]interface{}, v view) {
	if v.raw {
		return
	}
	addSSHFingerprints(out)
	out["has_password"] = e.has("userpassword")
	out["has_keytab"] = e.has("krbprincipalkey")
}

func existingStageuser(c *call) (*entry, *ipaError) { return existingEntry(c, "stageuser") }

func stageuserShow(c *call) (map[string]interface{}, *ipaError) {
	e, err := existingStageuser(c)
	if err != nil {
		return nil, err
	}
	v := viewFrom(c, true)
	out := renderEntry(c.dir, e, v)
	addStageComputed(e, out, v)
	return entryOutput(nil, e.key, out), nil
}

func stageuserMod(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := objtypes["stageuser"]
	e, err := existingStageuser(c)
	if err != nil {
		return nil, err
	}
	ch := attrChanges(c, "manager", "userpassword")
	if err := applyAttrOptions(c, e, ch); err != nil {
		return nil, err
	}
	real := realChanges(e, ch)
	newName := c.str("rename")
	if newName != "" && d.get("stageuser", newName) != nil {
		return nil, duplicate(t, newName)
	}
	if len(real) == 0 && newName == "" && !c.set("userpassword") && !c.flag("random") && !c.has("manager") {
		return nil, errEmptyModlist()
	}
	real.applyTo(e)
	if c.has("manager") {
		delete(e.links, "manager")
		if c.set("manager") {
			m := lookupMember(d, "user", c.str("manager"))
			if m == nil {
				return nil, errNotFound("manager " + c.str("manager") + " not found")
			}
			e.links["manager"] = []ref{m.ref()}
		}
	}
	random := setUserPassword(c, e, false)
	if newName != "" {
		d.rename(e, newName)
		e.set("uid", newName)
	}
	v := viewFrom(c, false)
	v.extra = real.attrs()
	out := renderEntry(d, e, v)
	addStageComputed(e, out, v)
	if random != "" {
		out["randompassword"] = random
	}
	return entryOutput(summaryFor("Modified", t, e.key), e.key, out), nil
}

func stageuserDel(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := objtypes["stageuser"]
	return deleteKeys(c, t, c.strs("uid"), "Deleted", func(uid string) (string, *ipaError) {
		e := d.get("stageuser", uid)
		if e == nil {
			return "", notFound(t, uid)
		}
		d.remove(e)
		return e.key, nil
	})
}

// stageuserActivate turns a stage user into an active one, with ids and a
// private group as user_add would give it.
func stageuserActivate(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	s, err := existingStageuser(c)
	if err != nil {
		return nil, err
	}
	if d.get("user", s.key) != nil {
		return nil, errDuplicate(`active user with name "` + s.key + `" already exists`)
	}
	if d.get("group", s.key) != nil {
		return nil, errManagedGroupExists(s.key)
	}
	d.remove(s)
	e := s.clone()
	e.kind = "user"
	e.set("objectclass", userObjectClasses...)
	e.set("ipauniqueid", newUUID(c.sim.random))
	if e.first("uidnumber") == "-1" {
		e.set("uidnumber", formatInt(d.allocID()))
	}
	if e.first("gidnumber") == "-1" {
		e.set("gidnumber", e.first("uidnumber"))
	}
	d.put(e)
	addPrivateGroup(c, e)
	if dg := d.get("group", defaultUserGroup); dg != nil {
		dg.links["member"] = append(dg.links["member"], e.ref())
	}
	v := viewFrom(c, true)
	out := renderEntry(d, e, v)
	finishUser(c, e, out, v, "show")
	return entryOutput("Stage user "+e.key+" activated", e.key, out), nil
}
