package main

import (
	"encoding/base64"
	"strings"
)

// FreeIPA revokes, as superseded, the certificates a host or service loses
// in host_mod/service_mod (a "usercertificate" option that leaves them
// out; setattr and delattr do not count), host_disable/service_disable and
// host_del/service_del. It finds them with cert_find(host=|service=, and
// certificate= for a modify) and skips those the search returns without a
// CA record (another CA issued them) and those the CA already revoked.
// host_remove_cert and service_remove_cert run that search only after the
// certificates left the entry: it finds nothing, and they revoke nothing.
const reasonSuperseded = 4

// foundCert is one certificate cert_find returns for a holder, with the CA's
// record when the CA search returned it too.
type foundCert struct {
	b64 string
	ca  *issuedCert
}

// findHeld answers cert_find(host=named) or cert_find(service=named) as
// FreeIPA's revocation asks it, narrowed to the given certificates unless
// only is nil. The directory half matches the name as the command was given
// against the holder's fqdn or principals, so a host named by its short name
// holds nothing for it. The CA half differs by release: in 4.12 it is a
// complete search (its size limit counts as a criterion), so a certificate
// the CA does not know is left out; in 4.9 and 4.10 it searches by the
// holder's host name in the subject's CN, and what it misses is still
// returned, without a CA record.
func findHeld(c *call, e *entry, named string, only []string) []foundCert {
	if !namesHolder(e, named) {
		return nil
	}
	var out []foundCert
	for _, b64 := range e.attrs["usercertificate"] {
		if only != nil && indexOf(only, b64) < 0 {
			continue
		}
		ic := issuedByText(c.dir, b64)
		if legacyCerts(c.ver) {
			if ic != nil && !subjectNames(ic, holderHostname(e)) {
				ic = nil
			}
		} else if ic == nil {
			continue
		}
		out = append(out, foundCert{b64: b64, ca: ic})
	}
	return out
}

func namesHolder(e *entry, named string) bool {
	if e.kind == "host" {
		return strings.EqualFold(normalizeHostname(named), e.key)
	}
	return containsFold(e.attrs["krbprincipalname"], named)
}

// holderHostname is the name 4.9 and 4.10 look for in the subject: the
// host's, or the host part of the service's principal.
func holderHostname(e *entry) string {
	if e.kind == "host" {
		return e.key
	}
	return principalHost(e.key)
}

// subjectNames is the CA's subject search without "exactly": the name
// anywhere in the CN, without regard to case.
func subjectNames(ic *issuedCert, hostname string) bool {
	return strings.Contains(strings.ToLower(ic.cert.Subject.CommonName), strings.ToLower(hostname))
}

func issuedByText(d *directory, b64 string) *issuedCert {
	for _, ic := range d.issued {
		if base64.StdEncoding.EncodeToString(ic.der) == b64 {
			return ic
		}
	}
	return nil
}

// revokeFound is FreeIPA's revoke_certs.
func revokeFound(found []foundCert) {
	for _, f := range found {
		if f.ca != nil && !f.ca.revoked {
			f.ca.revoked = true
			f.ca.reason = reasonSuperseded
		}
	}
}

// revokeRemoved revokes what a modify's "usercertificate" option takes off
// the entry, before the entry changes (FreeIPA's pre-callback).
func revokeRemoved(c *call, e *entry, named string, ch changes) {
	if !c.has("usercertificate") {
		return
	}
	var removed []string
	for _, b64 := range e.attrs["usercertificate"] {
		if indexOf(ch["usercertificate"], b64) < 0 {
			removed = append(removed, b64)
		}
	}
	if len(removed) > 0 {
		revokeFound(findHeld(c, e, named, removed))
	}
}

// disableCertificates is the certificate half of host_disable and
// service_disable: what the search finds is revoked and every certificate
// leaves the entry. It reports whether that was work done.
func disableCertificates(c *call, e *entry, named string) bool {
	found := findHeld(c, e, named, nil)
	if len(found) == 0 {
		return false
	}
	revokeFound(found)
	e.set("usercertificate")
	return true
}
