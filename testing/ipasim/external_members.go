package main

import (
	"regexp"
	"strings"
)

// externalSpec says where a rule keeps the names of one member kind that the
// directory does not know.
type externalSpec struct {
	memberAttr, kind, attr string
}

// External host names need not be fully qualified and may hold underscores.
var externalHostLabel = regexp.MustCompile(`^[a-zA-Z0-9_]([a-zA-Z0-9_-]{0,61}[a-zA-Z0-9_])?$`)

func checkExternalHost(s string) string {
	for _, label := range strings.Split(strings.TrimSuffix(s, "."), ".") {
		if !externalHostLabel.MatchString(label) {
			return "invalid domain-name: only letters, numbers, '-' are allowed. DNS label may not start or end with '-'"
		}
	}
	return ""
}

// checkExternalNames validates the names of the external-capable kinds before
// anything changes, as the member's own name rules would.
func checkExternalNames(c *call, specs []externalSpec) *ipaError {
	for _, s := range specs {
		var check func(string) string
		switch s.kind {
		case "user":
			check = checkLogin
		case "group":
			check = checkGroupName
		case "host":
			check = checkExternalHost
		}
		for _, name := range c.strs(s.kind) {
			if msg := check(name); msg != "" {
				return errValidation(s.kind, msg)
			}
		}
	}
	return nil
}

// addExternal turns the refused names of one kind into external members.
// Once any name became external, the kind's failed list holds bare names of
// the real failures instead of pairs, as FreeIPA reports it. A short host
// name that several hosts share fails the command here, as FreeIPA's host
// lookup raises again in its post-callback.
func addExternal(e *entry, d *directory, failed map[string]interface{}, s externalSpec) (int, *ipaError) {
	report, _ := failed[s.memberAttr].(map[string]interface{})
	list, _ := report[s.kind].([]interface{})
	external := append([]string(nil), e.attrs[s.attr]...)
	known := map[string]bool{}
	for _, x := range external {
		known[fold(x)] = true
	}
	added := 0
	var remaining []interface{}
	for i, item := range list {
		pair := item.([]interface{})
		name := pair[0].(string)
		lower := fold(name)
		m, ambiguous := resolveMember(d, s.kind, lower)
		if ambiguous != nil {
			return 0, ambiguous
		}
		isMember := m != nil && e.linked(s.memberAttr, m.ref())
		switch {
		case !known[lower] && !isMember:
			external = append(external, lower)
			known[lower] = true
			added++
		case known[lower] && !isMember:
			list[i] = []interface{}{name, reasonAlreadyMember}
			remaining = append(remaining, lower)
		default:
			remaining = append(remaining, lower)
		}
	}
	if added > 0 {
		e.set(s.attr, external...)
		if remaining == nil {
			remaining = []interface{}{}
		}
		report[s.kind] = remaining
	}
	return added, nil
}

// removeExternal takes refused names of one kind out of the external members,
// as FreeIPA's remove_external_post_callback does: a name is looked for as
// reported (failedName: as sent, but a short host name that now finds a
// host is reported as the host's full name, so the external host of the
// short name stays). A refused name that
// is no external member is reported "not a member", whatever the lookup
// said (a short name several hosts share); once any name was removed, the
// kind's failed list holds those bare, lower-cased.
func removeExternal(e *entry, failed map[string]interface{}, s externalSpec) int {
	report, _ := failed[s.memberAttr].(map[string]interface{})
	list, _ := report[s.kind].([]interface{})
	external := append([]string(nil), e.attrs[s.attr]...)
	removed := 0
	remaining := []interface{}{}
	for j, item := range list {
		name := item.([]interface{})[0].(string)
		i := indexOf(external, fold(name))
		if i < 0 {
			i = indexOf(external, name)
		}
		if i < 0 {
			list[j] = []interface{}{name, reasonNotMember}
			remaining = append(remaining, fold(name))
			continue
		}
		external = append(external[:i], external[i+1:]...)
		removed++
	}
	if removed > 0 {
		e.set(s.attr, external...)
		report[s.kind] = remaining
	}
	return removed
}
