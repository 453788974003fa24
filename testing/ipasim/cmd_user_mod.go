package main

import "strings"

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
