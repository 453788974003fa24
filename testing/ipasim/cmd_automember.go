package main

import "strings"

const (
	inclusiveRegex = "automemberinclusiveregex"
	exclusiveRegex = "automemberexclusiveregex"
	noDefaultGroup = "No default (fallback) group set"
)

// Attributes a condition key may name; FreeIPA checks the key against the
// directory schema.
var schemaAttrs = set("cn", "uid", "sn", "givenname", "mail", "manager", "ou", "title", "l", "st", "street",
	"postalcode", "telephonenumber", "mobile", "pager", "facsimiletelephonenumber", "employeetype",
	"employeenumber", "departmentnumber", "description", "displayname", "initials", "gecos", "homedirectory",
	"loginshell", "uidnumber", "gidnumber", "memberof", "objectclass", "krbprincipalname", "krbcanonicalname",
	"fqdn", "serverhostname", "nshostlocation", "nshardwareplatform", "nsosversion", "macaddress", "userclass",
	"ipaassignedidview", "carlicense", "preferredlanguage", "businesscategory", "o", "ipauniqueid",
	"nsaccountlock", "usercertificate", "ipasshpubkey", "krbprincipalexpiration", "ipauserauthtype")

func automemberType() *param {
	return opt("type").req().withCheck(func(s string) string {
		if s != "group" && s != "hostgroup" {
			return "must be one of 'group', 'hostgroup'"
		}
		return ""
	})
}

func automemberKey() *param { return opt("cn").withCLI("automember_rule").lowered().req() }

func automemberKeyOf(typ, cn string) string { return typ + "/" + cn }

func automemberDN(e *entry) string {
	typ := strings.SplitN(e.key, "/", 2)[0]
	return "cn=" + e.first("cn") + ",cn=" + typ + ",cn=automember,cn=etc," + baseDN
}

func automemberCommands() []*command {
	regexOpts := func() []*param {
		return []*param{str("description").withCLI("desc"), optList(inclusiveRegex).withCLI("inclusive_regex"),
			optList(exclusiveRegex).withCLI("exclusive_regex")}
	}
	typ := func(opts ...*param) []*param { return append([]*param{automemberType()}, opts...) }
	return []*command{
		{name: "automember_add", args: []*param{automemberKey()},
			options: join(typ(str("description").withCLI("desc")), attrOpts(), outputOpts()), run: automemberAdd},
		{name: "automember_show", args: []*param{automemberKey()},
			options: typ(flagOpt("rights"), flagOpt("all"), flagOpt("raw")), run: automemberShow},
		{name: "automember_mod", args: []*param{automemberKey()},
			options: join(typ(str("description").withCLI("desc")), attrOpts(),
				[]*param{strs("delattr").noAttr(), flagOpt("rights"), flagOpt("all"), flagOpt("raw")}),
			run: automemberMod},
		{name: "automember_del", args: []*param{automemberKey().many()}, options: typ(), run: automemberDel},
		{name: "automember_find", args: []*param{criteriaArg()},
			options: join(typ(str("description").withCLI("desc")), findOpts()), run: automemberFind},
		{name: "automember_add_condition", args: []*param{automemberKey()},
			options: join(typ(opt("key").req()), regexOpts(), outputOpts()),
			run:     func(c *call) (map[string]interface{}, *ipaError) { return automemberCondition(c, true) }},
		{name: "automember_remove_condition", args: []*param{automemberKey()},
			options: join(typ(opt("key").req()), regexOpts(), outputOpts()),
			run:     func(c *call) (map[string]interface{}, *ipaError) { return automemberCondition(c, false) }},
		{name: "automember_default_group_set",
			options: typ(opt("automemberdefaultgroup").withCLI("default_group").lowered().req(),
				flagOpt("all"), flagOpt("raw")),
			run: defaultGroupSet},
		{name: "automember_default_group_remove", options: typ(flagOpt("all"), flagOpt("raw")),
			run: defaultGroupRemove},
		{name: "automember_default_group_show", options: typ(flagOpt("all"), flagOpt("raw")),
			run: defaultGroupShow},
	}
}

