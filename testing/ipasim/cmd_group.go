package main

import (
	"regexp"
	"strings"
)

var (
	externalUPN     = regexp.MustCompile(`^[^@\\]+@[^@\\]+\.[^@\\]+$`)
	externalNetBIOS = regexp.MustCompile(`^([^@\\]+)\\([^@\\]+)$`)
	externalSID     = regexp.MustCompile(`^S-1-[0-9-]+$`)
	// Groups FreeIPA refuses to delete or rename.
	protectedGroups = set("admins", "trust admins", "default smb group")
)

func checkGroupName(s string) string {
	if !loginPattern.MatchString(s) || allDigits.MatchString(s) {
		return "may only include letters, numbers, _, -, . and $, refer to 'ipa help group' for complete format description"
	}
	return ""
}

func groupKey() *param { return opt("cn").withCLI("group_name").lowered().req() }

func groupCommands() []*command {
	member := memberSpec{attr: "member", report: "member", kinds: []string{"user", "group", "service", "idoverrideuser"}}
	manager := memberSpec{attr: "membermanager", report: "membermanager", kinds: []string{"user", "group"}}
	gid := func() *param { return intAttr("gidnumber").withCLI("gid").min1() }
	cmds := []*command{
		{name: "group_add", args: []*param{groupKey().withCheck(checkGroupName)},
			options: join([]*param{str("description").withCLI("desc"), gid()}, attrOpts(),
				[]*param{flagOpt("nonposix"), flagOpt("external")}, outputOpts()),
			run: groupAdd},
		{name: "group_show", args: []*param{groupKey()}, options: showOpts(), run: groupShow},
		{name: "group_mod", args: []*param{groupKey()},
			options: join([]*param{str("description").withCLI("desc"), gid()}, attrOpts(),
				[]*param{strs("delattr").noAttr(), flagOpt("rights"), flagOpt("posix"), flagOpt("external")},
				outputOpts(), []*param{opt("rename").lowered().withCheck(checkGroupName)}),
			run: groupMod},
		{name: "group_del", args: []*param{groupKey().many()}, options: []*param{flagOpt("continue")}, run: groupDel},
		{name: "group_find", args: []*param{criteriaArg()},
			options: join([]*param{str("cn").withCLI("group_name").lowered(), str("description").withCLI("desc"), gid()},
				findOpts(), []*param{flagOpt("private"), flagOpt("posix"), flagOpt("external"), flagOpt("nonposix")},
				[]*param{optList("user"), optList("no_user"), optList("group"), optList("no_group"),
					optList("service"), optList("no_service"), optList("idoverrideuser"), optList("no_idoverrideuser")},
				membershipFilters("group", "netgroup", "role", "hbacrule", "sudorule"),
				[]*param{optList("membermanager_user"), optList("not_membermanager_user"),
					optList("membermanager_group"), optList("not_membermanager_group")}),
			run: groupFind},
		{name: "group_detach", args: []*param{groupKey()}, run: groupDetach},
	}
	cmds = append(cmds, memberCommands("group", "group_add_member", "group_remove_member", member, groupKey,
		[]*param{optList("ipaexternalmember").withCLI("external")}, nil)...)
	cmds = append(cmds, memberCommands("group", "group_add_member_manager", "group_remove_member_manager", manager,
		groupKey, nil, nil)...)
	// The member commands carry external members and the protected groups' last
	// member.
	for _, c := range cmds {
		switch c.name {
		case "group_add_member":
			c.run = func(c *call) (map[string]interface{}, *ipaError) { return groupChangeMembers(c, member, true) }
		case "group_remove_member":
			c.run = func(c *call) (map[string]interface{}, *ipaError) { return groupChangeMembers(c, member, false) }
		}
	}
	return cmds
}

func isPosix(e *entry) bool    { return e.hasObjectClass("posixgroup") }
func isExternal(e *entry) bool { return e.hasObjectClass("ipaexternalgroup") }
func isPrivate(e *entry) bool  { return e.hasObjectClass("mepManagedEntry") }

