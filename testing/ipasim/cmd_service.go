package main

import "strings"

var serviceObjectClasses = []string{"krbprincipal", "krbprincipalaux", "krbticketpolicyaux", "ipaobject",
	"ipaservice", "pkiuser", "ipakrbprincipal", "top"}

// normalizeServicePrincipal appends the realm and keeps the case.
func normalizeServicePrincipal(s string) string {
	if s != "" && !strings.Contains(s, "@") {
		return s + "@" + realm
	}
	return s
}

func checkServicePrincipal(s string) string {
	name := strings.SplitN(s, "@", 2)[0]
	parts := strings.Split(name, "/")
	if len(parts) != 2 || parts[0] == "" || parts[1] == "" {
		return "Service principal is required"
	}
	return ""
}

// principalHost is the host part of service/host@REALM.
func principalHost(p string) string {
	name := strings.SplitN(p, "@", 2)[0]
	if i := strings.IndexByte(name, '/'); i >= 0 {
		return name[i+1:]
	}
	return ""
}

func serviceKey() *param {
	return opt("krbcanonicalname").withCLI("canonical_principal").withNorm(normalizeServicePrincipal).req()
}

func serviceAttrs() []*param {
	return []*param{certs("usercertificate"), strs("ipakrbauthzdata").withCLI("pac_type"),
		strs("krbprincipalauthind").withCLI("auth_ind")}
}

func serviceCommands() []*command {
	managedby := memberSpec{attr: "managedby", report: "managedby", kinds: []string{"host"}}
	cmds := []*command{
		{name: "service_add", args: []*param{serviceKey().withCheck(checkServicePrincipal)},
			options: join(serviceAttrs(), ticketFlagParams(), attrOpts(),
				[]*param{flagOpt("force"), flagOpt("skip_host_check")}, outputOpts()),
			run: serviceAdd},
		{name: "service_show", args: []*param{serviceKey()}, options: join(showOpts(), []*param{opt("out")}), run: serviceShow},
		{name: "service_mod", args: []*param{serviceKey()},
			options: join([]*param{strs("krbprincipalname").withCLI("principal").withNorm(normalizeServicePrincipal)},
				serviceAttrs(), ticketFlagParams(), attrOpts(), []*param{strs("delattr").noAttr(), flagOpt("rights")},
				outputOpts()),
			run: serviceMod},
		{name: "service_del", args: []*param{serviceKey().many()}, options: []*param{flagOpt("continue")}, run: serviceDel},
		{name: "service_find", args: []*param{criteriaArg()},
			options: join([]*param{str("krbcanonicalname").withCLI("canonical_principal").withNorm(normalizeServicePrincipal),
				strs("krbprincipalname").withCLI("principal").withNorm(normalizeServicePrincipal),
				strs("ipakrbauthzdata").withCLI("pac_type"), strs("krbprincipalauthind").withCLI("auth_ind")},
				findOpts(), []*param{optList("man_by_host"), optList("not_man_by_host")}),
			run: serviceFind},
		{name: "service_disable", args: []*param{serviceKey()}, run: serviceDisable},
	}
	cmds = append(cmds, memberCommands("service", "service_add_host", "service_remove_host", managedby, serviceKey, nil, nil)...)
	cmds = append(cmds, keytabCommands("service", serviceKey)...)
	cmds = append(cmds, certCommands("service", serviceKey)...)
	cmds = append(cmds, principalCommands("service", serviceKey)...)
	return cmds
}

