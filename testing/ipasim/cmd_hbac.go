package main

import "strings"

func hbacruleKey() *param { return opt("cn").withCLI("name") }

func hbacsvcKey() *param { return opt("cn").withCLI("service").lowered() }

func hbacsvcgroupKey() *param { return opt("cn").withCLI("name").lowered() }

func hbacruleAttrs() []*param {
	ruleType := str("accessruletype").withCLI("type").withCheck(func(s string) string {
		switch strings.ToLower(s) {
		case "deny":
			return "The deny type has been deprecated."
		case "allow":
			return ""
		}
		return "must be one of 'allow', 'deny'"
	})
	return []*param{
		ruleType,
		categoryParam("usercategory", "usercat"),
		categoryParam("hostcategory", "hostcat"),
		categoryParam("sourcehostcategory", "srchostcat"),
		categoryParam("servicecategory", "servicecat"),
		str("description").withCLI("desc"),
		boolAttr("ipaenabledflag"),
		strs("externalhost"),
	}
}

// hbacCategories pairs each category with its member attribute and words.
var hbacCategories = []struct{ category, attr, typ, plural string }{
	{"usercategory", "memberuser", "user", "users"},
	{"hostcategory", "memberhost", "host", "hosts"},
	{"servicecategory", "memberservice", "service", "services"},
}

func hbacCommands() []*command {
	rule := &objectSpec{kind: "hbacrule", key: hbacruleKey, objectClasses: []string{"ipaassociation", "ipahbacrule"},
		attrs: hbacruleAttrs(), rename: true,
		beforeAdd: func(c *call, e *entry) *ipaError {
			if !e.has("accessruletype") {
				e.set("accessruletype", "allow")
			}
			// New rules are enabled whatever the request says.
			e.set("ipaenabledflag", "TRUE")
			return nil
		},
		beforeMod: func(c *call, e *entry, ch changes) *ipaError {
			for _, cat := range hbacCategories {
				if strings.EqualFold(c.str(cat.category), "all") && holds(e, cat.attr) {
					return errMutuallyExclusive(cat.typ + " category cannot be set to 'all' while there are allowed " + cat.plural)
				}
			}
			return nil
		}}
	svc := &objectSpec{kind: "hbacsvc", key: hbacsvcKey, objectClasses: []string{"ipaobject", "ipahbacservice"},
		attrs: []*param{str("description").withCLI("desc")}}
	group := &objectSpec{kind: "hbacsvcgroup", key: hbacsvcgroupKey,
		objectClasses: []string{"ipaobject", "ipahbacservicegroup", "nestedGroup", "groupOfNames", "top"},
		attrs:         []*param{str("description").withCLI("desc")}}
	cmds := append(append(rule.commands(), svc.commands()...), group.commands()...)

	key := func() *param { return hbacruleKey().req() }
	for _, p := range []struct {
		suffix string
		spec   memberSpec
		guard  func(c *call, e *entry, add bool) *ipaError
	}{
		{"user", memberSpec{attr: "memberuser", report: "memberuser", kinds: []string{"user", "group"}},
			categoryGuard("usercategory", "users cannot be added when user category='all'")},
		{"host", memberSpec{attr: "memberhost", report: "memberhost", kinds: []string{"host", "hostgroup"}},
			categoryGuard("hostcategory", "hosts cannot be added when host category='all'")},
		{"service", memberSpec{attr: "memberservice", report: "memberservice", kinds: []string{"hbacsvc", "hbacsvcgroup"}},
			categoryGuard("servicecategory", "services cannot be added when service category='all'")},
	} {
		cmds = append(cmds, memberCommands("hbacrule", "hbacrule_add_"+p.suffix, "hbacrule_remove_"+p.suffix,
			p.spec, key, nil, p.guard)...)
	}
	// Source hosts are no longer evaluated; FreeIPA refuses the commands.
	for _, name := range []string{"hbacrule_add_sourcehost", "hbacrule_remove_sourcehost"} {
		name := name
		cmds = append(cmds, &command{name: name, args: []*param{key()},
			options: join(outputOpts(), []*param{optList("host"), optList("hostgroup")}),
			run: func(c *call) (map[string]interface{}, *ipaError) {
				return nil, errDeprecation(name)
			}})
	}
	cmds = append(cmds,
		&command{name: "hbacrule_enable", args: []*param{key()}, run: func(c *call) (map[string]interface{}, *ipaError) {
			return setRuleEnabled(c, "hbacrule", true, "Enabled")
		}},
		&command{name: "hbacrule_disable", args: []*param{key()}, run: func(c *call) (map[string]interface{}, *ipaError) {
			return setRuleEnabled(c, "hbacrule", false, "Disabled")
		}})
	groupMember := memberSpec{attr: "member", report: "member", kinds: []string{"hbacsvc"}}
	return append(cmds, memberCommands("hbacsvcgroup", "hbacsvcgroup_add_member", "hbacsvcgroup_remove_member",
		groupMember, func() *param { return hbacsvcgroupKey().req() }, nil, nil)...)
}
