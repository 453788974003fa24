package main

import (
	"encoding/base64"
	"sort"
	"strings"
	"time"
)

// dirValues turns a converted param value into directory text values.
func dirValues(v interface{}) []string {
	if v == nil {
		return nil
	}
	list, ok := v.([]interface{})
	if !ok {
		list = []interface{}{v}
	}
	out := make([]string, 0, len(list))
	seen := map[string]bool{}
	for _, x := range list {
		var s string
		switch t := x.(type) {
		case string:
			s = t
		case int64:
			s = formatInt(t)
		case bool:
			s = "FALSE"
			if t {
				s = "TRUE"
			}
		case time.Time:
			s = t.UTC().Format(generalizedTime)
		case []byte:
			s = base64.StdEncoding.EncodeToString(t)
		default:
			continue
		}
		if !seen[s] {
			seen[s] = true
			out = append(out, s)
		}
	}
	return out
}

// changes maps attributes to their new values; a nil slice deletes.
type changes map[string][]string

// attrChanges collects what the request's attribute params write. A param
// given as null, empty text or empty list deletes its attribute.
func attrChanges(c *call, skip ...string) changes {
	skipped := set(skip...)
	ch := changes{}
	for _, p := range append(append([]*param(nil), c.cmd.args...), c.cmd.options...) {
		if p.attr == "" || !c.has(p.name) || skipped[p.name] {
			continue
		}
		ch[p.attr] = dirValues(c.vals[p.name])
	}
	return ch
}

// refuseRemoval answers RequirementError for a kept attribute the request
// clears, before the entry is looked up, as FreeIPA checks it.
func refuseRemoval(c *call) *ipaError {
	for _, p := range c.cmd.options {
		if p.kept && c.has(p.name) && !c.set(p.name) {
			return errRequirement(p.name)
		}
	}
	return nil
}

// applyAttrOptions folds setattr, addattr and delattr into ch against the
// entry's current values.
func applyAttrOptions(c *call, e *entry, ch changes) *ipaError {
	current := func(attr string) []string {
		if v, ok := ch[attr]; ok {
			return v
		}
		if e == nil {
			return nil
		}
		return e.attrs[attr]
	}
	replaced := map[string]bool{}
	setOrDeleted := map[string]bool{}
	for _, opt := range []string{"setattr", "addattr", "delattr"} {
		for _, item := range c.strs(opt) {
			i := strings.IndexByte(item, '=')
			if i <= 0 {
				return errValidation(opt, "Invalid format. Should be name=value")
			}
			attr, value := strings.ToLower(strings.TrimSpace(item[:i])), strings.TrimSpace(item[i+1:])
			if opt != "delattr" {
				var err *ipaError
				if value, err = attrValue(c, attr, value); err != nil {
					return err
				}
			}
			if e != nil && e.kind == "host" && attr == "cn" {
				return errACI("cn is immutable")
			}
			switch opt {
			case "setattr":
				if !replaced[attr] {
					replaced[attr] = true
					ch[attr] = nil
				}
				if value != "" {
					ch[attr] = appendUnique(ch[attr], value)
				}
			case "addattr":
				ch[attr] = appendUnique(append([]string(nil), current(attr)...), value)
			case "delattr":
				cur := current(attr)
				if len(cur) == 0 {
					return errValidation(attr, "No such attribute on this entry")
				}
				idx := indexOf(cur, value)
				if idx < 0 {
					return errAttrValueNotFound(attr, value)
				}
				ch[attr] = append(append([]string(nil), cur[:idx]...), cur[idx+1:]...)
			}
			if opt != "addattr" {
				setOrDeleted[attr] = true
			}
		}
	}
	for attr := range setOrDeleted {
		if p := attrParam(c, attr); p != nil && p.nullDefault != nil && len(ch[attr]) == 0 {
			ch[attr] = dirValues(p.nullDefault)
		}
	}
	// baseldap.py process_attr_options then converts and validates what a
	// single-valued parameter's attribute is left with: more than one value
	// is OnlyOneValueAllowed, and one runs the parameter's validator. So a
	// delattr on a sudo rule's deprecated externaluser goes through only
	// when it empties the attribute.
	for attr := range setOrDeleted {
		p := attrParam(c, attr)
		if p == nil || p.multi || p.typ != pStr {
			continue
		}
		if left := ch[attr]; len(left) > 1 {
			return errOnlyOneValueAllowed(attr)
		} else if len(left) == 1 && p.check != nil {
			if msg := p.check(left[0]); msg != "" {
				return errValidation(attr, msg)
			}
		}
	}
	return nil
}

