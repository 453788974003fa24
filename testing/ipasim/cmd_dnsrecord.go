package main

import "strings"

var recordObjectClasses = []string{"top", "idnsrecord"}

const (
	noAddOptions = "No options to add a specific record provided.\n" +
		"Command help may be consulted for all supported record types."
	noModOptions = "No options to modify a specific record provided."
	noDelOptions = "Neither --del-all nor options to delete a specific record provided.\n" +
		"Command help may be consulted for all supported record types."
)

func recordZoneArg() *param {
	return opt("dnszoneidnsname").withCLI("dnszoneidnsname").withNorm(normalizeZone).req()
}

func recordNameArg() *param { return opt("idnsname").withCLI("name").withCheck(checkDNSName).req() }

func recordTTL() []*param {
	ttl := intAttr("dnsttl").withCLI("ttl")
	zero := int64(0)
	ttl.min = &zero
	return []*param{ttl, str("dnsclass")}
}

func recordCommands() []*command {
	return []*command{
		{name: "dnsrecord_add", args: []*param{recordZoneArg(), recordNameArg()},
			options: join(recordTTL(), recordParams(true, true), attrOpts(),
				[]*param{flagOpt("force"), flagOpt("structured")}, outputOpts()),
			run: recordAdd},
		{name: "dnsrecord_show", args: []*param{recordZoneArg(), recordNameArg().withCheck(nil)},
			options: join(showOpts(), []*param{flagOpt("structured")}), run: recordShow},
		{name: "dnsrecord_mod", args: []*param{recordZoneArg(), recordNameArg().withCheck(nil)},
			options: join(recordTTL(), recordParams(true, false), attrOpts(),
				[]*param{strs("delattr").noAttr(), flagOpt("rights"), flagOpt("structured"),
					opt("rename").withCheck(checkDNSName)}, outputOpts()),
			run: recordMod},
		{name: "dnsrecord_del", args: []*param{recordZoneArg(), recordNameArg().withCheck(nil)},
			options: join(recordTTL(), recordParams(false, false),
				[]*param{flagOpt("del_all"), flagOpt("structured"), flagOpt("raw")}),
			run: recordDel},
		{name: "dnsrecord_delentry", args: []*param{recordZoneArg(), recordNameArg().withCheck(nil).many()},
			options: []*param{flagOpt("continue")}, run: recordDelentry},
		{name: "dnsrecord_find", args: []*param{recordZoneArg(), criteriaArg()},
			options: join([]*param{str("idnsname").withCLI("name")}, recordTTL(), recordParams(false, false),
				findOpts(), []*param{flagOpt("structured")}),
			run: recordFind},
	}
}

// rrset is the entry that holds one name's records: the zone entry for the
// apex, else the record entry. name is the name as the request gave it.
type rrset struct {
	zone   *entry
	holder *entry
	name   string
	apex   bool
}

// locate resolves the zone and record name of a call. An absolute name is
// made relative to the zone; the zone itself is the apex "@".
func locate(c *call) (*rrset, *ipaError) {
	zone, err := existingZone(c, c.str("dnszoneidnsname"))
	if err != nil {
		return nil, err
	}
	name := c.str("idnsname")
	if strings.HasSuffix(name, ".") {
		lower := strings.ToLower(name)
		switch {
		case lower == zone.key:
			name = apexName
		case strings.HasSuffix(lower, "."+zone.key):
			name = name[:len(name)-len(zone.key)-1]
		default:
			return nil, errValidation("name", "out-of-zone data: record name must be a subdomain of the zone or a relative name")
		}
	}
	r := &rrset{zone: zone, name: name, apex: name == apexName}
	if r.apex {
		r.holder = zone
	} else {
		r.holder = c.dir.get("dnsrecord", recordKey(zone.key, name))
	}
	return r, nil
}

func (r *rrset) notFound() *ipaError { return notFound(objtypes["dnsrecord"], r.name) }

// recordValues collects the record values a call names per record attribute,
// building a value from its parts where those are given.
func recordValues(c *call, parts bool) (map[string][]string, *ipaError) {
	out := map[string][]string{}
	for _, t := range rrTypes {
		attr := t.attr()
		if c.has(attr) {
			out[attr] = dirValues(c.vals[attr])
		}
		if !parts || len(t.parts) == 0 {
			continue
		}
		var given []string
		any := false
		for _, p := range t.parts {
			v, ok := c.vals[t.partParam(p)]
			if ok {
				any = true
			}
			given = append(given, partValue(v))
		}
		if !any {
			continue
		}
		for i, p := range t.parts {
			if given[i] == "" {
				return nil, errRequirement(t.partParam(p))
			}
		}
		if c.set(attr) {
			return nil, errValidation(attr, `Raw value of a DNS record was already set by "`+attr+`" option`)
		}
		out[attr] = []string{strings.Join(given, " ")}
	}
	for attr, vals := range out {
		t, _ := rrTypeOf(attr)
		for _, v := range vals {
			if err := validateRecord(t, v); err != nil {
				return nil, err
			}
		}
	}
	return out, nil
}

