package main

import (
	"strings"
	"time"
)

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
	if c.set("krbpasswordexpiration") {
		e.set("krbpasswordexpiration", dirValues(c.vals["krbpasswordexpiration"])...)
	}
	d.put(e)
	if private {
		g := newEntry("group", uid)
		g.set("objectclass", "posixgroup", "ipaobject", "mepManagedEntry", "top")
		g.set("cn", uid)
		g.set("gidnumber", e.first("uidnumber"))
		g.set("description", "User private group for "+uid)
		g.set("mepmanagedby", entryDN(e))
		g.set("ipauniqueid", newUUID(c.sim.random))
		d.put(g)
		e.set("mepmanagedentry", entryDN(g))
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

// setUserPassword applies userpassword or random. A password set by someone
// else is expired at once, as FreeIPA does; the generated one is returned.
func setUserPassword(c *call, e *entry, self bool) string {
	pw := c.str("userpassword")
	random := ""
	// An explicit password wins over random.
	if c.flag("random") && pw == "" {
		random = generatePassword(c.sim.random)
		pw = random
	}
	if pw == "" {
		return ""
	}
	storePassword(c, e, pw, self)
	return random
}

func storePassword(c *call, e *entry, pw string, self bool) {
	e.set("userpassword", pw)
	e.set("krbprincipalkey", "present")
	expiry := c.now
	if self {
		expiry = c.now.Add(90 * 24 * time.Hour)
	}
	e.set("krblastpwdchange", c.now.Format(generalizedTime))
	e.set("krbpasswordexpiration", expiry.Format(generalizedTime))
	e.set("krbextradata", "AALMYV5sa2FkbWluZEBFWEFNUExFLlRFU1QA")
}

func generatePassword(random func([]byte)) string {
	const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#%&()*+,-./:;<=>?@[]^_{|}~"
	b := make([]byte, 22)
	random(b)
	for i := range b {
		b[i] = alphabet[int(b[i])%len(alphabet)]
	}
	return string(b)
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

func userMod(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := objtypes["user"]
	if err := refuseRemoval(c); err != nil {
		return nil, err
	}
	e, err := anyUser(c)
	if err != nil {
		return nil, err
	}
	if err := checkCertificates(c, "usercertificate"); err != nil {
		return nil, err
	}
	ch := attrChanges(c, "manager", "userpassword")
	if err := applyAttrOptions(c, e, ch); err != nil {
		return nil, err
	}
	real := realChanges(e, ch)
	if err := refuseMissingMust(real, userMustAttrs); err != nil {
		return nil, err
	}
	changed := len(real) > 0
	var managerRefs []ref
	if c.has("manager") {
		if c.set("manager") {
			m := lookupMember(d, "user", c.str("manager"))
			if m == nil {
				return nil, errNotFound("manager " + c.str("manager") + " not found")
			}
			managerRefs = []ref{m.ref()}
		}
		if !sameRefs(e.links["manager"], managerRefs) {
			changed = true
		}
	}
	newName := c.str("rename")
	if newName != "" {
		if newName == e.key {
			return nil, errValidation("rename", "New name must be different from the old one")
		}
		if d.get("user", newName) != nil {
			return nil, duplicate(t, newName)
		}
		changed = true
	}
	self := fold(c.caller) == fold(e.key)
	if c.has("userpassword") && !c.set("userpassword") && e.has("userpassword") {
		changed = true
	}
	if !changed && !c.set("userpassword") && !c.flag("random") {
		return nil, errEmptyModlist()
	}
	if c.has("manager") {
		if managerRefs == nil {
			delete(e.links, "manager")
		} else {
			e.links["manager"] = managerRefs
		}
	}
	real.applyTo(e)
	if _, ok := real["uidnumber"]; ok {
		if g := privateGroup(d, e); g != nil {
			g.set("gidnumber", e.first("uidnumber"))
		}
	}
	if c.has("userpassword") && !c.set("userpassword") && !c.flag("random") {
		e.set("userpassword")
		e.set("krbprincipalkey")
	}
	random := setUserPassword(c, e, self)
	if c.set("krbpasswordexpiration") {
		e.set("krbpasswordexpiration", dirValues(c.vals["krbpasswordexpiration"])...)
	}
	if newName != "" {
		renameUser(d, e, newName)
	}
	v := viewFrom(c, false)
	v.extra = real.attrs()
	if c.has("manager") {
		v.extra = append(v.extra, "manager")
	}
	out := renderEntry(d, e, v)
	finishUser(c, e, out, v, "mod")
	if random != "" {
		out["randompassword"] = random
	}
	return entryOutput(summaryFor("Modified", t, e.key), e.key, out), nil
}

// mustAttr names an attribute a user's object classes require, as the
// directory writes it in its refusal.
type mustAttr struct{ name, class string }

var userMustAttrs = map[string]mustAttr{
	"uid": {"uid", "posixAccount"}, "cn": {"cn", "person"}, "sn": {"sn", "person"},
	"uidnumber": {"uidNumber", "posixAccount"}, "gidnumber": {"gidNumber", "posixAccount"},
	"homedirectory": {"homeDirectory", "posixAccount"},
}

// refuseMissingMust answers the directory's ObjectclassViolation when a
// change deletes an attribute the entry's object classes require.
func refuseMissingMust(real changes, must map[string]mustAttr) *ipaError {
	for attr, vals := range real {
		if m, ok := must[attr]; ok && len(vals) == 0 {
			return errObjectclassViolation(`missing attribute "` + m.name + `" required by object class "` + m.class + `"`)
		}
	}
	return nil
}

func sameRefs(a, b []ref) bool {
	if len(a) != len(b) {
		return false
	}
	for i := range a {
		if a[i] != b[i] {
			return false
		}
	}
	return true
}

// privateGroup finds the user's private group, if it still exists.
func privateGroup(d *directory, e *entry) *entry {
	g := d.get("group", e.key)
	if g != nil && g.hasObjectClass("mepManagedEntry") && g.first("mepmanagedby") == entryDN(e) {
		return g
	}
	return nil
}

func renameUser(d *directory, e *entry, newName string) {
	g := privateGroup(d, e)
	oldPrincipal := e.key + "@" + realm
	d.rename(e, newName)
	e.set("uid", newName)
	principals := e.attrs["krbprincipalname"]
	for i, p := range principals {
		if strings.EqualFold(p, oldPrincipal) {
			principals[i] = newName + "@" + realm
		}
	}
	e.set("krbcanonicalname", newName+"@"+realm)
	if g != nil {
		d.rename(g, newName)
		g.set("cn", newName)
		g.set("mepmanagedby", entryDN(e))
		e.set("mepmanagedentry", entryDN(g))
	}
}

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
		g := newEntry("group", e.key)
		g.set("objectclass", "posixgroup", "ipaobject", "mepManagedEntry", "top")
		g.set("cn", e.key)
		g.set("gidnumber", e.first("uidnumber"))
		g.set("description", "User private group for "+e.key)
		g.set("mepmanagedby", entryDN(e))
		g.set("ipauniqueid", newUUID(c.sim.random))
		d.put(g)
		e.set("mepmanagedentry", entryDN(g))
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

func passwd(c *call) (map[string]interface{}, *ipaError) {
	principal := c.str("principal")
	var e *entry
	for _, u := range c.dir.all("user") {
		if !u.preserved && containsFold(u.attrs["krbprincipalname"], principal) {
			e = u
			break
		}
	}
	if e == nil {
		return nil, errNotFound(principal + ": user not found")
	}
	self := fold(e.key) == fold(c.caller)
	if self && (!c.set("current_password") || c.str("current_password") != e.first("userpassword")) {
		return nil, errACI("Invalid credentials")
	}
	storePassword(c, e, c.str("password"), self)
	return flagOutput(`Changed password for "`+principal+`"`, principal), nil
}
