package main

import (
	"strings"
)

var zoneObjectClasses = []string{"top", "idnsrecord", "idnszone"}

// SOA timers of a new zone.
var zoneDefaults = []struct{ attr, value string }{
	{"idnssoarefresh", "3600"}, {"idnssoaretry", "900"}, {"idnssoaexpire", "1209600"},
	{"idnssoaminimum", "3600"}, {"idnsallowquery", "any;"}, {"idnsallowtransfer", "none;"},
	{"idnsallowdynupdate", "FALSE"}, {"idnssecinlinesigning", "FALSE"},
}

func zoneKey() *param {
	return opt("idnsname").withCLI("name").withNorm(normalizeZone).withCheck(checkDNSName)
}

func zoneAttrs() []*param {
	ttl := func(name, cli string) *param {
		p := intAttr(name).withCLI(cli)
		zero := int64(0)
		p.min = &zero
		return p
	}
	return []*param{
		opt("name_from_ip").withCheck(func(s string) string {
			if _, ok := reverseZoneName(s); !ok {
				return "invalid IP network format"
			}
			return ""
		}),
		strs("idnsforwarders").withCLI("forwarder"),
		str("idnsforwardpolicy").withCLI("forward_policy").withCheck(func(s string) string {
			if s != "only" && s != "first" && s != "none" {
				return "must be one of 'only', 'first', 'none'"
			}
			return ""
		}),
		str("idnssoamname").withCLI("name_server"),
		str("idnssoarname").withCLI("admin_email").withNorm(normalizeZonemgr),
		// dns.py declares the serial deprecated: FreeIPA keeps it itself.
		intAttr("idnssoaserial").withCLI("serial").deprecate(),
		intAttr("idnssoarefresh").withCLI("refresh").keep(),
		intAttr("idnssoaretry").withCLI("retry").keep(),
		intAttr("idnssoaexpire").withCLI("expire").keep(),
		intAttr("idnssoaminimum").withCLI("minimum").keep(),
		ttl("dnsttl", "ttl"),
		ttl("dnsdefaultttl", "default_ttl"),
		str("dnsclass"),
		str("idnsupdatepolicy").withCLI("update_policy"),
		boolAttr("idnsallowdynupdate").withCLI("dynamic_update"),
		str("idnsallowquery").withCLI("allow_query").withNorm(normalizeBindACI),
		str("idnsallowtransfer").withCLI("allow_transfer").withNorm(normalizeBindACI),
		boolAttr("idnsallowsyncptr").withCLI("allow_sync_ptr"),
		boolAttr("idnssecinlinesigning").withCLI("dnssec"),
		str("nsec3paramrecord").withCLI("nsec3param_rec"),
	}
}

func dnsCommands() []*command {
	key := func() *param { return zoneKey().withCheck(nil).req() }
	addKey := zoneKey().req()
	addKey.deflt = func(c *call) interface{} {
		if name, ok := reverseZoneName(c.str("name_from_ip")); ok && c.set("name_from_ip") {
			return name
		}
		return nil
	}
	findAttrs := append([]*param{zoneKey().withCheck(nil)}, zoneAttrs()...)
	findAttrs[0].attr = "idnsname"
	findAttrs = append(findAttrs, boolAttr("idnszoneactive").withCLI("zone_active"))
	for _, p := range findAttrs {
		p.check = nil
	}
	cmds := []*command{
		{name: "dnszone_add", args: []*param{addKey},
			options: join(zoneAttrs(), attrOpts(), []*param{flagOpt("skip_overlap_check"), flagOpt("force"),
				flagOpt("skip_nameserver_check"), opt("ip_address")}, outputOpts()),
			run: zoneAdd},
		{name: "dnszone_show", args: []*param{key()}, options: showOpts(), run: zoneShow},
		{name: "dnszone_mod", args: []*param{key()},
			options: join(zoneAttrs(), attrOpts(), []*param{strs("delattr").noAttr(), flagOpt("rights"),
				flagOpt("force")}, outputOpts()),
			run: zoneMod},
		{name: "dnszone_del", args: []*param{key().many()}, options: []*param{flagOpt("continue")}, run: zoneDel},
		{name: "dnszone_find", args: []*param{criteriaArg()},
			options: join(findAttrs, findOpts(), []*param{flagOpt("forward_only")}), run: zoneFind},
		{name: "dnszone_enable", args: []*param{key()}, run: func(c *call) (map[string]interface{}, *ipaError) {
			return zoneSetActive(c, true)
		}},
		{name: "dnszone_disable", args: []*param{key()}, run: func(c *call) (map[string]interface{}, *ipaError) {
			return zoneSetActive(c, false)
		}},
		{name: "dns_is_enabled", run: func(c *call) (map[string]interface{}, *ipaError) {
			return map[string]interface{}{"summary": nil, "result": true, "value": nil}, nil
		}},
	}
	return append(cmds, recordCommands()...)
}

