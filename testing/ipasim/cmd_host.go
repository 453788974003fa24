package main

import (
	"net"
	"regexp"
	"strings"
)

var (
	dnsLabel   = regexp.MustCompile(`^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$`)
	macPattern = regexp.MustCompile(`^([a-fA-F0-9]{2}[:|\-]?){5}[a-fA-F0-9]{2}$`)
)

var hostObjectClasses = []string{"ipaobject", "nshost", "ipahost", "pkiuser", "ipaservice", "krbprincipalaux",
	"krbprincipal", "ieee802device", "ipasshhost", "top", "ipaSshGroupOfPubKeys"}

func normalizeHostname(s string) string { return strings.TrimSuffix(strings.ToLower(s), ".") }

func checkHostname(s string) string {
	if !strings.Contains(s, ".") {
		return "invalid domain-name: not fully qualified"
	}
	for _, label := range strings.Split(s, ".") {
		if !dnsLabel.MatchString(label) {
			return "invalid domain-name: only letters, numbers, '-' are allowed. DNS label may not start or end with '-'"
		}
	}
	return ""
}

func checkMAC(s string) string {
	if !macPattern.MatchString(s) {
		return "Must be of the form HH:HH:HH:HH:HH:HH, where each H is a hexadecimal character."
	}
	return ""
}

func checkIP(s string) string {
	if net.ParseIP(s) == nil {
		return "invalid IP address format"
	}
	return ""
}

func hostKey() *param { return opt("fqdn").withCLI("hostname").withNorm(normalizeHostname).req() }

// hostAttrs are the host attributes add, mod and find share.
func hostAttrs() []*param {
	return []*param{
		str("description").withCLI("desc"), str("l").withCLI("locality"), str("nshostlocation").withCLI("location"),
		str("nshardwareplatform").withCLI("platform"), str("nsosversion").withCLI("os"),
	}
}

func hostCommands() []*command {
	managedby := memberSpec{attr: "managedby", report: "managedby", kinds: []string{"host"}}
	cmds := []*command{
		{name: "host_add", args: []*param{hostKey().withCheck(checkHostname)},
			options: join(hostAttrs(), []*param{password("userpassword").withCLI("password"), flagOpt("random"),
				certs("usercertificate"), strs("macaddress").withNorm(strings.ToUpper).withCheck(checkMAC),
				strs("ipasshpubkey").withCLI("sshpubkey").withNorm(normalizeSSHKey).withCheck(checkSSHKey),
				strs("userclass").withCLI("class"), str("ipaassignedidview").withCLI("idview"),
				strs("krbprincipalauthind").withCLI("auth_ind")}, ticketFlagParams(), attrOpts(),
				[]*param{flagOpt("force"), flagOpt("no_reverse"), opt("ip_address").withCheck(checkIP)}, outputOpts()),
			run: hostAdd},
		{name: "host_show", args: []*param{hostKey()}, options: join(showOpts(), []*param{opt("out")}), run: hostShow},
		{name: "host_mod", args: []*param{hostKey()},
			options: join(hostAttrs(), []*param{password("userpassword").withCLI("password"), flagOpt("random"),
				certs("usercertificate"), strs("krbprincipalname").withCLI("principalname").noAttr(),
				strs("macaddress").withNorm(strings.ToUpper).withCheck(checkMAC),
				strs("ipasshpubkey").withCLI("sshpubkey").withNorm(normalizeSSHKey).withCheck(checkSSHKey),
				strs("userclass").withCLI("class"), str("ipaassignedidview").withCLI("idview"),
				strs("krbprincipalauthind").withCLI("auth_ind")}, ticketFlagParams(), attrOpts(),
				[]*param{strs("delattr").noAttr(), flagOpt("rights"), flagOpt("updatedns")}, outputOpts()),
			run: hostMod},
		{name: "host_del", args: []*param{hostKey().many()}, options: []*param{flagOpt("continue"), flagOpt("updatedns")},
			run: hostDel},
		{name: "host_find", args: []*param{criteriaArg()},
			options: join([]*param{str("fqdn").withCLI("hostname").withNorm(normalizeHostname)}, hostAttrs(),
				[]*param{certs("usercertificate"), strs("macaddress").withNorm(strings.ToUpper),
					strs("userclass").withCLI("class"), str("ipaassignedidview").withCLI("idview"),
					strs("krbprincipalauthind").withCLI("auth_ind")}, findOpts(),
				membershipFilters("hostgroup", "netgroup", "role", "hbacrule", "sudorule"),
				[]*param{optList("enroll_by_user"), optList("not_enroll_by_user"), optList("man_by_host"),
					optList("not_man_by_host"), optList("man_host"), optList("not_man_host")}),
			run: hostFind},
		{name: "host_disable", args: []*param{hostKey()}, run: hostDisable},
	}
	cmds = append(cmds, memberCommands("host", "host_add_managedby", "host_remove_managedby", managedby, hostKey, nil, nil)...)
	cmds = append(cmds, keytabCommands("host", hostKey)...)
	cmds = append(cmds, certCommands("host", hostKey)...)
	cmds = append(cmds, principalCommands("host", hostKey)...)
	return cmds
}

