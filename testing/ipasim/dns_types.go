package main

import (
	"encoding/json"
	"math"
	"net"
	"strconv"
	"strings"
)

// rrType is one DNS record type and the parts one of its records splits into.
type rrType struct {
	name  string
	parts []rrPart
}

type partKind int

const (
	partText partKind = iota
	partInt
	partReal
	partName
)

type rrPart struct {
	name string
	kind partKind
}

func (t rrType) attr() string              { return strings.ToLower(t.name) + "record" }
func (t rrType) partParam(p rrPart) string { return strings.ToLower(t.name) + "_part_" + p.name }

// The record types FreeIPA manages, in its order.
var rrTypes = []rrType{
	{"A", []rrPart{{"ip_address", partText}}},
	{"AAAA", []rrPart{{"ip_address", partText}}},
	{"A6", []rrPart{{"data", partText}}},
	{"AFSDB", []rrPart{{"subtype", partInt}, {"hostname", partName}}},
	{"APL", nil},
	{"CERT", []rrPart{{"type", partInt}, {"key_tag", partInt}, {"algorithm", partInt}, {"certificate_or_crl", partText}}},
	{"CNAME", []rrPart{{"hostname", partName}}},
	{"DHCID", nil},
	{"DLV", []rrPart{{"key_tag", partInt}, {"algorithm", partInt}, {"digest_type", partInt}, {"digest", partText}}},
	{"DNAME", []rrPart{{"target", partName}}},
	{"DS", []rrPart{{"key_tag", partInt}, {"algorithm", partInt}, {"digest_type", partInt}, {"digest", partText}}},
	{"HIP", nil},
	{"IPSECKEY", nil},
	{"KEY", nil},
	{"KX", []rrPart{{"preference", partInt}, {"exchanger", partName}}},
	{"LOC", []rrPart{{"lat_deg", partInt}, {"lat_min", partInt}, {"lat_sec", partReal}, {"lat_dir", partText},
		{"lon_deg", partInt}, {"lon_min", partInt}, {"lon_sec", partReal}, {"lon_dir", partText},
		{"altitude", partReal}, {"size", partReal}, {"h_precision", partReal}, {"v_precision", partReal}}},
	{"MX", []rrPart{{"preference", partInt}, {"exchanger", partName}}},
	{"NAPTR", []rrPart{{"order", partInt}, {"preference", partInt}, {"flags", partText}, {"service", partText},
		{"regexp", partText}, {"replacement", partText}}},
	{"NS", []rrPart{{"hostname", partName}}},
	{"NSEC", nil},
	{"PTR", []rrPart{{"hostname", partName}}},
	{"RRSIG", nil},
	{"RP", nil},
	{"SIG", nil},
	{"SPF", nil},
	{"SRV", []rrPart{{"priority", partInt}, {"weight", partInt}, {"port", partInt}, {"target", partName}}},
	{"SSHFP", []rrPart{{"algorithm", partInt}, {"fp_type", partInt}, {"fingerprint", partText}}},
	{"TLSA", []rrPart{{"cert_usage", partInt}, {"selector", partInt}, {"matching_type", partInt},
		{"cert_association_data", partText}}},
	{"TXT", []rrPart{{"data", partText}}},
	{"URI", []rrPart{{"priority", partInt}, {"weight", partInt}, {"target", partText}}},
}

func recordAttrs() []string {
	out := make([]string, 0, len(rrTypes))
	for _, t := range rrTypes {
		out = append(out, t.attr())
	}
	return out
}

var recordAttrSet = set(recordAttrs()...)

func rrTypeOf(attr string) (rrType, bool) {
	for _, t := range rrTypes {
		if t.attr() == attr {
			return t, true
		}
	}
	return rrType{}, false
}

// recordParams are the record-value options: each type's list, optionally
// its parts, and for A and AAAA the reverse-record flag.
func recordParams(withParts, withReverse bool) []*param {
	var out []*param
	for _, t := range rrTypes {
		out = append(out, strs(t.attr()).withCLI(strings.ToLower(t.name)+"_rec").withNorm(recordNormalizer(t)))
		if !withParts {
			continue
		}
		for _, p := range t.parts {
			q := &param{name: t.partParam(p), typ: pStr}
			switch p.kind {
			case partInt:
				q.typ = pInt
			case partReal:
				q.typ = pAny
			}
			out = append(out, q)
		}
		if withReverse && (t.name == "A" || t.name == "AAAA") {
			out = append(out, flagOpt(strings.ToLower(t.name)+"_extra_create_reverse"))
		}
	}
	return out
}

// The types whose values FreeIPA's normalizer rebuilds from their parts.
var normalizedTypes = set("MX", "SRV", "CNAME", "PTR", "NS", "SSHFP")

// freeipaParts splits a value as FreeIPA's record parameter does before it
// normalizes or checks it: at every run of blanks (an SSHFP fingerprint is
// the rest after two fields), nil when the count is not the type's.
func freeipaParts(t rrType, value string) []string {
	if t.name == "SSHFP" {
		fields := strings.Fields(value)
		if len(fields) < 3 {
			return nil
		}
		rest := strings.TrimLeft(value, " \t\n\r\v\f")
		for i := 0; i < 2; i++ {
			rest = strings.TrimLeft(rest[strings.IndexAny(rest, " \t\n\r\v\f"):], " \t\n\r\v\f")
		}
		return []string{fields[0], fields[1], rest}
	}
	fields := strings.Fields(value)
	if len(fields) != len(t.parts) {
		return nil
	}
	return fields
}