// hasRecordOptions mirrors FreeIPA's check that a record command names at
// least one record value or record attribute.
func hasRecordOptions(c *call, allowEmpty bool) bool {
	for _, name := range []string{"setattr", "addattr", "delattr", "rename"} {
		if c.set(name) {
			return true
		}
	}
	for _, p := range c.cmd.options {
		if p.attr == "" && !strings.Contains(p.name, "_part_") {
			continue
		}
		if p.name == "setattr" || p.name == "addattr" {
			continue
		}
		if c.set(p.name) || (allowEmpty && c.has(p.name)) {
			return true
		}
	}
	return false
}

// recordView renders an rrset: the apex shows as "@" with the zone's DN.
func recordView(c *call, r *rrset, v view) map[string]interface{} {
	e := r.holder
	if r.apex {
		e = r.zone.clone()
		e.kind = "dnsrecord"
		e.key = recordKey(r.zone.key, apexName)
		e.set("idnsname", apexName)
	}
	out := renderEntry(c.dir, e, v)
	if r.apex && (v.withDN || v.all) {
		out["dn"] = zoneDN(r.zone)
	}
	if c.flag("structured") {
		structure(out, e, v)
	}
	return out
}

// structure replaces the record attributes by "dnsrecords", one object per
// value with its type, data and parts.
func structure(out map[string]interface{}, e *entry, v view) {
	var records []interface{}
	for _, t := range rrTypes {
		attr := t.attr()
		if _, shown := out[attr]; !shown {
			continue
		}
		delete(out, attr)
		for _, value := range e.attrs[attr] {
			parts := splitParts(t, value)
			if parts == nil || t.name == "LOC" {
				continue
			}
			rec := map[string]interface{}{"dnstype": t.name, "dnsdata": value}
			for i, p := range t.parts {
				rec[t.partParam(p)] = parts[i]
			}
			records = append(records, rec)
		}
	}
	if records != nil {
		out["dnsrecords"] = records
	}
}

func recordOutput(summary interface{}, c *call, r *rrset, v view) map[string]interface{} {
	return map[string]interface{}{"summary": summary, "value": encodeDNSName(r.name, c.ver),
		"result": recordView(c, r, v)}
}

func recordShow(c *call) (map[string]interface{}, *ipaError) {
	r, err := locate(c)
	if err != nil {
		return nil, err
	}
	if r.holder == nil {
		return nil, r.notFound()
	}
	return recordOutput(nil, c, r, viewFrom(c, true)), nil
}

// recordFind lists the zone's apex and then its names, filtered as a find is.
func recordFind(c *call) (map[string]interface{}, *ipaError) {
	zone, err := existingZone(c, c.str("dnszoneidnsname"))
	if err != nil {
		return nil, err
	}
	term := strings.ToLower(c.str("criteria"))
	sets := []*rrset{{zone: zone, holder: zone, name: apexName, apex: true}}
	for _, e := range zoneRecords(c.dir, zone.key) {
		sets = append(sets, &rrset{zone: zone, holder: e, name: e.first("idnsname")})
	}
	v := viewFrom(c, true)
	if v.all && !c.has("no_members") {
		v.noMembers = false
	}
	results := []interface{}{}
	for _, r := range sets {
		if term != "" && !strings.Contains(strings.ToLower(r.name), term) && !valuesContain(r.holder, term) {
			continue
		}
		if !recordMatches(c, r) {
			continue
		}
		if c.flag("pkey_only") {
			results = append(results, map[string]interface{}{"idnsname": []interface{}{encodeDNSName(r.name, c.ver)},
				"dn": recordView(c, r, v)["dn"]})
			continue
		}
		results = append(results, recordView(c, r, v))
	}
	limit := int64(defaultSizeLimit)
	if c.set("sizelimit") {
		limit = c.integer("sizelimit")
	}
	truncated := limit > 0 && int64(len(results)) > limit
	if truncated {
		results = results[:limit]
	}
	return map[string]interface{}{"summary": nil, "result": results, "count": len(results), "truncated": truncated}, nil
}

func valuesContain(e *entry, term string) bool {
	for a, vals := range e.attrs {
		if !recordAttrSet[a] {
			continue
		}
		for _, v := range vals {
			if strings.Contains(strings.ToLower(v), term) {
				return true
			}
		}
	}
	return false
}

// recordMatches applies the named filters: the name and each value exactly.
func recordMatches(c *call, r *rrset) bool {
	if c.set("idnsname") && !strings.EqualFold(c.str("idnsname"), r.name) {
		return false
	}
	for _, p := range c.cmd.options {
		if p.attr == "" || p.attr == "idnsname" || !c.set(p.name) {
			continue
		}
		for _, want := range dirValues(c.vals[p.name]) {
			if !containsFold(r.holder.attrs[p.attr], want) {
				return false
			}
		}
	}
	return true
}