func hostAdd(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := objtypes["host"]
	fqdn := c.str("fqdn")
	if d.get("host", fqdn) != nil {
		return nil, duplicate(t, fqdn)
	}
	if !c.flag("force") && !c.has("ip_address") {
		return nil, errDNSNotARecord(fqdn)
	}
	if err := checkCertificates(c, "usercertificate"); err != nil {
		return nil, err
	}
	e := newEntry("host", fqdn)
	e.set("objectclass", hostObjectClasses...)
	e.set("ipauniqueid", newUUID(c.sim.random))
	e.set("fqdn", fqdn)
	ch := attrChanges(c)
	ticketFlagChange(c, nil, ch)
	if err := applyAttrOptions(c, nil, ch); err != nil {
		return nil, err
	}
	ch.applyTo(e)
	e.set("cn", fqdn)
	e.set("serverhostname", strings.SplitN(fqdn, ".", 2)[0])
	e.links["managedby"] = []ref{e.ref()}
	random := ""
	if c.flag("random") {
		random = generatePassword(c.sim.random)
		e.set("userpassword", random)
	}
	if !e.has("userpassword") {
		principal := "host/" + fqdn + "@" + realm
		e.set("krbprincipalname", principal)
		e.set("krbcanonicalname", principal)
	}
	d.put(e)
	v := viewFrom(c, true)
	v.extra = append(ch.attrs(), "objectclass", "ipauniqueid", "fqdn")
	out := renderEntry(d, e, v)
	finishHost(c, e, out, v, "add")
	if random != "" {
		out["randompassword"] = random
	}
	return entryOutput(summaryFor("Added", t, fqdn), fqdn, out), nil
}

// finishHost adds the fields FreeIPA computes for a host reply.
func finishHost(c *call, e *entry, out map[string]interface{}, v view, mode string) {
	delete(out, "krbticketflags")
	if v.all {
		if vals := e.attrs["krbticketflags"]; len(vals) > 0 {
			out[map[bool]string{true: "krbTicketFlags", false: "krbticketflags"}[v.raw]] = encodeValues("krbticketflags", vals, v)
		}
	}
	if v.raw {
		return
	}
	addSSHFingerprints(out)
	if mode == "find" {
		return
	}
	addCertificateSummary(e, out)
	out["has_password"] = e.has("userpassword")
	out["has_keytab"] = e.has("krbprincipalkey") && !e.has("userpassword")
	addTicketFlags(c, e, out)
}

// existingHost finds the host a command names, a short name included, as
// FreeIPA's host get_dn does.
func existingHost(c *call) (*entry, *ipaError) {
	name := c.str(objtypes["host"].pkey)
	e, err := resolveHost(c.dir, name)
	if err != nil {
		return nil, err
	}
	if e == nil {
		return nil, notFound(objtypes["host"], name)
	}
	return e, nil
}

func hostShow(c *call) (map[string]interface{}, *ipaError) {
	e, err := existingHost(c)
	if err != nil {
		return nil, err
	}
	v := viewFrom(c, true)
	out := renderEntry(c.dir, e, v)
	finishHost(c, e, out, v, "show")
	return entryOutput(nil, e.key, out), nil
}

