package main

import "strings"

var userObjectClasses = []string{"top", "person", "organizationalperson", "inetorgperson", "inetuser",
	"posixaccount", "krbprincipalaux", "krbticketpolicyaux", "ipaobject", "ipasshuser", "ipaSshGroupOfPubKeys",
	"mepOriginEntry", "ipantuserattrs"}

const (
	defaultUserGroup = "ipausers"
	adminsGroup      = "admins"
	defaultShell     = "/bin/sh"
)

// newLoginParam is the login of an add: FreeIPA derives it from the first
// letter of the given name and the surname when it is not given.
func newLoginParam() *param {
	p := opt("uid").withCLI("login").lowered().withCheck(checkLogin)
	p.deflt = func(c *call) interface{} {
		g, sn := []rune(c.str("givenname")), c.str("sn")
		if len(g) == 0 || sn == "" {
			return nil
		}
		return strings.ToLower(string(g[:1]) + sn)
	}
	return p
}

func uidArg() *param { return opt("uid").withCLI("login").lowered().req() }

func userCommands() []*command {
	uidNew := newLoginParam()
	uidList := uidArg().many()
	manager := memberSpec{attr: "manager", report: "manager", kinds: []string{"user"}}
	cmds := []*command{
		{name: "user_add", args: []*param{uidNew},
			options: join([]*param{userParam("givenname").req(), userParam("sn").req()}, userParams(userAddAttrs...),
				[]*param{userParam("nsaccountlock")}, attrOpts(), []*param{flagOpt("noprivate")}, outputOpts()),
			run: userAdd},
		{name: "user_show", args: []*param{uidArg()}, options: join(showOpts(), []*param{opt("out")}), run: userShow},
		{name: "user_mod", args: []*param{uidArg()},
			options: join(userParams(userModAttrs...), attrOpts(), []*param{strs("delattr").noAttr(), flagOpt("rights")},
				outputOpts(), []*param{opt("rename").lowered().withCLI("rename").withCheck(checkLogin)}),
			run: userMod},
		{name: "user_del", args: []*param{uidList}, options: []*param{flagOpt("continue"), flagOpt("preserve")}, run: userDel},
		{name: "user_find", args: []*param{criteriaArg()},
			options: join([]*param{str("uid").withCLI("login").lowered()}, userFindAttrs(),
				[]*param{boolAttr("preserved").noAttr(), flagOpt("whoami")}, findOpts(),
				membershipFilters("group", "netgroup", "role", "hbacrule", "sudorule", "subid")),
			run: userFind},
		{name: "user_enable", args: []*param{uidArg()}, run: func(c *call) (map[string]interface{}, *ipaError) {
			return userSetLock(c, false)
		}},
		{name: "user_disable", args: []*param{uidArg()}, run: func(c *call) (map[string]interface{}, *ipaError) {
			return userSetLock(c, true)
		}},
		{name: "user_unlock", args: []*param{uidArg()}, run: userUnlock},
		{name: "user_undel", args: []*param{uidArg()}, run: userUndel},
		{name: "user_status", args: []*param{opt("useruid").withCLI("login").lowered().req()}, options: []*param{flagOpt("all"), flagOpt("raw")}, run: userStatus},
		{name: "passwd", args: []*param{opt("principal").withNorm(normalizeUserPrincipal).req(),
			(&param{name: "password", typ: pPassword}).req()},
			options: []*param{{name: "current_password", typ: pPassword}, {name: "otp", typ: pPassword}}, run: passwd},
	}
	cmds = append(cmds, memberCommands("user", "user_add_manager", "user_remove_manager", manager, uidArg, nil, nil)...)
	cmds = append(cmds, certCommands("user", uidArg)...)
	cmds = append(cmds, principalCommands("user", uidArg)...)
	return cmds
}

func criteriaArg() *param {
	p := opt("criteria")
	p.allowWS = true
	return p
}

// membershipFilters are the in_<kind>/not_in_<kind> options of a find.
func membershipFilters(kinds ...string) []*param {
	var out []*param
	for _, k := range kinds {
		out = append(out, optList("in_"+k), optList("not_in_"+k))
	}
	return out
}

// anyUser finds a user active or preserved, as FreeIPA's get_either_dn
// does for user_show, user_mod, user_del, user_enable, user_disable and
// user_unlock.
func anyUser(c *call) (*entry, *ipaError) {
	uid := c.str("uid")
	e := c.dir.get("user", uid)
	if e == nil {
		return nil, notFound(objtypes["user"], uid)
	}
	return e, nil
}

