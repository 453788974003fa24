package main

import (
	"net"
	"strings"
)

const (
	apexName   = "@"
	serverName = ipaFQDN + "."
)

// normalizeZone makes a zone name absolute and lower-cases it.
func normalizeZone(s string) string {
	s = strings.ToLower(s)
	if s != "" && !strings.HasSuffix(s, ".") {
		s += "."
	}
	return s
}

func checkDNSName(s string) string {
	if strings.ContainsAny(s, " \t") {
		return "invalid domain-name: only letters, numbers, '-' are allowed. DNS label may not start or end with '-'"
	}
	trimmed := strings.TrimSuffix(s, ".")
	if trimmed == "" && s != "." {
		return "empty DNS label"
	}
	for _, label := range strings.Split(trimmed, ".") {
		if label == "" {
			return "empty DNS label"
		}
		if len(label) > 63 {
			return "DNS label cannot be longer than 63 characters"
		}
	}
	return ""
}

// reverseZoneName derives a reverse zone from an address or network as
// FreeIPA does: a bare IPv4 address gives its /24, IPv6 its /64.
func reverseZoneName(s string) (string, bool) {
	if ip := net.ParseIP(s); ip != nil {
		if ip.To4() != nil {
			s += "/24"
		} else {
			s += "/64"
		}
	}
	ip, network, err := net.ParseCIDR(s)
	if err != nil {
		return "", false
	}
	ones, _ := network.Mask.Size()
	if v4 := ip.To4(); v4 != nil {
		labels := []string{}
		for i := ones/8 - 1; i >= 0; i-- {
			labels = append(labels, formatInt(int64(v4[i])))
		}
		return strings.Join(append(labels, "in-addr", "arpa"), ".") + ".", true
	}
	const hex = "0123456789abcdef"
	var nibbles []string
	for i := 0; i < ones/4; i++ {
		b := ip[i/2]
		if i%2 == 0 {
			nibbles = append(nibbles, string(hex[b>>4]))
		} else {
			nibbles = append(nibbles, string(hex[b&0x0f]))
		}
	}
	for i, j := 0, len(nibbles)-1; i < j; i, j = i+1, j-1 {
		nibbles[i], nibbles[j] = nibbles[j], nibbles[i]
	}
	return strings.Join(append(nibbles, "ip6", "arpa"), ".") + ".", true
}

// normalizeZonemgr turns an e-mail address into the SOA mailbox name.
// The mailbox is a DNS name that FreeIPA keeps relative unless it ends in a
// dot, as its default "hostmaster" is.
func normalizeZonemgr(s string) string {
	if i := strings.IndexByte(s, '@'); i >= 0 {
		s = strings.ReplaceAll(s[:i], ".", `\.`) + "." + s[i+1:]
	}
	return s
}

// normalizeBindACI rewrites an address list as FreeIPA does: elements
// without blanks around them, addresses in canonical form, each ended by
// ";".
func normalizeBindACI(s string) string {
	if s == "" {
		return s
	}
	var out []string
	for _, aci := range strings.Split(s, ";") {
		if aci == "" {
			continue
		}
		neg := ""
		if strings.HasPrefix(aci, "!") {
			neg, aci = "!", aci[1:]
		}
		aci = strings.TrimSpace(aci)
		if ip, network, err := net.ParseCIDR(aci); err == nil {
			ones, _ := network.Mask.Size()
			aci = ip.String() + "/" + formatInt(int64(ones))
		} else if ip := net.ParseIP(aci); ip != nil {
			aci = ip.String()
		}
		out = append(out, neg+aci)
	}
	return strings.Join(out, ";") + ";"
}

// idnaName writes the labels of a name that hold other than ASCII in
// punycode ("xn--"), lower-cased first, as FreeIPA stores DNS names.
func idnaName(name string) string {
	labels := strings.Split(name, ".")
	for i, label := range labels {
		for _, r := range label {
			if r >= 0x80 {
				labels[i] = "xn--" + punycode(strings.ToLower(label))
				break
			}
		}
	}
	return strings.Join(labels, ".")
}

// punycode encodes a label by RFC 3492.
func punycode(label string) string {
	const base, tmin, tmax, skew, damp = 36, 1, 26, 38, 700
	adapt := func(delta, points int, first bool) int {
		if first {
			delta /= damp
		} else {
			delta /= 2
		}
		delta += delta / points
		k := 0
		for delta > (base-tmin)*tmax/2 {
			delta /= base - tmin
			k += base
		}
		return k + (base-tmin+1)*delta/(delta+skew)
	}
	digit := func(d int) byte {
		if d < 26 {
			return byte('a' + d)
		}
		return byte('0' + d - 26)
	}
	runes := []rune(label)
	var out []byte
	for _, r := range runes {
		if r < 0x80 {
			out = append(out, byte(r))
		}
	}
	basic := len(out)
	handled := basic
	if basic > 0 {
		out = append(out, '-')
	}
	n, delta, bias := rune(128), 0, 72
	for handled < len(runes) {
		m := rune(0x7fffffff)
		for _, r := range runes {
			if r >= n && r < m {
				m = r
			}
		}
		delta += int(m-n) * (handled + 1)
		n = m
		for _, r := range runes {
			if r < n {
				delta++
			}
			if r != n {
				continue
			}
			q := delta
			for k := base; ; k += base {
				t := k - bias
				if t < tmin {
					t = tmin
				} else if t > tmax {
					t = tmax
				}
				if q < t {
					break
				}
				out = append(out, digit(t+(q-t)%(base-t)))
				q = (q - t) / (base - t)
			}
			out = append(out, digit(q))
			bias = adapt(delta, handled+1, handled == basic)
			delta = 0
			handled++
		}
		delta++
		n++
	}
	return string(out)
}

// absoluteName resolves a possibly relative name against a zone.
func absoluteName(name, zone string) string {
	if strings.HasSuffix(name, ".") {
		return strings.ToLower(name)
	}
	return strings.ToLower(name) + "." + zone
}

func zoneDN(e *entry) string { return "idnsname=" + e.key + ",cn=dns," + baseDN }

// Record entries are keyed by zone and name so that names repeat across zones.
const recordKeySep = "\x00"

func recordKey(zone, name string) string { return zone + recordKeySep + name }

func recordZone(e *entry) string { return strings.SplitN(e.key, recordKeySep, 2)[0] }

func recordDN(e *entry) string {
	return "idnsname=" + e.first("idnsname") + ",idnsname=" + recordZone(e) + ",cn=dns," + baseDN
}