func serviceAdd(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := objtypes["service"]
	principal := c.str("krbcanonicalname")
	service := strings.SplitN(principal, "/", 2)[0]
	hostname := normalizeHostname(principalHost(principal))
	if strings.EqualFold(service, "host") && !c.flag("force") {
		return nil, errHostService()
	}
	host := d.get("host", hostname)
	if host == nil && !c.flag("skip_host_check") {
		return nil, errNotFound("The host '" + hostname + "' does not exist to add a service to.")
	}
	if !c.flag("force") {
		return nil, errDNSNotARecord(hostname)
	}
	if d.get("service", principal) != nil {
		return nil, duplicate(t, principal)
	}
	if err := checkCertificates(c, "usercertificate"); err != nil {
		return nil, err
	}
	e := newEntry("service", principal)
	e.set("objectclass", serviceObjectClasses...)
	e.set("ipauniqueid", newUUID(c.sim.random))
	e.set("krbprincipalname", principal)
	e.set("krbcanonicalname", principal)
	ch := attrChanges(c)
	ticketFlagChange(c, nil, ch)
	if err := applyAttrOptions(c, nil, ch); err != nil {
		return nil, err
	}
	ch.applyTo(e)
	if host != nil {
		e.links["managedby"] = []ref{host.ref()}
	}
	d.put(e)
	v := viewFrom(c, true)
	v.extra = append(ch.attrs(), "objectclass", "ipauniqueid")
	out := renderEntry(d, e, v)
	finishService(c, e, out, v, "add")
	return entryOutput(summaryFor("Added", t, principal), principal, out), nil
}

// finishService adds the fields FreeIPA computes for a service reply.
func finishService(c *call, e *entry, out map[string]interface{}, v view, mode string) {
	delete(out, "krbticketflags")
	if v.raw {
		return
	}
	addCertificateSummary(e, out)
	if mode == "show" || mode == "find" {
		out["has_keytab"] = e.has("krbprincipalkey")
	}
	addTicketFlags(c, e, out)
}

func existingService(c *call) (*entry, *ipaError) { return existingEntry(c, "service") }

func serviceShow(c *call) (map[string]interface{}, *ipaError) {
	e, err := existingService(c)
	if err != nil {
		return nil, err
	}
	v := viewFrom(c, true)
	out := renderEntry(c.dir, e, v)
	finishService(c, e, out, v, "show")
	return entryOutput(nil, e.key, out), nil
}

func serviceMod(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := objtypes["service"]
	e, err := existingService(c)
	if err != nil {
		return nil, err
	}
	if err := checkCertificates(c, "usercertificate"); err != nil {
		return nil, err
	}
	ch := attrChanges(c)
	ticketFlagChange(c, e, ch)
	if err := applyAttrOptions(c, e, ch); err != nil {
		return nil, err
	}
	revokeRemoved(c, e, c.str("krbcanonicalname"), ch)
	real := realChanges(e, ch)
	if len(real) == 0 {
		return nil, errEmptyModlist()
	}
	real.applyTo(e)
	v := viewFrom(c, false)
	v.extra = real.attrs()
	out := renderEntry(d, e, v)
	finishService(c, e, out, v, "mod")
	return entryOutput(summaryFor("Modified", t, e.key), e.key, out), nil
}

func serviceDel(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := objtypes["service"]
	return deleteKeys(c, t, c.strs("krbcanonicalname"), "Deleted", func(principal string) (string, *ipaError) {
		e := d.get("service", principal)
		if e == nil {
			return "", notFound(t, principal)
		}
		revokeFound(findHeld(c, e, principal, nil))
		d.remove(e)
		return e.key, nil
	})
}

func serviceFind(c *call) (map[string]interface{}, *ipaError) {
	return runFind(c, findSpec{kind: "service", finish: func(e *entry, out map[string]interface{}) {
		finishService(c, e, out, viewFrom(c, true), "find")
	}}), nil
}

func serviceDisable(c *call) (map[string]interface{}, *ipaError) {
	e, err := existingService(c)
	if err != nil {
		return nil, err
	}
	if !disableCredentials(c, e, c.str("krbcanonicalname")) {
		return nil, errAlreadyInactive()
	}
	return flagOutput(`Disabled service "`+c.str("krbcanonicalname")+`"`, c.str("krbcanonicalname")), nil
}
