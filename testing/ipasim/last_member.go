package main

import "sort"

// FreeIPA's PROTECTED_HOSTGROUPS (hostgroup.py), beside PROTECTED_GROUPS
// (protectedGroups): matched by name, so a host group a test adds under it
// is protected too.
var protectedHostgroups = set("ipaservers")

// checkLastMember follows group_remove_member.pre_callback (group.py) and
// hostgroup_remove_member.pre_callback (hostgroup.py): a removal that sends
// `kind` names (users from a group, hosts from a host group) is refused as a
// whole when the group's direct members of that kind, as group_show lists
// them, are all among the names sent. The names are compared as sent
// (set(options['user'])): member options have no normalizer, so "Admin" or
// "ipa1.example.test." covers no member and the removal goes ahead, and a
// short host name never matches the host it finds. A group with none of that
// kind refuses every such removal, and names that are no members count. The
// error names the first name sent in sorted order. The key sent with no name
// is None there: set(options['user']) fails, before anything changed.
func checkLastMember(c *call, e *entry, kind, label string) *ipaError {
	if c.givenNone(kind) {
		return errInternal()
	}
	sent := c.strs(kind)
	if len(sent) == 0 {
		return nil
	}
	deleted := map[string]bool{}
	var names []string
	for _, n := range sent {
		if !deleted[n] {
			deleted[n] = true
			names = append(names, n)
		}
	}
	for _, m := range c.dir.resolve(e.links["member"]) {
		if m.kind == kind && !deleted[m.key] {
			return nil
		}
	}
	sort.Strings(names)
	return errLastMember(names[0], label, e.key)
}

func groupLastMember(c *call, e *entry) *ipaError {
	if !protectedGroups[e.key] {
		return nil
	}
	return checkLastMember(c, e, "user", "group")
}

func hostgroupLastMember(c *call, e *entry, add bool) *ipaError {
	if add || !protectedHostgroups[e.key] {
		return nil
	}
	return checkLastMember(c, e, "host", "hostgroup")
}