func groupAdd(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := objtypes["group"]
	name := c.str("cn")
	if d.get("group", name) != nil {
		return nil, duplicate(t, name)
	}
	e := newEntry("group", name)
	e.set("objectclass", groupObjectClasses...)
	switch {
	case c.flag("external"):
		if c.set("gidnumber") {
			return nil, errMutuallyExclusive("gid cannot be set for external group")
		}
		e.attrs["objectclass"] = append(e.attrs["objectclass"], "ipaexternalgroup")
	case c.flag("nonposix"):
		if c.set("gidnumber") {
			return nil, errObjectclassViolation(`attribute "gidNumber" not allowed`)
		}
	default:
		e.attrs["objectclass"] = append(e.attrs["objectclass"], "posixgroup")
	}
	e.set("cn", name)
	e.set("ipauniqueid", newUUID(c.sim.random))
	ch := attrChanges(c)
	if err := applyAttrOptions(c, nil, ch); err != nil {
		return nil, err
	}
	ch.applyTo(e)
	if isPosix(e) && !e.has("gidnumber") {
		e.set("gidnumber", formatInt(d.allocID()))
	}
	d.put(e)
	v := viewFrom(c, true)
	v.extra = append(ch.attrs(), "objectclass", "ipauniqueid", "cn")
	return entryOutput(summaryFor("Added", t, name), name, renderEntry(d, e, v)), nil
}

func existingGroup(c *call) (*entry, *ipaError) { return existingEntry(c, "group") }

func groupShow(c *call) (map[string]interface{}, *ipaError) {
	e, err := existingGroup(c)
	if err != nil {
		return nil, err
	}
	return entryOutput(nil, e.key, renderEntry(c.dir, e, viewFrom(c, true))), nil
}

