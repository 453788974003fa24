package main

import "strings"

// findSpec tailors the generic search to one kind of object.
type findSpec struct {
	kind        string
	memberKinds []string            // "<kind>"/"no_<kind>" options filter on direct members
	keep        func(e *entry) bool // kind-specific filter (private groups, preserved users)
	finish      func(e *entry, out map[string]interface{})
}

const defaultSizeLimit = 100

func runFind(c *call, spec findSpec) map[string]interface{} {
	d := c.dir
	t := objtypes[spec.kind]
	criteria := strings.ToLower(c.str("criteria"))
	memberKind := set(spec.memberKinds...)
	var matched []*entry
	for _, e := range d.all(spec.kind) {
		if spec.keep != nil && !spec.keep(e) {
			continue
		}
		if criteria != "" && !matchesCriteria(e, t, criteria) {
			continue
		}
		if !matchesOptions(c, d, e, memberKind) {
			continue
		}
		matched = append(matched, e)
	}
	limit := int64(defaultSizeLimit)
	if c.set("sizelimit") {
		limit = c.integer("sizelimit")
	}
	truncated := false
	if limit > 0 && int64(len(matched)) > limit {
		matched = matched[:limit]
		truncated = true
	}
	results := make([]interface{}, 0, len(matched))
	v := viewFrom(c, true)
	// no_members defaults to true in a find; "all" lifts the default only.
	if v.all && !c.has("no_members") {
		v.noMembers = false
	}
	if !v.all {
		v.attrs = t.findAttrs
	}
	for _, e := range matched {
		var out map[string]interface{}
		if c.flag("pkey_only") {
			key := e.key
			if e.has(t.pkey) {
				key = e.first(t.pkey)
			}
			var shown interface{} = key
			if dnsNameAttrs[t.pkey] && !v.raw {
				shown = encodeDNSName(key, c.ver)
			}
			out = map[string]interface{}{t.pkey: []interface{}{shown}, "dn": entryDN(e)}
		} else {
			out = renderEntry(d, e, v)
			if spec.finish != nil {
				spec.finish(e, out)
			}
		}
		results = append(results, out)
	}
	reply := map[string]interface{}{
		"summary":   summaryCount(t, len(results)),
		"result":    results,
		"count":     len(results),
		"truncated": truncated,
	}
	if truncated {
		reply["messages"] = []interface{}{map[string]interface{}{
			"type": "warning", "name": "SearchResultTruncated", "code": 13017,
			"message": "Search result has been truncated: Configured size limit exceeded",
			"data":    map[string]interface{}{"reason": "Configured size limit exceeded"},
		}}
	}
	return reply
}

func matchesCriteria(e *entry, t *objtype, term string) bool {
	for _, a := range t.searchAttrs {
		vals := e.attrs[a]
		if a == t.pkey && len(vals) == 0 {
			vals = []string{e.key}
		}
		for _, v := range vals {
			if strings.Contains(strings.ToLower(v), term) {
				return true
			}
		}
	}
	return false
}

// matchesOptions ANDs the named options: attribute options match exactly
// (without regard to case), membership options test the relation.
func matchesOptions(c *call, d *directory, e *entry, memberKind map[string]bool) bool {
	t := objtypes[e.kind]
	for _, p := range c.cmd.options {
		if !c.set(p.name) {
			continue
		}
		if p.attr != "" {
			want := dirValues(c.vals[p.name])
			have := e.attrs[p.attr]
			if p.attr == t.pkey && len(have) == 0 {
				have = []string{e.key}
			}
			for _, w := range want {
				if boolAttrs[p.attr] && w == "FALSE" && len(have) == 0 {
					continue
				}
				if !containsFold(have, w) {
					return false
				}
			}
			continue
		}
		names := c.strs(p.name)
		if names == nil {
			continue
		}
		test, negate, ok := relationTest(d, e, p.name, memberKind)
		if !ok {
			continue
		}
		for _, n := range names {
			if test(n) == negate {
				return false
			}
		}
	}
	return true
}

// relationTest interprets a membership filter option name.
func relationTest(d *directory, e *entry, name string, memberKind map[string]bool) (func(string) bool, bool, bool) {
	negate := false
	switch {
	case strings.HasPrefix(name, "not_in_"):
		return parentTest(d, e, strings.TrimPrefix(name, "not_in_")), true, true
	case strings.HasPrefix(name, "in_"):
		return parentTest(d, e, strings.TrimPrefix(name, "in_")), false, true
	case name == "man_by_host" || name == "not_man_by_host":
		negate = name == "not_man_by_host"
		return linkTest(d, e.links["managedby"], "host"), negate, true
	case name == "man_host" || name == "not_man_host":
		negate = name == "not_man_host"
		return func(n string) bool {
			h := d.get("host", n)
			return h != nil && h.linked("managedby", e.ref())
		}, negate, true
	case strings.HasPrefix(name, "not_membermanager_"):
		return linkTest(d, e.links["membermanager"], strings.TrimPrefix(name, "not_membermanager_")), true, true
	case strings.HasPrefix(name, "membermanager_"):
		return linkTest(d, e.links["membermanager"], strings.TrimPrefix(name, "membermanager_")), false, true
	case strings.HasPrefix(name, "no_") && memberKind[strings.TrimPrefix(name, "no_")]:
		return linkTest(d, e.links["member"], strings.TrimPrefix(name, "no_")), true, true
	case memberKind[name]:
		return linkTest(d, e.links["member"], name), false, true
	}
	return nil, false, false
}

func linkTest(d *directory, refs []ref, kind string) func(string) bool {
	return func(n string) bool {
		for _, r := range refs {
			if r.kind == kind && r.key == keyOf(kind, n) {
				return true
			}
		}
		return false
	}
}

// parentTest follows memberof, nested groups included, as the directory's
// memberOf attribute does.
func parentTest(d *directory, e *entry, kind string) func(string) bool {
	return func(n string) bool {
		for _, p := range d.parents(e) {
			if p.kind == kind && fold(p.key) == fold(n) {
				return true
			}
		}
		for _, p := range d.indirectParents(e) {
			if p.kind == kind && fold(p.key) == fold(n) {
				return true
			}
		}
		return false
	}
}

func containsFold(list []string, v string) bool {
	for _, x := range list {
		if strings.EqualFold(x, v) {
			return true
		}
	}
	return false
}