func defaultUpdatePolicy(zone string) string {
	if strings.HasSuffix(zone, ".in-addr.arpa.") || strings.HasSuffix(zone, ".ip6.arpa.") {
		return "grant " + realm + " krb5-subdomain " + zone + " PTR;"
	}
	return "grant " + realm + " krb5-self * A; grant " + realm + " krb5-self * AAAA; grant " + realm + " krb5-self * SSHFP;"
}

// nameResolvable says whether a name has an address: the server itself, or
// a name with A or AAAA records in one of the simulator's zones.
func nameResolvable(d *directory, fqdn string) bool {
	fqdn = strings.ToLower(fqdn)
	if fqdn == serverName {
		return true
	}
	for _, z := range d.all("dnszone") {
		var holder *entry
		switch {
		case fqdn == z.key:
			holder = z
		case strings.HasSuffix(fqdn, "."+z.key):
			holder = d.get("dnsrecord", recordKey(z.key, strings.TrimSuffix(fqdn, "."+z.key)))
		}
		if holder != nil && (holder.has("arecord") || holder.has("aaaarecord")) {
			return true
		}
	}
	return false
}

func checkNameserver(d *directory, zone, ns string) *ipaError {
	name := absoluteName(ns, zone)
	if !nameResolvable(d, name) {
		return errNotFound("Nameserver '" + name + "' does not have a corresponding A/AAAA record")
	}
	return nil
}

func zoneValue(c *call, zone string) interface{} { return encodeDNSName(zone, c.ver) }

func zoneOutput(summary interface{}, c *call, e *entry, v view) map[string]interface{} {
	return map[string]interface{}{"summary": summary, "value": zoneValue(c, e.key), "result": renderEntry(c.dir, e, v)}
}

func zoneAdd(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := objtypes["dnszone"]
	zone := c.str("idnsname")
	if d.get("dnszone", zone) != nil {
		return nil, duplicate(t, zone)
	}
	skipNS := c.flag("skip_nameserver_check") || c.flag("force")
	if ns := c.str("idnssoamname"); ns != "" && !skipNS {
		if err := checkNameserver(d, zone, ns); err != nil {
			return nil, err
		}
	}
	e := newEntry("dnszone", zone)
	e.set("objectclass", zoneObjectClasses...)
	e.set("idnsname", zone)
	e.set("idnszoneactive", "TRUE")
	e.set("idnssoamname", serverName)
	e.set("idnssoarname", "hostmaster")
	e.set("idnssoaserial", formatInt(c.now.Unix()))
	e.set("idnsupdatepolicy", defaultUpdatePolicy(zone))
	for _, x := range zoneDefaults {
		e.set(x.attr, x.value)
	}
	e.set("nsrecord", serverName)
	ch := attrChanges(c, "name_from_ip")
	if err := applyAttrOptions(c, nil, ch); err != nil {
		return nil, err
	}
	for attr, vals := range ch {
		if vals != nil {
			e.set(attr, vals...)
		}
	}
	d.put(e)
	v := viewFrom(c, true)
	for a := range e.attrs {
		v.extra = append(v.extra, a)
	}
	return zoneOutput(nil, c, e, v), nil
}

