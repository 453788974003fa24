package main

import (
	"net"
	"strconv"
	"strings"
)

func sudoruleKey() *param { return opt("cn").withCLI("sudorule_name") }

// categoryParam is a category that only takes the value "all".
func categoryParam(name, cli string) *param {
	return str(name).withCLI(cli).withCheck(func(s string) string {
		if s != "all" {
			return "must be 'all'"
		}
		return ""
	})
}

func sudoruleAttrs() []*param {
	order := intAttr("sudoorder").withCLI("order")
	zero := int64(0)
	order.min = &zero
	order.nullDefault = zero
	return []*param{
		str("description").withCLI("desc"),
		boolAttr("ipaenabledflag"),
		categoryParam("usercategory", "usercat"),
		categoryParam("hostcategory", "hostcat"),
		categoryParam("cmdcategory", "cmdcat"),
		categoryParam("ipasudorunasusercategory", "runasusercat"),
		categoryParam("ipasudorunasgroupcategory", "runasgroupcat"),
		order,
		str("externaluser").withCheck(refusedAsDeprecated),
		strs("externalhost"),
		str("ipasudorunasextuser").withCLI("runasexternaluser").withCheck(refusedAsDeprecated),
		str("ipasudorunasextgroup").withCLI("runasexternalgroup").withCheck(refusedAsDeprecated),
	}
}

// refusedAsDeprecated refuses every value, as the validators FreeIPA gives
// externaluser, ipasudorunasextuser and ipasudorunasextgroup do
// (sudorule.py, deprecated): on add and mod, and on setattr and addattr,
// which run the same validators. Only the member commands write them.
func refusedAsDeprecated(string) string { return "this option has been deprecated." }

// sudoCategories pairs each category with the attributes that conflict with
// "all" and the words of FreeIPA's refusal.
var sudoCategories = []struct {
	category    string
	attrs       []string
	typ, plural string
}{
	{"usercategory", []string{"memberuser", "externaluser"}, "user", "users"},
	{"hostcategory", []string{"memberhost", "externalhost", "hostmask"}, "host", "hosts"},
	{"cmdcategory", []string{"memberallowcmd"}, "command", "commands"},
	{"ipasudorunasusercategory", []string{"ipasudorunas", "ipasudorunasextuser", "ipasudorunasextusergroup"},
		"runAs user", "runAs users"},
	{"ipasudorunasgroupcategory", []string{"ipasudorunasgroup", "ipasudorunasextgroup"}, "group runAs",
		"runAs groups"},
}

// holds reports whether the entry has values or members under attr.
func holds(e *entry, attr string) bool { return e.has(attr) || len(e.links[attr]) > 0 }

func isAll(e *entry, category string) bool { return strings.EqualFold(e.first(category), "all") }