func hostMod(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := objtypes["host"]
	e, err := existingHost(c)
	if err != nil {
		return nil, err
	}
	if err := checkCertificates(c, "usercertificate"); err != nil {
		return nil, err
	}
	// An existing one-time password may be reset; an enrolled host (keys and
	// no password) gets none.
	if (c.set("userpassword") || c.flag("random")) && e.has("krbprincipalkey") && !e.has("userpassword") {
		return nil, errValidation("password", "Password cannot be set on enrolled host.")
	}
	ch := attrChanges(c)
	ticketFlagChange(c, e, ch)
	if c.set("krbprincipalname") {
		if e.has("krbprincipalname") {
			return nil, errACI("Principal name already set, it is unchangeable.")
		}
		var principals []string
		for _, p := range c.strs("krbprincipalname") {
			principals = append(principals, normalizePrincipal(p))
		}
		ch["krbprincipalname"] = principals
		ch["krbcanonicalname"] = principals[:1]
	}
	if err := applyAttrOptions(c, e, ch); err != nil {
		return nil, err
	}
	revokeRemoved(c, e, c.str("fqdn"), ch)
	random := ""
	if c.flag("random") {
		random = generatePassword(c.sim.random)
		ch["userpassword"] = []string{random}
	}
	real := realChanges(e, ch)
	// The directory keeps a password hashed, so the entry read back never
	// equals the one given: a one-time password given again is written
	// again, never an EmptyModlist (baseldap.py, LDAPUpdate.execute).
	if c.set("userpassword") && ch["userpassword"] != nil {
		real["userpassword"] = ch["userpassword"]
	}
	if len(real) == 0 {
		return nil, errEmptyModlist()
	}
	real.applyTo(e)
	v := viewFrom(c, false)
	v.extra = real.attrs()
	out := renderEntry(d, e, v)
	finishHost(c, e, out, v, "mod")
	if random != "" {
		out["randompassword"] = random
	}
	return entryOutput(summaryFor("Modified", t, e.key), e.key, out), nil
}

func hostDel(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := objtypes["host"]
	return deleteKeys(c, t, c.strs("fqdn"), "Deleted", func(fqdn string) (string, *ipaError) {
		e, err := resolveHost(d, fqdn)
		if err != nil {
			return "", err
		}
		if e == nil {
			return "", notFound(t, fqdn)
		}
		// A host takes its services with it, each deleted as service_del
		// deletes it.
		for _, s := range hostServices(d, e) {
			revokeFound(findHeld(c, s, s.key, nil))
			d.remove(s)
		}
		revokeFound(findHeld(c, e, fqdn, nil))
		d.remove(e)
		return e.key, nil
	})
}

func hostFind(c *call) (map[string]interface{}, *ipaError) {
	spec := findSpec{kind: "host", finish: func(e *entry, out map[string]interface{}) {
		finishHost(c, e, out, viewFrom(c, true), "find")
	}}
	return runFind(c, spec), nil
}

// hostDisable disables the host's services first, then its certificates
// and key; it did nothing when none of them had anything to disable.
func hostDisable(c *call) (map[string]interface{}, *ipaError) {
	e, err := existingHost(c)
	if err != nil {
		return nil, err
	}
	done := false
	for _, s := range hostServices(c.dir, e) {
		done = disableCredentials(c, s, s.key) || done
	}
	done = disableCredentials(c, e, c.str("fqdn")) || done
	if !done {
		return nil, errAlreadyInactive()
	}
	return flagOutput(`Disabled host "`+c.str("fqdn")+`"`, c.str("fqdn")), nil
}

// hostServices are the services whose principals name the host.
func hostServices(d *directory, host *entry) []*entry {
	var out []*entry
	for _, s := range d.all("service") {
		if strings.EqualFold(principalHost(s.key), host.key) {
			out = append(out, s)
		}
	}
	return out
}

// disableCredentials revokes and drops a host's or service's certificates
// and drops its key, reporting whether there was anything to do.
func disableCredentials(c *call, e *entry, named string) bool {
	done := disableCertificates(c, e, named)
	if e.has("krbprincipalkey") {
		e.set("krbprincipalkey")
		done = true
	}
	return done
}