// pyInt reads a number as ipalib's Int does (convert_int): with a "." as a
// float cut towards zero, "0" followed by digits as octal (Python 3), else
// as Python's int(text, 0) with its sign and "0x", "0o", "0b" prefixes.
func pyInt(s string) (int64, bool) {
	if strings.Contains(s, ".") {
		f, err := strconv.ParseFloat(s, 64)
		if err != nil || math.IsInf(f, 0) || math.IsNaN(f) || math.Abs(f) > 9e18 {
			return 0, false
		}
		return int64(f), true
	}
	if len(s) > 1 && s[0] == '0' && s[1] >= '0' && s[1] <= '9' {
		n, err := strconv.ParseInt(s, 8, 64)
		return n, err == nil
	}
	n, err := strconv.ParseInt(s, 0, 64)
	return n, err == nil
}

// recordNormalizer rewrites a value as FreeIPA's normalizer does
// (`_normalize_parts`): the parts joined by one blank, numbers as pyInt
// reads them, names of other than ASCII in punycode. A value that does not
// split into the type's parts, or whose number pyInt cannot read, stays as
// it is.
func recordNormalizer(t rrType) func(string) string {
	if !normalizedTypes[t.name] {
		return nil
	}
	return func(v string) string {
		parts := freeipaParts(t, v)
		if parts == nil {
			return v
		}
		for i, p := range t.parts {
			switch p.kind {
			case partInt:
				n, ok := pyInt(parts[i])
				if !ok {
					return v
				}
				parts[i] = formatInt(n)
			case partName:
				parts[i] = idnaName(parts[i])
			}
		}
		return strings.Join(parts, " ")
	}
}

// partValue is a part's text within a record value.
func partValue(v interface{}) string {
	switch t := v.(type) {
	case string:
		return t
	case int64:
		return formatInt(t)
	case json.Number:
		return pyNumber(t)
	}
	return ""
}

// splitParts cuts a value as FreeIPA does: at blanks, into at most as many
// pieces as the type has parts; nil when the count does not match.
func splitParts(t rrType, value string) []string {
	n := len(t.parts)
	if n == 0 {
		return nil
	}
	var out []string
	rest := strings.TrimLeft(value, " \t\n")
	for len(out) < n-1 {
		i := strings.IndexAny(rest, " \t\n")
		if i < 0 {
			break
		}
		out = append(out, rest[:i])
		rest = strings.TrimLeft(rest[i:], " \t\n")
	}
	if rest != "" {
		out = append(out, rest)
	}
	if len(out) != n {
		return nil
	}
	return out
}

// validateRecord applies the checks FreeIPA makes on a record value: a
// number part must read as one (ConversionError, as ipalib's Int says).
func validateRecord(t rrType, value string) *ipaError {
	if normalizedTypes[t.name] {
		if parts := freeipaParts(t, value); parts != nil {
			for i, p := range t.parts {
				if _, ok := pyInt(parts[i]); p.kind == partInt && !ok {
					return errConversion(p.name, "must be an integer")
				}
			}
		}
	}
	switch t.name {
	case "A", "AAAA":
		ip := net.ParseIP(value)
		if ip == nil {
			return errValidation("ip_address", "invalid IP address format")
		}
		is4 := ip.To4() != nil && !strings.Contains(value, ":")
		if t.name == "A" && !is4 {
			return errValidation("ip_address", "invalid IP address version (is 6, must be 4)")
		}
		if t.name == "AAAA" && is4 {
			return errValidation("ip_address", "invalid IP address version (is 4, must be 6)")
		}
	}
	return nil
}

// checkCollisions refuses record sets DNS forbids under one name.
func checkCollisions(attrs map[string][]string, apex bool) *ipaError {
	cnames := len(attrs["cnamerecord"])
	if cnames > 1 {
		return errValidation("cnamerecord", "only one CNAME record is allowed per name (RFC 2136, section 1.1.5)")
	}
	if cnames == 1 {
		for a, vals := range attrs {
			if recordAttrSet[a] && len(vals) > 0 && !cnameCompatible[a] {
				return errValidation("cnamerecord", "CNAME record is not allowed to coexist with any other record (RFC 1034, section 3.6.2)")
			}
		}
	}
	if len(attrs["dnamerecord"]) > 1 {
		return errValidation("dnamerecord", "only one DNAME record is allowed per name (RFC 6672, section 2.4)")
	}
	if len(attrs["dnamerecord"]) == 1 && len(attrs["nsrecord"]) > 0 && !apex {
		return errValidation("dnamerecord", "DNAME record is not allowed to coexist with an NS record except when located in a zone root record (RFC 6672, section 2.3)")
	}
	return nil
}

// DNSSEC records may share a name with a CNAME.
var cnameCompatible = set("cnamerecord", "keyrecord", "sigrecord", "nsecrecord", "rrsigrecord")