func sudoruleCommands() []*command {
	rule := &objectSpec{kind: "sudorule", key: sudoruleKey, objectClasses: []string{"ipaassociation", "ipasudorule"},
		attrs: sudoruleAttrs(), rename: true,
		beforeAdd: func(c *call, e *entry) *ipaError {
			if err := checkOrderUnique(c, nil); err != nil {
				return err
			}
			// New rules are enabled whatever the request says.
			e.set("ipaenabledflag", "TRUE")
			return nil
		},
		beforeMod: func(c *call, e *entry, ch changes) *ipaError {
			if c.set("sudoorder") && e.first("sudoorder") != formatInt(c.integer("sudoorder")) {
				if err := checkOrderUnique(c, e); err != nil {
					return err
				}
			}
			for _, cat := range sudoCategories {
				if !strings.EqualFold(c.str(cat.category), "all") {
					continue
				}
				for _, a := range cat.attrs {
					if holds(e, a) {
						return errMutuallyExclusive(cat.typ + " category cannot be set to 'all' while there are allowed " + cat.plural)
					}
				}
			}
			return nil
		}}
	cmds := rule.commands()
	key := func() *param { return sudoruleKey().req() }
	runasAll := func(c *call, e *entry, add bool) *ipaError {
		if add && (isAll(e, "ipasudorunasusercategory") || isAll(e, "ipasudorunasgroupcategory")) {
			return errMutuallyExclusive("users cannot be added when runAs user or runAs group category='all'")
		}
		return nil
	}
	pairs := []struct {
		suffix    string
		spec      memberSpec
		external  []externalSpec
		guard     func(c *call, e *entry, add bool) *ipaError
		hostmasks bool
	}{
		{"user", memberSpec{attr: "memberuser", report: "memberuser", kinds: []string{"user", "group"}},
			[]externalSpec{{"memberuser", "user", "externaluser"}, {"memberuser", "group", "externaluser"}},
			categoryGuard("usercategory", "users cannot be added when user category='all'"), false},
		{"host", memberSpec{attr: "memberhost", report: "memberhost", kinds: []string{"host", "hostgroup"}},
			[]externalSpec{{"memberhost", "host", "externalhost"}},
			categoryGuard("hostcategory", "hosts cannot be added when host category='all'"), true},
		{"allow_command", memberSpec{attr: "memberallowcmd", report: "memberallowcmd", kinds: []string{"sudocmd", "sudocmdgroup"}},
			nil, categoryGuard("cmdcategory", "commands cannot be added when command category='all'"), false},
		{"deny_command", memberSpec{attr: "memberdenycmd", report: "memberdenycmd", kinds: []string{"sudocmd", "sudocmdgroup"}},
			nil, nil, false},
		{"runasuser", memberSpec{attr: "ipasudorunas", report: "ipasudorunas", kinds: []string{"user", "group"}},
			[]externalSpec{{"ipasudorunas", "user", "ipasudorunasextuser"}, {"ipasudorunas", "group", "ipasudorunasextusergroup"}},
			func(c *call, e *entry, add bool) *ipaError {
				if err := runasAll(c, e, add); err != nil {
					return err
				}
				return refuseRunasAll(c, add)
			}, false},
		{"runasgroup", memberSpec{attr: "ipasudorunasgroup", report: "ipasudorunasgroup", kinds: []string{"group"}},
			[]externalSpec{{"ipasudorunasgroup", "group", "ipasudorunasextgroup"}},
			func(c *call, e *entry, add bool) *ipaError {
				if err := runasAll(c, e, add); err != nil {
					return err
				}
				// sudorule_add_runasgroup.pre_callback loops over options['group'].
				if add && c.givenNone("group") {
					return errInternal()
				}
				return nil
			}, false},
	}
	for _, p := range pairs {
		p := p
		hooks := memberHooks{
			guard: func(c *call, e *entry, add bool) *ipaError {
				if p.guard != nil {
					if err := p.guard(c, e, add); err != nil {
						return err
					}
				}
				if add {
					return checkExternalNames(c, p.external)
				}
				return nil
			},
			after: func(c *call, e *entry, add bool, failed map[string]interface{}) (int, *ipaError) {
				// sudorule_add_host.post_callback and sudorule_remove_host's
				// take the masks first, set(... for m in options['hostmask']).
				if p.hostmasks && c.givenNone("hostmask") {
					return 0, errInternal()
				}
				n := 0
				for _, x := range p.external {
					if add {
						more, err := addExternal(e, c.dir, failed, x)
						if err != nil {
							return 0, err
						}
						n += more
					} else {
						n += removeExternal(e, failed, x)
					}
				}
				if p.hostmasks {
					n += changeHostmasks(c, e, add)
				}
				return n, nil
			},
		}
		if p.hostmasks {
			hooks.extra = []*param{optList("hostmask").withCheck(checkHostmask)}
		}
		cmds = append(cmds, memberCommandsWith("sudorule", "sudorule_add_"+p.suffix, "sudorule_remove_"+p.suffix,
			p.spec, key, hooks)...)
	}
	return append(cmds,
		&command{name: "sudorule_enable", args: []*param{key()}, run: func(c *call) (map[string]interface{}, *ipaError) {
			return setRuleEnabled(c, "sudorule", true, "")
		}},
		&command{name: "sudorule_disable", args: []*param{key()}, run: func(c *call) (map[string]interface{}, *ipaError) {
			return setRuleEnabled(c, "sudorule", false, "")
		}},
		&command{name: "sudorule_add_option", args: []*param{key()},
			options: join([]*param{optList("ipasudoopt").withCLI("sudooption").req()}, outputOpts()),
			run:     func(c *call) (map[string]interface{}, *ipaError) { return sudoOption(c, true) }},
		&command{name: "sudorule_remove_option", args: []*param{key()},
			options: join([]*param{optList("ipasudoopt").withCLI("sudooption").req()}, outputOpts()),
			run:     func(c *call) (map[string]interface{}, *ipaError) { return sudoOption(c, false) }},
	)
}

