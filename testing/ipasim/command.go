package main

import (
	"sort"
	"time"
)

// command is one FreeIPA command: its parameters and its implementation, which
// runs with the directory locked unless unlocked is set.
type command struct {
	name     string
	args     []*param
	options  []*param
	unlocked bool
	run      func(c *call) (map[string]interface{}, *ipaError)
}

// call is one invocation of a command with its converted parameters.
type call struct {
	sim       *simulator
	dir       *directory
	cmd       *command
	vals      map[string]interface{}
	given     map[string]bool
	ver       apiVersion
	principal string
	caller    string
	now       time.Time
}

func (c *call) has(name string) bool { return c.given[name] }

// set reports whether the param was given with a non-null value.
func (c *call) set(name string) bool { _, ok := c.vals[name]; return ok }

// givenNone reports an option sent as null, "" or a list of such values:
// FreeIPA converts it to None and keeps its key (parameters.py
// Param.convert, frontend.py Command.convert), so a callback's
// `name in options` holds while the value is None, and a callback that
// then loops over it raises a TypeError, which FreeIPA answers as
// InternalError.
func (c *call) givenNone(name string) bool { return c.has(name) && !c.set(name) }

func (c *call) str(name string) string {
	if s, ok := c.vals[name].(string); ok {
		return s
	}
	return ""
}

func (c *call) strs(name string) []string {
	switch t := c.vals[name].(type) {
	case []interface{}:
		out := make([]string, 0, len(t))
		for _, v := range t {
			if s, ok := v.(string); ok {
				out = append(out, s)
			}
		}
		return out
	case string:
		return []string{t}
	}
	return nil
}

func (c *call) flag(name string) bool { b, _ := c.vals[name].(bool); return b }

func (c *call) integer(name string) int64 { i, _ := c.vals[name].(int64); return i }

func (c *call) bytesList(name string) [][]byte {
	var out [][]byte
	if list, ok := c.vals[name].([]interface{}); ok {
		for _, v := range list {
			if b, ok := v.([]byte); ok {
				out = append(out, b)
			}
		}
	}
	return out
}

// execute runs one JSON-RPC command through FreeIPA's pipeline: version check,
// parameter mapping, conversion, defaults, validation, then the command.
func (s *simulator) execute(method string, args []interface{}, options map[string]interface{}, principal, caller string) (map[string]interface{}, *ipaError) {
	enc := defaultEncodeAPI
	cmd := s.commands[method]
	if cmd == nil {
		return nil, errCommand(method)
	}
	versionSent := false
	if raw, ok := options["version"]; ok {
		versionSent = true
		text, _ := raw.(string)
		v, ok := parseAPIVersion(text)
		if !ok || v.major != serverAPI.major {
			switch {
			case raw == nil:
				text = "None"
			case text == "":
				text = jsonText(raw)
			}
			return nil, errVersion(text, serverAPI.String(), "https://"+ipaFQDN+"/ipa/xml")
		}
		enc = v
	}
	c := &call{sim: s, dir: s.dir, cmd: cmd, vals: map[string]interface{}{}, given: map[string]bool{},
		ver: enc, principal: principal, caller: caller, now: time.Now().UTC().Truncate(time.Second)}
	if err := c.bind(args, options); err != nil {
		return nil, err
	}
	var out map[string]interface{}
	var err *ipaError
	if cmd.unlocked {
		out, err = cmd.run(c)
	} else {
		s.dir.mu.Lock()
		out, err = cmd.run(c)
		s.dir.mu.Unlock()
	}
	if err != nil {
		return nil, err
	}
	if !versionSent && out != nil {
		msgs, _ := out["messages"].([]interface{})
		out["messages"] = append(msgs, map[string]interface{}{
			"type": "warning", "name": "VersionMissing", "code": 13001,
			"message": "API Version number was not sent, forward compatibility not guaranteed. Assuming server's API version, " + serverAPI.String(),
			"data":    map[string]interface{}{"server_version": serverAPI.String()},
		})
	}
	return out, nil
}

func (c *call) bind(args []interface{}, options map[string]interface{}) *ipaError {
	cmd := c.cmd
	n := len(cmd.args)
	variadic := n > 0 && cmd.args[n-1].multi
	if len(args) > n && !variadic {
		return errMaxArgs(cmd.name, n)
	}
	raw := map[string]interface{}{}
	for i, a := range args {
		if variadic && i == n-1 {
			// A multi-valued last argument takes the rest, or one list.
			if _, isList := a.([]interface{}); isList && len(args) == n {
				raw[cmd.args[i].name] = a
			} else {
				raw[cmd.args[i].name] = append([]interface{}(nil), args[i:]...)
			}
			break
		}
		raw[cmd.args[i].name] = a
	}
	params := append(append([]*param(nil), cmd.args...), cmd.options...)
	known := map[string]bool{"version": true}
	for _, p := range params {
		known[p.name] = true
	}
	var unknown []string
	for name := range options {
		if !known[name] {
			unknown = append(unknown, name)
		}
	}
	if len(unknown) > 0 {
		sort.Strings(unknown)
		return errOption(unknown[0])
	}
	var overlap []string
	for i := range args {
		if i >= n {
			break
		}
		if _, dup := options[cmd.args[i].name]; dup {
			overlap = append(overlap, cmd.args[i].name)
		}
	}
	if len(overlap) > 0 {
		return errOverlap(overlap)
	}
	for name, v := range options {
		if name != "version" {
			raw[name] = v
		}
	}
	for _, p := range params {
		v, ok := raw[p.name]
		if !ok {
			continue
		}
		c.given[p.name] = true
		conv, err := p.convert(v)
		if err != nil {
			return err
		}
		if conv != nil {
			c.vals[p.name] = conv
		}
	}
	for _, p := range params {
		if _, ok := c.vals[p.name]; ok {
			continue
		}
		if p.deflt != nil {
			if d := p.deflt(c); d != nil {
				c.vals[p.name] = d
			}
		} else if p.flag {
			c.vals[p.name] = false
		}
	}
	for _, p := range params {
		v, ok := c.vals[p.name]
		if !ok {
			if p.required {
				return errRequirement(p.name)
			}
			continue
		}
		if err := p.validate(v); err != nil {
			return err
		}
	}
	return nil
}

func jsonText(v interface{}) string {
	b := encodeJSON(v)
	if n := len(b); n > 0 && b[n-1] == '\n' {
		b = b[:n-1]
	}
	return string(b)
}

// Option sets most commands share.
func outputOpts() []*param { return []*param{flagOpt("all"), flagOpt("raw"), flagOpt("no_members")} }

func showOpts() []*param {
	return []*param{flagOpt("rights"), flagOpt("all"), flagOpt("raw"), flagOpt("no_members")}
}

func findOpts() []*param {
	noMembers := flagOpt("no_members")
	noMembers.deflt = func(*call) interface{} { return true }
	return []*param{intOpt("timelimit"), intOpt("sizelimit"), flagOpt("all"), flagOpt("raw"), noMembers, flagOpt("pkey_only")}
}

func attrOpts() []*param { return []*param{strs("setattr").noAttr(), strs("addattr").noAttr()} }

func join(lists ...[]*param) []*param {
	var out []*param
	for _, l := range lists {
		out = append(out, l...)
	}
	return out
}