// targetGroupDN is the DN of the group or host group a rule fills.
func targetGroupDN(c *call, typ, name string) (string, *ipaError) {
	g := c.dir.get(typ, name)
	if g == nil {
		return "", errNotFound(typ + ` "` + name + `" not found`)
	}
	return entryDN(g), nil
}

func existingAutomember(c *call) (*entry, *ipaError) {
	cn := c.str("cn")
	e := c.dir.get("automember", automemberKeyOf(c.str("type"), cn))
	if e == nil {
		return nil, notFound(objtypes["automember"], cn)
	}
	return e, nil
}

func automemberAdd(c *call) (map[string]interface{}, *ipaError) {
	t := objtypes["automember"]
	typ, cn := c.str("type"), c.str("cn")
	if c.dir.get("automember", automemberKeyOf(typ, cn)) != nil {
		return nil, duplicate(t, cn)
	}
	target, err := targetGroupDN(c, typ, cn)
	if err != nil {
		return nil, err
	}
	e := newEntry("automember", automemberKeyOf(typ, cn))
	e.set("objectclass", "top", "automemberregexrule")
	e.set("cn", cn)
	e.set("automembertargetgroup", target)
	ch := attrChanges(c)
	if err := applyAttrOptions(c, nil, ch); err != nil {
		return nil, err
	}
	ch.applyTo(e)
	c.dir.put(e)
	v := viewFrom(c, true)
	for a := range e.attrs {
		v.extra = append(v.extra, a)
	}
	return entryOutput(summaryFor("Added", t, cn), cn, renderEntry(c.dir, e, v)), nil
}

func automemberShow(c *call) (map[string]interface{}, *ipaError) {
	e, err := existingAutomember(c)
	if err != nil {
		return nil, err
	}
	return entryOutput(nil, e.first("cn"), renderEntry(c.dir, e, viewFrom(c, true))), nil
}

func automemberMod(c *call) (map[string]interface{}, *ipaError) {
	e, err := existingAutomember(c)
	if err != nil {
		return nil, err
	}
	ch := attrChanges(c)
	if err := applyAttrOptions(c, e, ch); err != nil {
		return nil, err
	}
	real := realChanges(e, ch)
	if len(real) == 0 {
		return nil, errEmptyModlist()
	}
	real.applyTo(e)
	v := viewFrom(c, false)
	v.extra = real.attrs()
	cn := e.first("cn")
	return entryOutput(summaryFor("Modified", objtypes["automember"], cn), cn, renderEntry(c.dir, e, v)), nil
}

func automemberDel(c *call) (map[string]interface{}, *ipaError) {
	t := objtypes["automember"]
	typ := c.str("type")
	return deleteKeys(c, t, c.strs("cn"), "Deleted", func(cn string) (string, *ipaError) {
		e := c.dir.get("automember", automemberKeyOf(typ, cn))
		if e == nil {
			return "", notFound(t, cn)
		}
		c.dir.remove(e)
		return e.first("cn"), nil
	})
}

func automemberFind(c *call) (map[string]interface{}, *ipaError) {
	prefix := automemberKeyOf(c.str("type"), "")
	return runFind(c, findSpec{kind: "automember", keep: func(e *entry) bool {
		return strings.HasPrefix(e.key, prefix)
	}}), nil
}