func userAdd(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := objtypes["user"]
	uid := c.str("uid")
	if len(uid) > maxLoginLength {
		return nil, errValidation("login", "can be at most 32 characters")
	}
	if d.get("user", uid) != nil {
		return nil, duplicate(t, uid)
	}
	private := !c.flag("noprivate")
	if private && d.get("group", uid) != nil {
		return nil, errManagedGroupExists(uid)
	}
	if err := checkCertificates(c, "usercertificate"); err != nil {
		return nil, err
	}
	e := newEntry("user", uid)
	given, sn := c.str("givenname"), c.str("sn")
	full := given + " " + sn
	e.set("objectclass", userObjectClasses...)
	e.set("ipauniqueid", newUUID(c.sim.random))
	e.set("uid", uid)
	e.set("cn", full)
	e.set("displayname", full)
	e.set("initials", initials(given, sn))
	e.set("gecos", full)
	e.set("homedirectory", homesRoot+"/"+uid)
	e.set("loginshell", defaultShell)
	e.set("krbprincipalname", uid+"@"+realm)
	e.set("mail", uid+"@"+domain)
	ch := attrChanges(c, "manager")
	if err := applyAttrOptions(c, nil, ch); err != nil {
		return nil, err
	}
	ch.applyTo(e)
	e.set("krbcanonicalname", e.first("krbprincipalname"))
	if !e.has("uidnumber") {
		e.set("uidnumber", formatInt(d.allocID()))
	}
	if !e.has("gidnumber") {
		if !private {
			return nil, errNotFound("Default group for new users is not POSIX")
		}
		e.set("gidnumber", e.first("uidnumber"))
	}
	if c.set("manager") {
		m := lookupMember(d, "user", c.str("manager"))
		if m == nil {
			return nil, errNotFound("manager " + c.str("manager") + " not found")
		}
		e.links["manager"] = []ref{m.ref()}
	}
	random := setUserPassword(c, e, false)
	d.put(e)
	if private {
		addPrivateGroup(c, e)
	}
	if dg := d.get("group", defaultUserGroup); dg != nil {
		dg.links["member"] = append(dg.links["member"], e.ref())
	}
	v := viewFrom(c, true)
	v.all = true
	out := renderEntry(d, e, v)
	finishUser(c, e, out, v, "add")
	if random != "" {
		out["randompassword"] = random
	}
	return entryOutput(summaryFor("Added", t, uid), uid, out), nil
}

func initials(given, sn string) string {
	out := ""
	if r := []rune(given); len(r) > 0 {
		out += string(r[0])
	}
	if r := []rune(sn); len(r) > 0 {
		out += string(r[0])
	}
	return out
}

// finishUser adds the fields FreeIPA computes for a user reply.
func finishUser(c *call, e *entry, out map[string]interface{}, v view, mode string) {
	if v.raw {
		return
	}
	locked := e.first("nsaccountlock") == "TRUE"
	if mode != "add" || e.has("nsaccountlock") {
		out["nsaccountlock"] = locked
	} else {
		delete(out, "nsaccountlock")
	}
	addSSHFingerprints(out)
	if mode == "find" {
		return
	}
	out["has_password"] = e.has("userpassword")
	out["has_keytab"] = e.has("krbprincipalkey")
	if mode != "add" {
		if e.preserved {
			out["preserved"] = true
		} else if v.all {
			out["preserved"] = false
		}
	}
}

func userShow(c *call) (map[string]interface{}, *ipaError) {
	e, err := anyUser(c)
	if err != nil {
		return nil, err
	}
	v := viewFrom(c, true)
	out := renderEntry(c.dir, e, v)
	finishUser(c, e, out, v, "show")
	return entryOutput(nil, e.key, out), nil
}

func userFind(c *call) (map[string]interface{}, *ipaError) {
	preserved := false
	if b, ok := c.vals["preserved"].(bool); ok {
		preserved = b
	}
	spec := findSpec{kind: "user",
		keep: func(e *entry) bool {
			if e.preserved != preserved {
				return false
			}
			return !c.flag("whoami") || fold(e.key) == fold(c.caller)
		},
	}
	spec.finish = func(e *entry, out map[string]interface{}) {
		v := viewFrom(c, true)
		finishUser(c, e, out, v, "find")
		if !v.raw && (e.preserved || v.all) {
			out["preserved"] = e.preserved
		}
	}
	return runFind(c, spec), nil
}

// addPrivateGroup gives a user the managed group of its own name that
// FreeIPA's managed-entries plug-in makes beside it.
func addPrivateGroup(c *call, e *entry) {
	g := newEntry("group", e.key)
	g.set("objectclass", "posixgroup", "ipaobject", "mepManagedEntry", "top")
	g.set("cn", e.key)
	g.set("gidnumber", e.first("uidnumber"))
	g.set("description", "User private group for "+e.key)
	g.set("mepmanagedby", entryDN(e))
	g.set("ipauniqueid", newUUID(c.sim.random))
	c.dir.put(g)
	e.set("mepmanagedentry", entryDN(g))
}