func existingZone(c *call, zone string) (*entry, *ipaError) {
	e := c.dir.get("dnszone", zone)
	if e == nil {
		return nil, notFound(objtypes["dnszone"], zone)
	}
	return e, nil
}

func zoneShow(c *call) (map[string]interface{}, *ipaError) {
	e, err := existingZone(c, c.str("idnsname"))
	if err != nil {
		return nil, err
	}
	return zoneOutput(nil, c, e, viewFrom(c, true)), nil
}

func zoneMod(c *call) (map[string]interface{}, *ipaError) {
	if err := refuseRemoval(c); err != nil {
		return nil, err
	}
	// The name server is checked before the directory is reached.
	if c.has("idnssoamname") && !c.set("idnssoamname") {
		return nil, errValidation("name_server", "is required")
	}
	e, err := existingZone(c, c.str("idnsname"))
	if err != nil {
		return nil, err
	}
	ch := attrChanges(c, "name_from_ip")
	if err := applyAttrOptions(c, e, ch); err != nil {
		return nil, err
	}
	if err := keepSOANames(ch); err != nil {
		return nil, err
	}
	if ns := ch["idnssoamname"]; len(ns) > 0 && !c.flag("force") && fold(ns[0]) != serverName {
		if err := checkNameserver(c.dir, e.key, ns[0]); err != nil {
			return nil, err
		}
	}
	real := realChanges(e, ch)
	if len(real) == 0 {
		return nil, errEmptyModlist()
	}
	real.applyTo(e)
	v := viewFrom(c, false)
	v.extra = real.attrs()
	return zoneOutput(nil, c, e, v), nil
}

// keepSOANames refuses a change that removes a SOA name: the idnsZone
// object class requires both.
func keepSOANames(ch changes) *ipaError {
	for _, a := range []struct{ attr, ldap string }{{"idnssoamname", "idnsSOAmName"}, {"idnssoarname", "idnsSOArName"}} {
		if vals, ok := ch[a.attr]; ok && len(vals) == 0 {
			return errObjectclassViolation(`missing attribute "` + a.ldap + `" required by object class "idnsZone"`)
		}
	}
	return nil
}

func zoneDel(c *call) (map[string]interface{}, *ipaError) {
	d := c.dir
	t := objtypes["dnszone"]
	deleted := []interface{}{}
	failed := []interface{}{}
	var names []string
	for _, zone := range c.strs("idnsname") {
		e := d.get("dnszone", zone)
		if e == nil {
			if !c.flag("continue") {
				return nil, notFound(t, zone)
			}
			failed = append(failed, zoneValue(c, zone))
			continue
		}
		for _, r := range zoneRecords(d, e.key) {
			d.remove(r)
		}
		d.remove(e)
		deleted = append(deleted, zoneValue(c, e.key))
		names = append(names, e.key)
	}
	return map[string]interface{}{
		"summary": `Deleted DNS zone "` + strings.Join(names, ",") + `"`,
		"value":   deleted,
		"result":  map[string]interface{}{"failed": failed},
	}, nil
}

func zoneFind(c *call) (map[string]interface{}, *ipaError) {
	out := runFind(c, findSpec{kind: "dnszone"})
	out["summary"] = nil
	return out, nil
}

// zoneSetActive enables or disables a zone; the state it is in already is fine.
func zoneSetActive(c *call, active bool) (map[string]interface{}, *ipaError) {
	e, err := existingZone(c, c.str("idnsname"))
	if err != nil {
		return nil, err
	}
	verb, flag := "Disabled", "FALSE"
	if active {
		verb, flag = "Enabled", "TRUE"
	}
	e.set("idnszoneactive", flag)
	return map[string]interface{}{"summary": verb + ` DNS zone "` + e.key + `"`, "result": true,
		"value": zoneValue(c, e.key)}, nil
}

// zoneRecords lists the record entries of a zone (not its apex) by name.
func zoneRecords(d *directory, zone string) []*entry {
	var out []*entry
	for _, r := range d.all("dnsrecord") {
		if recordZone(r) == zone {
			out = append(out, r)
		}
	}
	return out
}