// attrParam is the command's option that writes attr, if any.
func attrParam(c *call, attr string) *param {
	for _, p := range c.cmd.options {
		if p.attr == attr {
			return p
		}
	}
	return nil
}

// attrValue is a setattr or addattr value as FreeIPA stores it: normalized
// and checked by the command's param for the attribute, if it has one.
func attrValue(c *call, attr, value string) (string, *ipaError) {
	for _, p := range c.cmd.options {
		// baseldap.py process_attr_options validates each value as the
		// parameter would, under the attribute's name.
		if p.attr == attr && p.deprecated && value != "" {
			return "", errValidation(attr, deprecatedOption)
		}
		if p.attr != attr || p.typ != pStr || value == "" {
			continue
		}
		v, err := p.scalar(value)
		if err != nil {
			return "", err
		}
		s := v.(string)
		if p.check != nil {
			if msg := p.check(s); msg != "" {
				return "", errValidation(attr, msg)
			}
		}
		return s, nil
	}
	return value, nil
}

func appendUnique(list []string, v string) []string {
	if indexOf(list, v) >= 0 {
		return list
	}
	return append(list, v)
}

func indexOf(list []string, v string) int {
	for i, x := range list {
		if x == v {
			return i
		}
	}
	return -1
}

// realChanges drops the entries of ch that would leave the entry as it is;
// values are compared as sets, as the directory's modlist is.
func realChanges(e *entry, ch changes) changes {
	out := changes{}
	for attr, vals := range ch {
		if !sameSet(e.attrs[attr], vals) {
			out[attr] = vals
		}
	}
	return out
}

func sameSet(a, b []string) bool {
	if len(a) != len(b) {
		return false
	}
	x := append([]string(nil), a...)
	y := append([]string(nil), b...)
	sort.Strings(x)
	sort.Strings(y)
	for i := range x {
		if x[i] != y[i] {
			return false
		}
	}
	return true
}

func (ch changes) applyTo(e *entry) {
	for attr, vals := range ch {
		e.set(attr, vals...)
	}
}

func (ch changes) attrs() []string {
	out := make([]string, 0, len(ch))
	for a := range ch {
		out = append(out, a)
	}
	return out
}

// entryOutput is the add/show/mod reply shape.
func entryOutput(summary interface{}, value string, result map[string]interface{}) map[string]interface{} {
	return map[string]interface{}{"summary": summary, "value": value, "result": result}
}

func summaryFor(verb string, t *objtype, key string) string {
	return verb + " " + t.summary + ` "` + key + `"`
}

// deleteKeys runs del for each key; with "continue" failures are collected
// instead of ending the command.
func deleteKeys(c *call, t *objtype, keys []string, verb string, del func(key string) (string, *ipaError)) (map[string]interface{}, *ipaError) {
	deleted := []interface{}{}
	failed := []interface{}{}
	var names []string
	for _, k := range keys {
		name, err := del(k)
		if err != nil {
			if !c.flag("continue") {
				return nil, err
			}
			failed = append(failed, k)
			continue
		}
		deleted = append(deleted, name)
		names = append(names, name)
	}
	return map[string]interface{}{
		"summary": verb + " " + t.summary + ` "` + strings.Join(names, ",") + `"`,
		"value":   deleted,
		"result":  map[string]interface{}{"failed": failed},
	}, nil
}

func newUUID(r func([]byte)) string {
	b := make([]byte, 16)
	r(b)
	b[6] = b[6]&0x0f | 0x40
	b[8] = b[8]&0x3f | 0x80
	const hex = "0123456789abcdef"
	var sb strings.Builder
	for i, x := range b {
		if i == 4 || i == 6 || i == 8 || i == 10 {
			sb.WriteByte('-')
		}
		sb.WriteByte(hex[x>>4])
		sb.WriteByte(hex[x&0x0f])
	}
	return sb.String()
}