func categoryGuard(category, reason string) func(c *call, e *entry, add bool) *ipaError {
	return func(c *call, e *entry, add bool) *ipaError {
		if add && isAll(e, category) {
			return errMutuallyExclusive(reason)
		}
		return nil
	}
}

// refuseRunasAll keeps sudo's ALL keyword out of the run-as user names.
// sudorule_add_runasuser.pre_callback (sudorule.py) loops over each key in
// the options, so one sent with no name fails (givenNone).
func refuseRunasAll(c *call, add bool) *ipaError {
	if !add {
		return nil
	}
	for _, kind := range []string{"user", "group"} {
		if c.givenNone(kind) {
			return errInternal()
		}
		for _, name := range c.strs(kind) {
			if strings.ToUpper(name) == "ALL" {
				return errValidation("runas-user", "RunAsUser does not accept '"+name+"' as a "+kind+" name")
			}
		}
	}
	return nil
}

// checkOrderUnique refuses an order another rule already has.
func checkOrderUnique(c *call, self *entry) *ipaError {
	if !c.set("sudoorder") {
		return nil
	}
	order := formatInt(c.integer("sudoorder"))
	for _, r := range c.dir.all("sudorule") {
		if r != self && r.first("sudoorder") == order {
			return errValidation("order", "order must be a unique value ("+order+" already used by "+r.key+")")
		}
	}
	return nil
}

func checkHostmask(s string) string {
	if _, err := parseHostmask(s); err != nil {
		return "invalid hostmask"
	}
	return ""
}

// parseHostmask reads an address or network as its network in CIDR form.
func parseHostmask(s string) (string, error) {
	if !strings.Contains(s, "/") {
		ip := net.ParseIP(s)
		if ip == nil {
			return "", &net.ParseError{Type: "IP address", Text: s}
		}
		bits := 128
		if ip.To4() != nil {
			bits = 32
		}
		s += "/" + strconv.Itoa(bits)
	}
	_, network, err := net.ParseCIDR(s)
	if err != nil {
		return "", err
	}
	return network.String(), nil
}

func changeHostmasks(c *call, e *entry, add bool) int {
	list := append([]string(nil), e.attrs["hostmask"]...)
	n := 0
	for _, m := range c.strs("hostmask") {
		norm, err := parseHostmask(m)
		if err != nil {
			continue
		}
		i := indexOf(list, norm)
		switch {
		case add && i < 0:
			list = append(list, norm)
			n++
		case !add && i >= 0:
			list = append(list[:i], list[i+1:]...)
			n++
		}
	}
	e.set("hostmask", list...)
	return n
}

// setRuleEnabled sets ipaenabledflag; a rule already in that state is fine.
// HBAC rules answer with a summary and value, sudo rules with the flag alone.
func setRuleEnabled(c *call, kind string, enabled bool, verb string) (map[string]interface{}, *ipaError) {
	t := objtypes[kind]
	e := c.dir.get(kind, c.str("cn"))
	if e == nil {
		return nil, notFound(t, c.str("cn"))
	}
	flag := "FALSE"
	if enabled {
		flag = "TRUE"
	}
	e.set("ipaenabledflag", flag)
	if verb == "" {
		return map[string]interface{}{"result": true}, nil
	}
	return flagOutput(verb+" "+t.label+` "`+e.key+`"`, e.key), nil
}

// sudoOption adds or removes sudo options, one value at a time as FreeIPA
// does, so the first duplicate or missing option ends the command.
func sudoOption(c *call, add bool) (map[string]interface{}, *ipaError) {
	t := objtypes["sudorule"]
	e := c.dir.get("sudorule", c.str("cn"))
	if e == nil {
		return nil, notFound(t, c.str("cn"))
	}
	opts := c.strs("ipasudoopt")
	list := append([]string(nil), e.attrs["ipasudoopt"]...)
	for _, o := range opts {
		if strings.TrimSpace(o) == "" {
			return nil, errEmptyModlist()
		}
		i := indexOf(list, o)
		switch {
		case add && i >= 0:
			return nil, errDuplicate("This entry already exists")
		case add:
			list = append(list, o)
		case i < 0:
			return nil, errAttrValueNotFound("ipasudoopt", o)
		default:
			list = append(list[:i], list[i+1:]...)
		}
	}
	e.set("ipasudoopt", list...)
	return entryOutput(nil, e.key, renderEntry(c.dir, e, viewFrom(c, false))), nil
}
