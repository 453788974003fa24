package main

import "strings"

// memberSpec describes one member relation that a pair of add/remove
// commands changes.
type memberSpec struct {
	attr   string   // link attribute on the target entry
	report string   // key of the relation in the failed report
	kinds  []string // member kinds, which are also the option names
}

// lookupMember finds an existing entry of a member kind by the name a caller
// gave; names are normalized as FreeIPA normalizes that kind's keys.
func lookupMember(d *directory, kind, name string) *entry {
	e, _ := resolveMember(d, kind, name)
	return e
}

// resolveMember is lookupMember with the reason FreeIPA gives when the name
// finds no single entry: a short host name that several hosts share is
// SingleMatchExpected, not "no such entry".
func resolveMember(d *directory, kind, name string) (*entry, *ipaError) {
	switch kind {
	case "user":
		if e := d.get("user", name); e != nil && !e.preserved {
			return e, nil
		}
		return nil, nil
	case "host":
		return resolveHost(d, name)
	case "service":
		return d.get("service", normalizeServicePrincipal(name)), nil
	case "group", "hostgroup", "sudocmd", "sudocmdgroup", "hbacsvc", "hbacsvcgroup":
		return d.get(kind, name), nil
	}
	return nil, nil
}

// resolveHost finds a host as FreeIPA's host get_dn does: by its full name,
// else as the one host whose serverhostname (the first label, set at add)
// is the name; several such hosts are SingleMatchExpected. The name is taken
// as given: a command's host key arrives normalized (normalize_hostname
// drops a final dot), but member options have no normalizer
// (LDAPModMember.get_options), so "web2.example.test." finds no host there.
func resolveHost(d *directory, name string) (*entry, *ipaError) {
	if e := d.get("host", name); e != nil {
		return e, nil
	}
	var found []*entry
	for _, h := range d.all("host") {
		if strings.EqualFold(h.first("serverhostname"), name) {
			found = append(found, h)
		}
	}
	switch len(found) {
	case 0:
		return nil, nil
	case 1:
		return found[0], nil
	}
	return nil, errSingleMatch(len(found))
}

// hostsAsFound names the hosts of a search's member options as the hosts
// they find, as FreeIPA's LDAPSearch.get_member_filter names each member
// through host.get_dn: a short name as the one host whose serverhostname it
// is; several such hosts fail the whole search (SingleMatchExpected); a name
// that finds none stays as given.
func hostsAsFound(c *call, options ...string) *ipaError {
	for _, name := range options {
		if !c.set(name) {
			continue
		}
		var found []interface{}
		for _, h := range c.strs(name) {
			e, err := resolveHost(c.dir, h)
			if err != nil {
				return err
			}
			if e != nil {
				h = e.key
			}
			found = append(found, h)
		}
		c.vals[name] = found
	}
	return nil
}

func emptyFailed(specs ...memberSpec) map[string]interface{} {
	failed := map[string]interface{}{}
	for _, s := range specs {
		m := map[string]interface{}{}
		for _, k := range s.kinds {
			m[k] = []interface{}{}
		}
		failed[s.report] = m
	}
	return failed
}

func addFailure(failed map[string]interface{}, report, kind, name, reason string) {
	m := failed[report].(map[string]interface{})
	m[kind] = append(m[kind].([]interface{}), []interface{}{name, reason})
}

// failedName is the name a refused member is reported under:
// get_primary_key_from_dn of the member's DN (LDAPAddMember,
// LDAPRemoveMember). That DN is built from the name as sent
// (LDAPObject.get_dn), so the key keeps the sender's case; a host found by
// its short name (host.get_dn's serverhostname search) gives the DN as
// stored, and an entry keyed by its ipauniqueid (rdn_attribute) has its key
// read from the entry.
func failedName(kind string, m *entry, given string) string {
	if m == nil {
		return given
	}
	if t := objtypes[kind]; t != nil && t.dn != nil {
		return m.key
	}
	if kind == "host" && !strings.EqualFold(given, m.key) {
		return m.key
	}
	return given
}

