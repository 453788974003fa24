package main

import (
	"net"
	"sort"
	"strings"
)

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

func recordAdd(c *call) (map[string]interface{}, *ipaError) {
	r, err := locate(c)
	if err != nil {
		return nil, err
	}
	if !hasRecordOptions(c, false) {
		return nil, newErr(3005, "OptionError", noAddOptions, nil)
	}
	values, err := recordValues(c, true)
	if err != nil {
		return nil, err
	}
	target := r.holder
	if target == nil {
		target = newEntry("dnsrecord", recordKey(r.zone.key, r.name))
		target.set("objectclass", recordObjectClasses...)
		target.set("idnsname", r.name)
	}
	// Values merge into what the name holds, in the order of a Python set
	// (here sorted) when the name exists; the TTL and class replace.
	ch := changes{}
	for attr, vals := range values {
		merged := append([]string(nil), target.attrs[attr]...)
		for _, v := range vals {
			merged = appendUnique(merged, v)
		}
		if r.holder != nil {
			sort.Strings(merged)
		}
		ch[attr] = merged
	}
	for _, attr := range []string{"dnsttl", "dnsclass"} {
		if c.set(attr) {
			ch[attr] = dirValues(c.vals[attr])
		}
	}
	if err := applyAttrOptions(c, target, ch); err != nil {
		return nil, err
	}
	if err := checkCollisions(merge(target.attrs, ch), r.apex); err != nil {
		return nil, err
	}
	real := realChanges(target, ch)
	if r.holder != nil && len(real) == 0 {
		return nil, errEmptyModlist()
	}
	reverse, err := reverseRecords(c, r, values)
	if err != nil {
		return nil, err
	}
	real.applyTo(target)
	if r.holder == nil {
		c.dir.put(target)
		r.holder = target
	}
	for _, add := range reverse {
		add()
	}
	v := viewFrom(c, true)
	v.extra = append(ch.attrs(), "objectclass")
	return recordOutput(nil, c, r, v), nil
}

// reverseRecords prepares the PTR records that a_extra_create_reverse and
// aaaa_extra_create_reverse ask for; each address needs a reverse zone.
func reverseRecords(c *call, r *rrset, values map[string][]string) ([]func(), *ipaError) {
	fqdn := r.zone.key
	if !r.apex {
		fqdn = strings.ToLower(r.name) + "." + r.zone.key
	}
	var adds []func()
	for _, typ := range []string{"a", "aaaa"} {
		if !c.flag(typ + "_extra_create_reverse") {
			continue
		}
		for _, addr := range values[typ+"record"] {
			name, zone := reverseLocation(c.dir, addr)
			if zone == nil {
				return nil, errNotFound("DNS reverse zone for IP address " + addr + " not found")
			}
			holder := zone
			if name != apexName {
				holder = c.dir.get("dnsrecord", recordKey(zone.key, name))
			}
			if holder != nil && indexOf(holder.attrs["ptrrecord"], fqdn) >= 0 {
				return nil, errDuplicate("Reverse record for IP address " + addr + " already exists in reverse zone " + zone.key)
			}
			zoneKey := zone.key
			adds = append(adds, func() {
				h := holder
				if h == nil {
					h = newEntry("dnsrecord", recordKey(zoneKey, name))
					h.set("objectclass", recordObjectClasses...)
					h.set("idnsname", name)
					c.dir.put(h)
				}
				h.attrs["ptrrecord"] = append(h.attrs["ptrrecord"], fqdn)
			})
		}
	}
	return adds, nil
}

// reverseLocation finds the reverse zone of an address and the record name
// within it.
func reverseLocation(d *directory, addr string) (string, *entry) {
	ip := net.ParseIP(addr)
	if ip == nil {
		return "", nil
	}
	full, _ := reverseZoneName(addr + map[bool]string{true: "/32", false: "/128"}[ip.To4() != nil])
	var best *entry
	for _, z := range d.all("dnszone") {
		if (full == z.key || strings.HasSuffix(full, "."+z.key)) && (best == nil || len(z.key) > len(best.key)) {
			best = z
		}
	}
	if best == nil {
		return "", nil
	}
	if full == best.key {
		return apexName, best
	}
	return strings.TrimSuffix(full, "."+best.key), best
}