// automemberCondition adds or removes "key=regex" conditions. An add merges
// the sent expressions with the rule's only when none of them is held yet;
// when one is, that list becomes exactly the sent expressions, dropping
// every other of its kind, and one is taken off "completed" (FreeIPA's
// automember_add_condition). A removal takes the absent ones into "failed".
// When nothing changes the command still succeeds and shows only what was
// submitted.
func automemberCondition(c *call, add bool) (map[string]interface{}, *ipaError) {
	cn := c.str("cn")
	e := c.dir.get("automember", automemberKeyOf(c.str("type"), cn))
	if e == nil {
		return nil, errNotFound("Auto member rule: " + cn + " not found!")
	}
	key := c.str("key")
	if add && !schemaAttrs[strings.ToLower(key)] {
		return nil, errNotFound(key + " is not a valid attribute.")
	}
	completed := 0
	failedLists := map[string]interface{}{}
	ch := changes{}
	submitted := map[string]interface{}{}
	for _, attr := range []string{inclusiveRegex, exclusiveRegex} {
		failedLists[attr] = []interface{}{}
		regexes := c.strs(attr)
		if len(regexes) == 0 {
			continue
		}
		var sent []string
		for _, r := range regexes {
			sent = appendUnique(sent, key+"="+r)
		}
		stored := e.attrs[attr]
		if add {
			completed += len(sent)
			held := false
			for _, v := range sent {
				held = held || indexOf(stored, v) >= 0
			}
			if held {
				completed--
				ch[attr] = sent
			} else {
				ch[attr] = append(append([]string(nil), sent...), stored...)
			}
			submitted[attr] = stringsToAny(sent)
			continue
		}
		list := append([]string(nil), stored...)
		for _, v := range sent {
			if i := indexOf(list, v); i >= 0 {
				list = append(list[:i], list[i+1:]...)
				completed++
			} else {
				failedLists[attr] = append(failedLists[attr].([]interface{}), v)
			}
		}
		ch[attr] = list
		submitted[attr] = stringsToAny(list)
	}
	if c.set("description") {
		ch["description"] = []string{c.str("description")}
		submitted["description"] = []interface{}{c.str("description")}
	}
	verb, prep := "Added", "to"
	if !add {
		verb, prep = "Removed", "from"
	}
	out := map[string]interface{}{
		"summary":   verb + ` condition(s) ` + prep + ` "` + cn + `"`,
		"value":     cn,
		"completed": completed,
		"failed":    map[string]interface{}{"failed": failedLists},
	}
	real := realChanges(e, ch)
	if completed == 0 || len(real) == 0 {
		out["result"] = submitted
		return out, nil
	}
	real.applyTo(e)
	v := viewFrom(c, false)
	v.extra = real.attrs()
	out["result"] = renderEntry(c.dir, e, v)
	return out, nil
}

func stringsToAny(list []string) []interface{} {
	out := make([]interface{}, 0, len(list))
	for _, s := range list {
		out = append(out, s)
	}
	return out
}

// The default group of a grouping type lives on the type's container entry.
func typeContainer(c *call) *entry {
	typ := c.str("type")
	e := c.dir.get("automembertype", typ)
	if e == nil {
		e = newEntry("automembertype", typ)
		e.set("cn", typ)
		c.dir.put(e)
	}
	return e
}

func defaultGroupOutput(summary interface{}, c *call, e *entry) map[string]interface{} {
	result := map[string]interface{}{"cn": []interface{}{e.first("cn")}}
	if g := e.first("automemberdefaultgroup"); g != "" {
		result["automemberdefaultgroup"] = []interface{}{g}
	} else {
		result["automemberdefaultgroup"] = noDefaultGroup
	}
	if c.flag("all") {
		result["dn"] = "cn=" + e.first("cn") + ",cn=automember,cn=etc," + baseDN
	}
	return map[string]interface{}{"summary": summary, "value": c.str("type"), "result": result}
}

func defaultGroupSet(c *call) (map[string]interface{}, *ipaError) {
	typ := c.str("type")
	target, err := targetGroupDN(c, typ, c.str("automemberdefaultgroup"))
	if err != nil {
		return nil, err
	}
	e := typeContainer(c)
	if e.first("automemberdefaultgroup") == target {
		return nil, errEmptyModlist()
	}
	e.set("automemberdefaultgroup", target)
	return defaultGroupOutput(`Set default (fallback) group for automember "`+typ+`"`, c, e), nil
}

func defaultGroupRemove(c *call) (map[string]interface{}, *ipaError) {
	e := typeContainer(c)
	if !e.has("automemberdefaultgroup") {
		return nil, errNotFound(noDefaultGroup)
	}
	e.set("automemberdefaultgroup")
	return defaultGroupOutput(`Removed default (fallback) group for automember "`+c.str("type")+`"`, c, e), nil
}

func defaultGroupShow(c *call) (map[string]interface{}, *ipaError) {
	return defaultGroupOutput(nil, c, typeContainer(c)), nil
}

// removeAutomemberRule drops the rule that fills a deleted group.
func removeAutomemberRule(d *directory, typ, name string) {
	if e := d.get("automember", automemberKeyOf(typ, name)); e != nil {
		d.remove(e)
	}
}