// changeMembers adds or removes the members named in the options, recording
// each refusal in failed; it never fails as a whole.
func changeMembers(c *call, target *entry, spec memberSpec, add bool, failed map[string]interface{}) int {
	completed := 0
	for _, kind := range spec.kinds {
		for _, name := range c.strs(kind) {
			m, ambiguous := resolveMember(c.dir, kind, name)
			if ambiguous != nil {
				addFailure(failed, spec.report, kind, name, ambiguous.Message)
				continue
			}
			if add {
				switch {
				case m == nil:
					addFailure(failed, spec.report, kind, name, reasonNoSuchEntry)
				case m == target && spec.attr == "member":
					addFailure(failed, spec.report, kind, name, reasonSameGroup)
				case target.linked(spec.attr, m.ref()):
					addFailure(failed, spec.report, kind, failedName(kind, m, name), reasonAlreadyMember)
				default:
					target.links[spec.attr] = append(target.links[spec.attr], m.ref())
					completed++
				}
				continue
			}
			if m == nil || !target.unlink(spec.attr, m.ref()) {
				addFailure(failed, spec.report, kind, failedName(kind, m, name), reasonNotMember)
				continue
			}
			completed++
		}
	}
	return completed
}

func memberOutput(result map[string]interface{}, failed map[string]interface{}, completed int) map[string]interface{} {
	return map[string]interface{}{"result": result, "failed": failed, "completed": completed}
}

// memberHooks tailor a pair of member commands: extra options, a guard that
// may refuse the whole command, and a step after the members changed that
// returns how many more changes it made, or fails the command.
type memberHooks struct {
	extra []*param
	guard func(c *call, e *entry, add bool) *ipaError
	after func(c *call, e *entry, add bool, failed map[string]interface{}) (int, *ipaError)
}

// memberCommands builds the add/remove pair for one relation of one kind.
func memberCommands(kind, addName, removeName string, spec memberSpec, keyParam func() *param,
	extra []*param, guard func(c *call, e *entry, add bool) *ipaError) []*command {
	return memberCommandsWith(kind, addName, removeName, spec, keyParam, memberHooks{extra: extra, guard: guard})
}

func memberCommandsWith(kind, addName, removeName string, spec memberSpec, keyParam func() *param,
	hooks memberHooks) []*command {
	build := func(name string, add bool) *command {
		opts := outputOpts()
		for _, k := range spec.kinds {
			opts = append(opts, optList(k))
		}
		opts = append(opts, hooks.extra...)
		return &command{name: name, args: []*param{keyParam()}, options: opts, run: func(c *call) (map[string]interface{}, *ipaError) {
			t := objtypes[kind]
			e := c.dir.get(kind, c.str(t.pkey))
			if e == nil || e.preserved {
				return nil, notFound(t, c.str(t.pkey))
			}
			if hooks.guard != nil {
				if err := hooks.guard(c, e, add); err != nil {
					return nil, err
				}
			}
			failed := emptyFailed(spec)
			n := changeMembers(c, e, spec, add, failed)
			if hooks.after != nil {
				more, err := hooks.after(c, e, add, failed)
				if err != nil {
					return nil, err
				}
				n += more
			}
			return memberOutput(renderForKind(c, e, viewFrom(c, true)), failed, n), nil
		}}
	}
	return []*command{build(addName, true), build(removeName, false)}
}

// renderForKind renders an entry with the computed fields its kind shows in
// show-like replies.
func renderForKind(c *call, e *entry, v view) map[string]interface{} {
	out := renderEntry(c.dir, e, v)
	switch e.kind {
	case "user":
		finishUser(c, e, out, v, "show")
	case "host":
		finishHost(c, e, out, v, "show")
	case "service":
		finishService(c, e, out, v, "show")
	}
	return out
}