// merge is attrs with ch applied, for checks made before the change.
func merge(attrs map[string][]string, ch changes) map[string][]string {
	out := map[string][]string{}
	for k, v := range attrs {
		out[k] = v
	}
	for k, v := range ch {
		out[k] = v
	}
	return out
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

func hasRecords(attrs map[string][]string) bool {
	for a, vals := range attrs {
		if recordAttrSet[a] && len(vals) > 0 {
			return true
		}
	}
	return false
}

func recordMod(c *call) (map[string]interface{}, *ipaError) {
	r, err := locate(c)
	if err != nil {
		return nil, err
	}
	if !hasRecordOptions(c, true) {
		return nil, newErr(3005, "OptionError", noModOptions, nil)
	}
	if r.holder == nil {
		return nil, r.notFound()
	}
	ch := attrChanges(c)
	if err := modifyByParts(c, r.holder, ch); err != nil {
		return nil, err
	}
	for attr, vals := range ch {
		if t, ok := rrTypeOf(attr); ok {
			for _, v := range vals {
				if err := validateRecord(t, v); err != nil {
					return nil, err
				}
			}
		}
	}
	if err := applyAttrOptions(c, r.holder, ch); err != nil {
		return nil, err
	}
	if err := checkCollisions(merge(r.holder.attrs, ch), r.apex); err != nil {
		return nil, err
	}
	newName := c.str("rename")
	if newName != "" && r.apex {
		return nil, errValidation("rename", "DNS zone root record cannot be renamed")
	}
	real := realChanges(r.holder, ch)
	keepValueOrder(r.holder, real)
	if len(real) == 0 && newName == "" {
		return nil, errEmptyModlist()
	}
	if newName != "" {
		if other := c.dir.get("dnsrecord", recordKey(r.zone.key, newName)); other != nil && other != r.holder {
			return nil, duplicate(objtypes["dnsrecord"], newName)
		}
	}
	real.applyTo(r.holder)
	if newName != "" {
		c.dir.rename(r.holder, recordKey(r.zone.key, newName))
		r.holder.set("idnsname", newName)
		r.name = newName
	}
	// A name left without records is deleted, and the reply says so.
	if !r.apex && !hasRecords(r.holder.attrs) {
		c.dir.remove(r.holder)
		out := deletedRecord(c, r)
		out["value"] = encodeDNSName(r.name, c.ver)
		return out, nil
	}
	v := viewFrom(c, false)
	v.extra = real.attrs()
	return recordOutput(nil, c, r, v), nil
}

// keepValueOrder orders the new record values as the directory does: the
// values kept where they were, new ones after them.
func keepValueOrder(e *entry, real changes) {
	for attr, vals := range real {
		if !recordAttrSet[attr] {
			continue
		}
		var ordered []string
		for _, v := range e.attrs[attr] {
			if indexOf(vals, v) >= 0 {
				ordered = append(ordered, v)
			}
		}
		for _, v := range vals {
			ordered = appendUnique(ordered, v)
		}
		real[attr] = ordered
	}
}

// modifyByParts turns parts given to a modify into a change of the one
// value the record option names.
func modifyByParts(c *call, e *entry, ch changes) *ipaError {
	for _, t := range rrTypes {
		var given []int
		for i, p := range t.parts {
			if c.set(t.partParam(p)) {
				given = append(given, i)
			}
		}
		if len(given) == 0 {
			continue
		}
		attr := t.attr()
		old := c.strs(attr)
		if len(old) != 1 {
			return errValidation(attr, "DNS records can be only updated one at a time")
		}
		current := e.attrs[attr]
		i := indexOf(current, old[0])
		if i < 0 {
			return errAttrValueNotFound(t.name+" record", old[0])
		}
		parts := splitParts(t, old[0])
		if parts == nil {
			return errValidation(attr, "DNS records can be only updated one at a time")
		}
		for _, idx := range given {
			parts[idx] = partValue(c.vals[t.partParam(t.parts[idx])])
		}
		list := append([]string(nil), current...)
		list[i] = strings.Join(parts, " ")
		ch[attr] = list
	}
	return nil
}

func deletedRecord(c *call, r *rrset) map[string]interface{} {
	return map[string]interface{}{
		"summary": `Deleted record "` + r.name + `"`,
		"value":   []interface{}{encodeDNSName(r.name, c.ver)},
		"result":  map[string]interface{}{"failed": []interface{}{}},
	}
}

func recordDel(c *call) (map[string]interface{}, *ipaError) {
	r, err := locate(c)
	if err != nil {
		return nil, err
	}
	if r.holder == nil {
		return nil, r.notFound()
	}
	if c.flag("del_all") {
		if r.apex {
			return nil, errValidation("del_all", "Zone record '@' cannot be deleted")
		}
		c.dir.remove(r.holder)
		return deletedRecord(c, r), nil
	}
	if !hasRecordOptions(c, false) {
		return nil, newErr(3005, "OptionError", noDelOptions, nil)
	}
	ch := changes{}
	for _, t := range rrTypes {
		attr := t.attr()
		vals := c.strs(attr)
		if len(vals) == 0 {
			continue
		}
		list := append([]string(nil), r.holder.attrs[attr]...)
		for _, v := range vals {
			i := indexOf(list, v)
			if i < 0 {
				return nil, errAttrValueNotFound(t.name+" record", v)
			}
			list = append(list[:i], list[i+1:]...)
		}
		ch[attr] = list
	}
	ch.applyTo(r.holder)
	if !r.apex && !hasRecords(r.holder.attrs) {
		c.dir.remove(r.holder)
		return deletedRecord(c, r), nil
	}
	v := viewFrom(c, false)
	return map[string]interface{}{"summary": nil, "value": []interface{}{encodeDNSName(r.name, c.ver)},
		"result": recordView(c, r, v)}, nil
}

func recordDelentry(c *call) (map[string]interface{}, *ipaError) {
	zone, err := existingZone(c, c.str("dnszoneidnsname"))
	if err != nil {
		return nil, err
	}
	t := objtypes["dnsrecord"]
	deleted := []interface{}{}
	failed := []interface{}{}
	var names []string
	for _, name := range c.strs("idnsname") {
		e := c.dir.get("dnsrecord", recordKey(zone.key, name))
		if e == nil {
			if !c.flag("continue") {
				return nil, notFound(t, name)
			}
			failed = append(failed, encodeDNSName(name, c.ver))
			continue
		}
		c.dir.remove(e)
		deleted = append(deleted, encodeDNSName(e.first("idnsname"), c.ver))
		names = append(names, e.first("idnsname"))
	}
	return map[string]interface{}{"summary": `Deleted record "` + strings.Join(names, ",") + `"`,
		"value": deleted, "result": map[string]interface{}{"failed": failed}}, nil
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
