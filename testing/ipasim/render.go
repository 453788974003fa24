package main

import (
	"encoding/base64"
	"sort"
	"strings"
	"time"
)

func set(names ...string) map[string]bool {
	m := make(map[string]bool, len(names))
	for _, n := range names {
		m[n] = true
	}
	return m
}

var (
	timeAttrs   = set("krbpasswordexpiration", "krbprincipalexpiration", "krblastpwdchange", "krblastsuccessfulauth", "krblastfailedauth")
	binaryAttrs = set("usercertificate", "krbextradata")
	boolAttrs   = set("nsaccountlock", "ipaenabledflag", "idnszoneactive", "idnsallowdynupdate", "idnsallowsyncptr",
		"idnssecinlinesigning")
	// DNS names are DNSName values, encoded by the caller's API version.
	dnsNameAttrs = set("idnsname", "idnssoamname", "idnssoarname")
	hiddenAttrs  = set("userpassword", "krbprincipalkey")
	// Membership attributes: shown as <attr>_<kind> name lists unless raw.
	membershipAttrs = set("member", "memberof", "memberindirect", "memberofindirect", "managedby", "managing",
		"membermanager", "ipaallowedtoperform", "memberuser", "memberhost", "memberallowcmd", "memberdenycmd",
		"ipasudorunas", "ipasudorunasgroup", "memberservice", "sourcehost")
)

// Membership attributes each kind can show with "all".
var kindMemberships = map[string][]string{
	"user":         {"memberof", "memberofindirect", "manager"},
	"stageuser":    {"manager"},
	"group":        {"member", "memberof", "memberindirect", "memberofindirect", "membermanager"},
	"host":         {"memberof", "memberofindirect", "managedby", "managing", "ipaallowedtoperform"},
	"hostgroup":    {"member", "memberof", "memberindirect", "memberofindirect", "membermanager"},
	"service":      {"managedby", "memberof", "ipaallowedtoperform"},
	"sudocmd":      {"memberof"},
	"sudocmdgroup": {"member"},
	"sudorule": {"memberuser", "memberhost", "memberallowcmd", "memberdenycmd", "ipasudorunas",
		"ipasudorunasgroup"},
	"hbacrule":     {"memberuser", "memberhost", "sourcehost", "memberservice"},
	"hbacsvc":      {"memberof"},
	"hbacsvcgroup": {"member"},
}

var allowedToPerform = []string{"read_keys", "write_keys", "write_delegation"}

// view says which parts of an entry a reply shows.
type view struct {
	all, raw, noMembers bool
	ver                 apiVersion
	attrs               []string // base attribute list; nil means the kind's defaults
	extra               []string // attributes the request wrote
	withDN              bool
	rights              bool // show and mod with both rights and all
}

func viewFrom(c *call, withDN bool) view {
	return view{all: c.flag("all"), raw: c.flag("raw"), noMembers: c.flag("no_members"), ver: c.ver, withDN: withDN,
		rights: c.flag("rights") && c.flag("all")}
}

func renderEntry(d *directory, e *entry, v view) map[string]interface{} {
	t := objtypes[e.kind]
	out := map[string]interface{}{}
	selected := map[string]bool{}
	base := v.attrs
	if base == nil {
		base = t.defaults
	}
	for _, a := range base {
		selected[a] = true
	}
	for _, a := range v.extra {
		selected[a] = true
	}
	if v.all {
		for a := range e.attrs {
			selected[a] = true
		}
		for _, a := range kindMemberships[e.kind] {
			selected[a] = true
		}
	}
	for a := range selected {
		if membershipAttrs[a] || hiddenAttrs[a] {
			continue
		}
		if a == "manager" {
			renderManager(d, e, v, out)
			continue
		}
		vals := e.attrs[a]
		if len(vals) == 0 {
			continue
		}
		key := a
		if v.raw {
			key = rawName(a)
		}
		out[key] = encodeValues(a, vals, v)
	}
	if !v.noMembers {
		for _, a := range kindMemberships[e.kind] {
			if selected[a] {
				renderMembership(d, e, a, v, out)
			}
		}
	}
	if v.withDN || v.all {
		out["dn"] = entryDN(e)
	}
	if v.rights {
		out["attributelevelrights"] = effectiveRights(e)
	}
	return out
}

// effectiveRights is FreeIPA's attributelevelrights for the administrator:
// one object, lower-case attribute names to rights letters, never a list.
func effectiveRights(e *entry) map[string]interface{} {
	out := map[string]interface{}{}
	for _, a := range objtypes[e.kind].defaults {
		out[strings.ToLower(a)] = "rscwo"
	}
	for a := range e.attrs {
		if !hiddenAttrs[a] {
			out[strings.ToLower(a)] = "rscwo"
		}
	}
	return out
}

