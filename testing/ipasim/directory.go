package main

import (
	"sort"
	"strings"
	"sync"
)

const (
	realm             = "EXAMPLE.TEST"
	domain            = "example.test"
	baseDN            = "dc=example,dc=test"
	ipaFQDN           = "ipa.example.test"
	idRangeBase int64 = 1234500000
)

// ref names another entry; key is that entry's folded primary key.
type ref struct{ kind, key string }

// entry is one directory object. Attribute values are kept as directory text
// (integers decimal, booleans TRUE/FALSE, times in generalized form, binary as
// base64); references to other entries live in links so deletes can clean up.
type entry struct {
	kind      string
	key       string
	attrs     map[string][]string
	links     map[string][]ref
	preserved bool
	// lockBeforePreserve is a preserved user's own nsaccountlock, which
	// the deleted-users container hides behind its lock until user_undel.
	lockBeforePreserve []string
}

func newEntry(kind, key string) *entry {
	return &entry{kind: kind, key: key, attrs: map[string][]string{}, links: map[string][]ref{}}
}

func (e *entry) ref() ref { return ref{e.kind, keyOf(e.kind, e.key)} }

func (e *entry) first(attr string) string {
	if v := e.attrs[attr]; len(v) > 0 {
		return v[0]
	}
	return ""
}

func (e *entry) has(attr string) bool { return len(e.attrs[attr]) > 0 }

func (e *entry) set(attr string, values ...string) {
	if len(values) == 0 {
		delete(e.attrs, attr)
		return
	}
	e.attrs[attr] = append([]string(nil), values...)
}

func (e *entry) hasObjectClass(oc string) bool {
	for _, v := range e.attrs["objectclass"] {
		if strings.EqualFold(v, oc) {
			return true
		}
	}
	return false
}

func (e *entry) linked(attr string, r ref) bool {
	for _, x := range e.links[attr] {
		if x == r {
			return true
		}
	}
	return false
}

func (e *entry) unlink(attr string, r ref) bool {
	list := e.links[attr]
	for i, x := range list {
		if x == r {
			e.links[attr] = append(list[:i:i], list[i+1:]...)
			if len(e.links[attr]) == 0 {
				delete(e.links, attr)
			}
			return true
		}
	}
	return false
}

func (e *entry) clone() *entry {
	c := newEntry(e.kind, e.key)
	c.preserved = e.preserved
	c.lockBeforePreserve = append([]string(nil), e.lockBeforePreserve...)
	for k, v := range e.attrs {
		c.attrs[k] = append([]string(nil), v...)
	}
	for k, v := range e.links {
		c.links[k] = append([]ref(nil), v...)
	}
	return c
}

func fold(s string) string { return strings.ToLower(s) }

// caseExactKinds are compared by exact text: sudo commands are case-sensitive
// in the directory schema ("/usr/bin/Less" is not "/usr/bin/less").
var caseExactKinds = map[string]bool{"sudocmd": true}

// keyOf is the lookup key of a primary key of one kind.
func keyOf(kind, key string) string {
	if caseExactKinds[kind] {
		return key
	}
	return fold(key)
}

// directory is the in-memory tree. Every command runs under mu, so a command
// sees and leaves a consistent directory.
type directory struct {
	mu      sync.Mutex
	entries map[string]map[string]*entry
	nextID  int64
	// issued holds the CA's certificates by decimal serial number.
	issued map[string]*issuedCert
}

func newDirectory() *directory {
	return &directory{entries: map[string]map[string]*entry{}, nextID: idRangeBase, issued: map[string]*issuedCert{}}
}

func (d *directory) get(kind, key string) *entry {
	return d.entries[kind][keyOf(kind, key)]
}

func (d *directory) lookup(r ref) *entry { return d.entries[r.kind][r.key] }

func (d *directory) put(e *entry) {
	m := d.entries[e.kind]
	if m == nil {
		m = map[string]*entry{}
		d.entries[e.kind] = m
	}
	m[keyOf(e.kind, e.key)] = e
}

// remove deletes an entry and every reference to it, as the referential
// integrity plugin does.
func (d *directory) remove(e *entry) {
	delete(d.entries[e.kind], keyOf(e.kind, e.key))
	r := e.ref()
	for _, m := range d.entries {
		for _, other := range m {
			for attr := range other.links {
				other.unlink(attr, r)
			}
		}
	}
}

// rename moves an entry to a new key and rewrites every reference to it.
func (d *directory) rename(e *entry, newKey string) {
	old := e.ref()
	delete(d.entries[e.kind], keyOf(e.kind, e.key))
	e.key = newKey
	d.put(e)
	nr := e.ref()
	for _, m := range d.entries {
		for _, other := range m {
			for attr, list := range other.links {
				for i, x := range list {
					if x == old {
						other.links[attr][i] = nr
					}
				}
			}
		}
	}
}

// referrers lists the entries whose attr links to r, sorted by kind and key.
func (d *directory) referrers(r ref, attr string) []*entry {
	var out []*entry
	for _, m := range d.entries {
		for _, other := range m {
			if other.linked(attr, r) {
				out = append(out, other)
			}
		}
	}
	sortEntries(out)
	return out
}

// memberOfAttrs are the relations the directory's memberOf plugin follows:
// group members and the users and hosts of access rules.
var memberOfAttrs = []string{"member", "memberuser", "memberhost"}

// parents lists the entries that hold e directly through a memberOf relation.
func (d *directory) parents(e *entry) []*entry {
	r := e.ref()
	var out []*entry
	for _, m := range d.entries {
		for _, other := range m {
			for _, attr := range memberOfAttrs {
				if other.linked(attr, r) {
					out = append(out, other)
					break
				}
			}
		}
	}
	sortEntries(out)
	return out
}

// all lists the entries of one kind ordered by key without regard to case.
func (d *directory) all(kind string) []*entry {
	out := make([]*entry, 0, len(d.entries[kind]))
	for _, e := range d.entries[kind] {
		out = append(out, e)
	}
	sortEntries(out)
	return out
}

func sortEntries(list []*entry) {
	sort.Slice(list, func(i, j int) bool {
		if list[i].kind != list[j].kind {
			return list[i].kind < list[j].kind
		}
		return fold(list[i].key) < fold(list[j].key)
	})
}

// allocID hands out the next free POSIX id of the range, shared by users and
// groups as FreeIPA's DNA plugin does.
func (d *directory) allocID() int64 {
	for {
		id := d.nextID
		d.nextID++
		if !d.idInUse(id) {
			return id
		}
	}
}

func (d *directory) idInUse(id int64) bool {
	s := formatInt(id)
	for _, kind := range []string{"user", "group"} {
		for _, e := range d.entries[kind] {
			if e.first("uidnumber") == s || e.first("gidnumber") == s {
				return true
			}
		}
	}
	return false
}
