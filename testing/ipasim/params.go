package main

import (
	"encoding/base64"
	"encoding/json"
	"math"
	"regexp"
	"strconv"
	"strings"
	"time"
)

type ptype int

const (
	pStr ptype = iota
	pPassword
	pBool // Bool and Flag
	pInt
	pDateTime
	pBytes // certificates and other binary values
	pAny
)

// param is one argument or option of a command, with FreeIPA's conversion and
// validation rules.
type param struct {
	name     string
	cli      string // name used in conversion and validation errors
	typ      ptype
	multi    bool
	required bool
	kept     bool // a required attribute: a modify cannot remove it
	flag     bool // defaults to false when absent
	attr     string
	lower    bool
	norm     func(string) string
	check    func(string) string // returns an error text
	min      *int64
	allowWS  bool
	deflt    func(c *call) interface{}
	// FreeIPA's default of a parameter that does not autofill: an absent
	// option stays absent, but a setattr or delattr that leaves the
	// attribute null puts the default in its place, as the parameter's
	// conversion of a null value does.
	nullDefault interface{}
	// A parameter FreeIPA declares deprecated: any value given is refused.
	deprecated bool
}

func (p *param) errName() string {
	if p.cli != "" {
		return p.cli
	}
	return p.name
}

func minOne() *int64 { v := int64(1); return &v }

// Builders keep the command tables short.
func str(name string) *param      { return &param{name: name, typ: pStr, attr: name} }
func strs(name string) *param     { return &param{name: name, typ: pStr, multi: true, attr: name} }
func flagOpt(name string) *param  { return &param{name: name, typ: pBool, flag: true} }
func boolAttr(name string) *param { return &param{name: name, typ: pBool, attr: name} }
func intAttr(name string) *param  { return &param{name: name, typ: pInt, attr: name} }
func intOpt(name string) *param   { return &param{name: name, typ: pInt} }
func dateAttr(name string) *param { return &param{name: name, typ: pDateTime, attr: name} }
func certs(name string) *param {
	return &param{name: name, typ: pBytes, multi: true, attr: name, cli: "certificate"}
}
func password(name string) *param                       { return &param{name: name, typ: pPassword, attr: name} }
func opt(name string) *param                            { return &param{name: name, typ: pStr} }
func optList(name string) *param                        { return &param{name: name, typ: pStr, multi: true} }
func (p *param) withCLI(n string) *param                { p.cli = n; return p }
func (p *param) req() *param                            { p.required = true; return p }
func (p *param) keep() *param                           { p.kept = true; return p }
func (p *param) noAttr() *param                         { p.attr = ""; return p }
func (p *param) lowered() *param                        { p.lower = true; return p }
func (p *param) min1() *param                           { p.min = minOne(); return p }
func (p *param) many() *param                           { p.multi = true; return p }
func (p *param) withCheck(f func(string) string) *param { p.check = f; return p }
func (p *param) withNorm(f func(string) string) *param  { p.norm = f; return p }
func (p *param) deprecate() *param                      { p.deprecated = true; return p }

// isNull mirrors FreeIPA's NULLS: these values count as not given.
func isNull(v interface{}) bool {
	switch t := v.(type) {
	case nil:
		return true
	case string:
		return t == ""
	case []interface{}:
		return len(t) == 0
	}
	return false
}

// convert turns one wire value into the param's Go value; nil means null.
func (p *param) convert(v interface{}) (interface{}, *ipaError) {
	if isNull(v) {
		return nil, nil
	}
	if list, ok := v.([]interface{}); ok {
		if !p.multi {
			if len(list) != 1 {
				return nil, errConversion(p.errName(), "Only one value is allowed")
			}
			return p.convert(list[0])
		}
	}
	if !p.multi {
		return p.scalar(v)
	}
	list, ok := v.([]interface{})
	if !ok {
		list = []interface{}{v}
	}
	var out []interface{}
	for _, e := range list {
		if isNull(e) {
			continue
		}
		c, err := p.scalar(e)
		if err != nil {
			return nil, err
		}
		out = append(out, c)
	}
	if len(out) == 0 {
		return nil, nil
	}
	return out, nil
}