func encodeValues(attr string, vals []string, v view) []interface{} {
	list := make([]interface{}, 0, len(vals))
	for _, s := range vals {
		switch {
		case binaryAttrs[attr]:
			b, err := base64.StdEncoding.DecodeString(s)
			if err != nil {
				b = []byte(s)
			}
			list = append(list, encodeBinary(b))
		case v.raw:
			list = append(list, s)
		case timeAttrs[attr]:
			if tm, err := time.Parse(generalizedTime, s); err == nil {
				list = append(list, encodeTime(tm, v.ver))
			} else {
				list = append(list, s)
			}
		case boolAttrs[attr]:
			list = append(list, s == "TRUE")
		case dnsNameAttrs[attr]:
			list = append(list, encodeDNSName(s, v.ver))
		default:
			list = append(list, s)
		}
	}
	return list
}

func renderManager(d *directory, e *entry, v view, out map[string]interface{}) {
	refs := e.links["manager"]
	if len(refs) == 0 {
		return
	}
	names := make([]interface{}, 0, len(refs))
	for _, r := range refs {
		if m := d.lookup(r); m != nil {
			if v.raw {
				names = append(names, entryDN(m))
			} else {
				names = append(names, m.key)
			}
		}
	}
	out["manager"] = names
}

// renderMembership adds one membership attribute: as <attr>_<kind> name lists,
// or as DN lists under the directory name when raw.
func renderMembership(d *directory, e *entry, attr string, v view, out map[string]interface{}) {
	groups := map[string][]*entry{}
	switch attr {
	case "member", "managedby", "membermanager", "memberuser", "memberhost", "memberallowcmd", "memberdenycmd",
		"ipasudorunas", "ipasudorunasgroup", "memberservice", "sourcehost":
		groups[""] = d.resolve(e.links[attr])
	case "memberof":
		groups[""] = d.parents(e)
	case "memberofindirect":
		groups[""] = d.indirectParents(e)
	case "memberindirect":
		groups[""] = d.indirectMembers(e)
	case "managing":
		groups[""] = d.referrers(e.ref(), "managedby")
	case "ipaallowedtoperform":
		for _, op := range allowedToPerform {
			groups[op] = d.resolve(e.links["ipaallowedtoperform;"+op])
		}
	}
	for sub, list := range groups {
		name := attr
		if sub != "" {
			name += "_" + sub
		}
		if len(list) == 0 {
			continue
		}
		if v.raw {
			if attr == "memberofindirect" || attr == "memberindirect" || attr == "managing" {
				continue
			}
			dns := make([]interface{}, 0, len(list))
			for _, m := range list {
				dns = append(dns, entryDN(m))
			}
			if attr == "memberof" {
				for _, m := range d.indirectParents(e) {
					dns = append(dns, entryDN(m))
				}
			}
			if sub != "" {
				out[rawName("ipaallowedtoperform")+";"+sub] = dns
			} else {
				out[rawName(attr)] = dns
			}
			continue
		}
		byKind := map[string][]interface{}{}
		for _, m := range list {
			byKind[m.kind] = append(byKind[m.kind], m.key)
		}
		for kind, names := range byKind {
			out[name+"_"+kind] = names
		}
	}
}

func (d *directory) resolve(refs []ref) []*entry {
	out := make([]*entry, 0, len(refs))
	for _, r := range refs {
		if m := d.lookup(r); m != nil {
			out = append(out, m)
		}
	}
	return out
}

// indirectParents lists the groups that hold e only through nested groups.
func (d *directory) indirectParents(e *entry) []*entry {
	direct := d.parents(e)
	seen := map[ref]bool{e.ref(): true}
	for _, p := range direct {
		seen[p.ref()] = true
	}
	var out []*entry
	queue := append([]*entry(nil), direct...)
	for len(queue) > 0 {
		p := queue[0]
		queue = queue[1:]
		for _, gp := range d.parents(p) {
			if seen[gp.ref()] {
				continue
			}
			seen[gp.ref()] = true
			out = append(out, gp)
			queue = append(queue, gp)
		}
	}
	sortEntries(out)
	return out
}

// indirectMembers lists the members that reach e only through nested groups.
func (d *directory) indirectMembers(e *entry) []*entry {
	direct := d.resolve(e.links["member"])
	seen := map[ref]bool{e.ref(): true}
	for _, m := range direct {
		seen[m.ref()] = true
	}
	var out []*entry
	queue := append([]*entry(nil), direct...)
	for len(queue) > 0 {
		g := queue[0]
		queue = queue[1:]
		for _, m := range d.resolve(g.links["member"]) {
			if seen[m.ref()] {
				continue
			}
			seen[m.ref()] = true
			out = append(out, m)
			queue = append(queue, m)
		}
	}
	sortEntries(out)
	return out
}

// sortedKeys is used where map iteration order would make replies unstable.
func sortedKeys(m map[string]interface{}) []string {
	keys := make([]string, 0, len(m))
	for k := range m {
		keys = append(keys, k)
	}
	sort.Strings(keys)
	return keys
}
