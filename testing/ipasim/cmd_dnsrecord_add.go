package main

import (
	"net"
	"sort"
	"strings"
)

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