func (p *param) scalar(v interface{}) (interface{}, *ipaError) {
	switch p.typ {
	case pStr, pPassword:
		var s string
		switch t := v.(type) {
		case string:
			s = t
		case dnsName:
			s = string(t)
		case json.Number:
			s = pyNumber(t)
		default:
			return nil, errConversion(p.errName(), "must be Unicode text")
		}
		if p.lower {
			s = strings.ToLower(s)
		}
		if p.norm != nil {
			s = p.norm(s)
		}
		return s, nil
	case pBool:
		switch t := v.(type) {
		case bool:
			return t, nil
		case string:
			switch t {
			case "1", "true", "TRUE", "True":
				return true, nil
			case "0", "false", "FALSE", "False":
				return false, nil
			}
		case json.Number:
			switch t.String() {
			case "1":
				return true, nil
			case "0":
				return false, nil
			}
		}
		return nil, errConversion(p.errName(), "must be True or False")
	case pInt:
		switch t := v.(type) {
		case json.Number:
			if i, err := strconv.ParseInt(t.String(), 10, 64); err == nil {
				return i, nil
			}
			if f, err := t.Float64(); err == nil && f == math.Trunc(f) && math.Abs(f) < 1<<62 {
				return int64(f), nil
			}
		case string:
			if i, err := strconv.ParseInt(strings.TrimSpace(t), 0, 64); err == nil {
				return i, nil
			}
		}
		return nil, errConversion(p.errName(), "must be an integer")
	case pDateTime:
		switch t := v.(type) {
		case time.Time:
			return t.UTC(), nil
		case string:
			if tm, ok := parseIPATime(t); ok {
				return tm, nil
			}
			return nil, errConversion(p.errName(), "does not match any of accepted formats: "+strings.Join(ipaTimeFormats, ", "))
		}
		return nil, errConversion(p.errName(), "must be datetime value")
	case pBytes:
		switch t := v.(type) {
		case []byte:
			return t, nil
		case string:
			b, err := base64.StdEncoding.DecodeString(strings.Join(strings.Fields(t), ""))
			if err != nil {
				return nil, errConversion(p.errName(), "Base64 decoding failed: Incorrect padding")
			}
			return b, nil
		}
		return nil, errConversion(p.errName(), "must be binary data")
	}
	return v, nil
}

// pyNumber prints a JSON number the way Python's str() prints it.
func pyNumber(n json.Number) string {
	if i, err := strconv.ParseInt(n.String(), 10, 64); err == nil {
		return strconv.FormatInt(i, 10)
	}
	f, _ := n.Float64()
	s := strconv.FormatFloat(f, 'g', -1, 64)
	if !strings.ContainsAny(s, ".e") {
		s += ".0"
	}
	return s
}

// FreeIPA's accepted date formats (Go layouts) and their Python spelling.
var (
	ipaTimeLayouts = []string{"20060102150405Z", "2006-01-02T15:04:05Z", "2006-01-02T15:04Z", "2006-01-02Z",
		"2006-01-02 15:04:05Z", "2006-01-02 15:04Z"}
	ipaTimeFormats = []string{"%Y%m%d%H%M%SZ", "%Y-%m-%dT%H:%M:%SZ", "%Y-%m-%dT%H:%MZ", "%Y-%m-%dZ",
		"%Y-%m-%d %H:%M:%SZ", "%Y-%m-%d %H:%MZ"}
)

// parseIPATime takes FreeIPA's formats only: UTC with a literal "Z", no
// offset and no fraction.
func parseIPATime(s string) (time.Time, bool) {
	// Go's parser would take a fraction after the seconds; FreeIPA's does not.
	if strings.ContainsAny(s, ".,") {
		return time.Time{}, false
	}
	for _, layout := range ipaTimeLayouts {
		if tm, err := time.Parse(layout, s); err == nil {
			return tm.UTC(), true
		}
	}
	return time.Time{}, false
}

// validate applies the param's rules to a converted value. A deprecated
// parameter refuses every value (parameters.py Param.validate).
func (p *param) validate(v interface{}) *ipaError {
	if p.deprecated {
		return errValidation(p.errName(), deprecatedOption)
	}
	values, ok := v.([]interface{})
	if !ok {
		values = []interface{}{v}
	}
	for _, x := range values {
		switch t := x.(type) {
		case string:
			if p.typ == pStr && !p.allowWS && t != strings.TrimSpace(t) {
				return errValidation(p.errName(), "Leading and trailing spaces are not allowed")
			}
			if p.check != nil {
				if msg := p.check(t); msg != "" {
					return errValidation(p.errName(), msg)
				}
			}
		case int64:
			if p.min != nil && t < *p.min {
				return errValidation(p.errName(), "must be at least "+strconv.FormatInt(*p.min, 10))
			}
		}
	}
	return nil
}

const deprecatedOption = "this option is deprecated"

func patternCheck(re *regexp.Regexp, msg string) func(string) string {
	return func(s string) string {
		if !re.MatchString(s) {
			return msg
		}
		return ""
	}
}

func formatInt(i int64) string { return strconv.FormatInt(i, 10) }
