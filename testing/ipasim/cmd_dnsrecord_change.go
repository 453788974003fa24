package main

import "strings"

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