func groupMod(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := objtypes["group"]
	e, err := existingGroup(c)
	if err != nil {
		return nil, err
	}
	ch := attrChanges(c)
	if err := applyAttrOptions(c, e, ch); err != nil {
		return nil, err
	}
	ocs := append([]string(nil), e.attrs["objectclass"]...)
	if c.flag("posix") {
		if isPosix(e) {
			return nil, errAlreadyPosix()
		}
		if isExternal(e) {
			return nil, errExternalViolation()
		}
		ocs = append(ocs, "posixgroup")
		if _, ok := ch["gidnumber"]; !ok {
			ch["gidnumber"] = []string{formatInt(d.allocID())}
		}
	}
	if c.flag("external") {
		if isExternal(e) {
			return nil, errAlreadyExternal()
		}
		if isPosix(e) {
			return nil, errPosixViolation()
		}
		ocs = append(ocs, "ipaexternalgroup")
	}
	if len(ch["gidnumber"]) > 0 && !containsFold(ocs, "posixgroup") {
		return nil, errObjectclassViolation(`attribute "gidNumber" not allowed`)
	}
	if len(ocs) != len(e.attrs["objectclass"]) {
		ch["objectclass"] = ocs
	}
	real := realChanges(e, ch)
	newName := c.str("rename")
	if newName != "" {
		if protectedGroups[e.key] {
			return nil, errProtected("group", e.key, "privileged group")
		}
		if newName == e.key {
			return nil, errValidation("rename", "New name must be different from the old one")
		}
		if d.get("group", newName) != nil {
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
	}
	v := viewFrom(c, false)
	v.extra = real.attrs()
	return entryOutput(summaryFor("Modified", t, e.key), e.key, renderEntry(d, e, v)), nil
}

func groupDel(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := objtypes["group"]
	return deleteKeys(c, t, c.strs("cn"), "Deleted", func(name string) (string, *ipaError) {
		e := d.get("group", name)
		if e == nil {
			return "", notFound(t, name)
		}
		switch {
		case protectedGroups[e.key]:
			return "", errProtected("group", e.key, "privileged group")
		case e.key == defaultUserGroup:
			return "", errDefaultGroup()
		case isPrivate(e):
			return "", errManagedGroup()
		}
		removeAutomemberRule(d, "group", e.key)
		d.remove(e)
		return e.key, nil
	})
}

func groupFind(c *call) (map[string]interface{}, *ipaError) {
	spec := findSpec{kind: "group", memberKinds: []string{"user", "group", "service", "idoverrideuser"},
		keep: func(e *entry) bool {
			if isPrivate(e) != c.flag("private") {
				return false
			}
			switch {
			case c.flag("posix") && !isPosix(e):
				return false
			case c.flag("external") && !isExternal(e):
				return false
			case c.flag("nonposix") && isPosix(e):
				return false
			}
			return true
		}}
	return runFind(c, spec), nil
}

func groupDetach(c *call) (map[string]interface{}, *ipaError) {
	e, err := existingGroup(c)
	if err != nil {
		return nil, err
	}
	if !isPrivate(e) {
		return nil, errNotFound(e.key + " is not a managed entry")
	}
	var ocs []string
	for _, oc := range e.attrs["objectclass"] {
		if !strings.EqualFold(oc, "mepManagedEntry") {
			ocs = append(ocs, oc)
		}
	}
	e.set("objectclass", ocs...)
	e.set("mepmanagedby")
	if u := c.dir.get("user", e.key); u != nil {
		u.set("mepmanagedentry")
	}
	return flagOutput(`Detached group "`+e.key+`" from user "`+e.key+`"`, e.key), nil
}

// groupChangeMembers adds or removes members; external members are kept as
// the trusted domain resolves them (lower-case user@domain).
func groupChangeMembers(c *call, spec memberSpec, add bool) (map[string]interface{}, *ipaError) {
	d := c.dir
	e, err := existingGroup(c)
	if err != nil {
		return nil, err
	}
	if !add {
		if err := groupLastMember(c, e); err != nil {
			return nil, err
		}
	}
	external := c.strs("ipaexternalmember")
	if len(external) > 0 && !isExternal(e) {
		return nil, errObjectclassViolation(`attribute "ipaExternalMember" not allowed`)
	}
	failed := emptyFailed(spec)
	n := changeMembers(c, e, spec, add, failed)
	var held, unresolved []interface{}
	added := 0
	for _, name := range external {
		resolved, ok := resolveExternal(name)
		present := indexOf(e.attrs["ipaexternalmember"], resolved) >= 0
		switch {
		case add && !ok:
			unresolved = append(unresolved, []interface{}{name, "trusted domain object not found"})
		case add && present:
			held = append(held, resolved)
		case add:
			e.attrs["ipaexternalmember"] = append(e.attrs["ipaexternalmember"], resolved)
			added++
		case !ok || !present:
			addFailure(failed, "member", "group", name, reasonNotMember)
		default:
			list := e.attrs["ipaexternalmember"]
			i := indexOf(list, resolved)
			e.set("ipaexternalmember", append(append([]string(nil), list[:i]...), list[i+1:]...)...)
			n++
		}
	}
	if add && len(external) > 0 {
		reportExternal(failed, held, unresolved, added > 0)
	}
	// group_add_member.post_callback and group_remove_member.post_callback
	// (group.py) run the trust checks once the key is in the options, after
	// the members changed: a server with trust, as this one is, then loops
	// over None and fails (one without the trust packages answers NotFound,
	// "Cannot perform external member validation without Samba 4 support
	// installed..."). The members stay changed either way.
	if c.givenNone("ipaexternalmember") {
		return nil, errInternal()
	}
	return memberOutput(renderEntry(d, e, viewFrom(c, true)), failed, n+added), nil
}

// reportExternal lists external members under the group kind as FreeIPA
// does: those already held first, as bare lower-cased names once any was
// added and as "already a member" otherwise; then the groups' own
// failures; then the names no trusted domain resolved.
func reportExternal(failed map[string]interface{}, held, unresolved []interface{}, anyAdded bool) {
	report := failed["member"].(map[string]interface{})
	list := []interface{}{}
	for _, name := range held {
		if anyAdded {
			list = append(list, fold(name.(string)))
		} else {
			list = append(list, []interface{}{name, reasonAlreadyMember})
		}
	}
	list = append(list, report["group"].([]interface{})...)
	report["group"] = append(list, unresolved...)
}

// resolveExternal maps a trusted-domain name to the form FreeIPA shows.
func resolveExternal(name string) (string, bool) {
	switch {
	case externalSID.MatchString(name):
		return name, true
	case externalUPN.MatchString(name):
		return strings.ToLower(name), true
	}
	if m := externalNetBIOS.FindStringSubmatch(name); m != nil {
		return strings.ToLower(m[2] + "@" + m[1]), true
	}
	return "", false
}
