package main

import (
	"crypto/rand"
	"crypto/sha1"
	"crypto/sha256"
	"crypto/x509"
	"crypto/x509/pkix"
	"encoding/base64"
	"encoding/json"
	"math/big"
	"sort"
	"strconv"
	"strings"
)

const (
	caName         = "ipa"
	defaultProfile = "caIPAserviceCert"
	certTimeFormat = "Mon Jan 02 15:04:05 2006 UTC"
)

// issuedCert is one certificate the CA issued, with its revocation state.
type issuedCert struct {
	cert      *x509.Certificate
	der       []byte
	requestID string
	revoked   bool
	reason    int64
}

// legacyCerts says whether a caller speaks the API of FreeIPA 4.9, whose
// serial numbers and request ids are integers; later levels send texts.
func legacyCerts(v apiVersion) bool { return !v.atLeast(2, 252) }

func pkiCommands() []*command {
	serial := func() *param { return (&param{name: "serial_number", typ: pAny}).req() }
	cacn := func() *param {
		p := opt("cacn").withCLI("ca")
		p.deflt = func(*call) interface{} { return caName }
		return p
	}
	csr := opt("csr").req()
	csr.allowWS = true
	return []*command{
		{name: "cert_request", args: []*param{csr},
			options: []*param{opt("principal").withNorm(normalizePrincipal).req(), opt("request_type"),
				opt("profile_id"), cacn(), flagOpt("add"), flagOpt("chain"), flagOpt("all"), flagOpt("raw")},
			run: certRequest},
		{name: "cert_show", args: []*param{serial()},
			options: []*param{cacn(), opt("out"), flagOpt("chain"), flagOpt("all"), flagOpt("raw"),
				flagOpt("no_members")},
			run: certShow},
		{name: "cert_find", args: []*param{criteriaArg()}, options: []*param{
			{name: "min_serial_number", typ: pAny}, {name: "max_serial_number", typ: pAny},
			opt("subject"), flagOpt("exactly"), opt("status").withCheck(checkCertStatus), intOpt("revocation_reason"),
			opt("cacn").withCLI("ca"), flagOpt("pkey_only"),
			intOpt("sizelimit"), intOpt("timelimit"), flagOpt("all"), flagOpt("raw"), flagOpt("no_members")},
			run: certFind},
		{name: "cert_revoke", args: []*param{serial()},
			options: []*param{func() *param {
				p := intOpt("revocation_reason")
				zero := int64(0)
				p.min = &zero
				p.deflt = func(*call) interface{} { return int64(0) }
				return p
			}(), cacn()},
			run: certRevoke},
		{name: "cert_remove_hold", args: []*param{serial()}, options: []*param{cacn()},
			run: certRemoveHold},
	}
}

// parseSerial reads a serial number given as a JSON number, a decimal text
// or a "0x" hexadecimal text.
func parseSerial(v interface{}) (*big.Int, *ipaError) { return parseSerialParam("serial_number", v) }

func parseSerialParam(name string, v interface{}) (*big.Int, *ipaError) {
	var text string
	switch t := v.(type) {
	case json.Number:
		text = t.String()
	case string:
		text = strings.TrimSpace(t)
	}
	n := new(big.Int)
	ok := false
	if h := strings.TrimPrefix(strings.ToLower(text), "0x"); h != strings.ToLower(text) {
		_, ok = n.SetString(h, 16)
	} else if text != "" {
		_, ok = n.SetString(text, 10)
	}
	if !ok || n.Sign() < 0 {
		return nil, errConversion(name, "must be an integer")
	}
	return n, nil
}

func checkCA(c *call) *ipaError {
	if c.sim.ca == nil {
		return errNotFound("CA is not configured")
	}
	if name := c.str("cacn"); name != caName {
		return errNotFound(name + ": Certificate Authority not found")
	}
	return nil
}

// randomNumber is a positive random number of the given bits.
func randomNumber(random func([]byte), bits int) *big.Int {
	b := make([]byte, bits/8)
	for {
		random(b)
		b[0] &= 0x7f
		b[0] |= 0x40
		if n := new(big.Int).SetBytes(b); n.Sign() > 0 {
			return n
		}
	}
}

// newIdentifiers hands out a fresh serial number and request id. Serials
// are random 128-bit numbers at every level, as FreeIPA's CA issues them
// since random serial numbers came in; legacy callers' request ids are
// integers, so theirs fit 64 bits.
func newIdentifiers(c *call) (*big.Int, string) {
	idBits := 128
	if legacyCerts(c.ver) {
		idBits = 64
	}
	for {
		serial := randomNumber(c.sim.random, 128)
		if _, used := c.dir.issued[serial.String()]; !used {
			return serial, randomNumber(c.sim.random, idBits).String()
		}
	}
}

// principalEntry finds the entry a request is for: a host, a service or a user.
func principalEntry(c *call, principal string) (kind string, e *entry, host string) {
	name := strings.SplitN(principal, "@", 2)[0]
	if i := strings.IndexByte(name, '/'); i >= 0 {
		host = normalizeHostname(name[i+1:])
		if strings.EqualFold(name[:i], "host") {
			return "host", c.dir.get("host", host), host
		}
		return "service", c.dir.get("service", principal), host
	}
	if u := c.dir.get("user", name); u != nil && !u.preserved {
		return "user", u, ""
	}
	return "user", nil, ""
}

func certRequest(c *call) (map[string]interface{}, *ipaError) {
	if err := checkCA(c); err != nil {
		return nil, err
	}
	req, err := parseCSR(c.str("csr"))
	if err != nil {
		return nil, err
	}
	principal := c.str("principal")
	profile := c.str("profile_id")
	if profile == "" {
		profile = defaultProfile
	}
	kind, owner, host := principalEntry(c, principal)
	// The default CA ACL lets hosts and services use the service profile only.
	if kind == "user" || profile != defaultProfile {
		return nil, errACI("Principal '" + principal + "' is not permitted to use CA '" + caName +
			"' with profile '" + profile + "' for certificate issuance.")
	}
	if owner == nil {
		if !c.flag("add") {
			return nil, errNotFound("The principal for this request doesn't exist.")
		}
		if kind != "service" {
			return nil, newErr(4034, "OperationNotSupportedForPrincipalType",
				"'add' option is not supported for "+kind+" principals",
				map[string]interface{}{"operation": "'add' option", "principal_type": kind})
		}
		if owner, err = addServiceForCert(c, principal, host); err != nil {
			return nil, err
		}
	}
	cn := req.Subject.CommonName
	if cn == "" {
		return nil, errValidation("csr", "No Common Name was found in subject of request.")
	}
	if canonical := owner.first("krbcanonicalname"); canonical != "" {
		principal = canonical
	}
	if !dnsNameMatchesPrincipal(cn, principal, owner) {
		return nil, errValidation("csr", "hostname in subject of request '"+cn+
			"' does not match name or aliases of principal '"+principal+"'")
	}
	service := strings.SplitN(principal, "/", 2)[0]
	for _, name := range req.DNSNames {
		if strings.EqualFold(name, host) {
			continue
		}
		var alt *entry
		if kind == "host" {
			alt = c.dir.get("host", name)
		} else {
			alt = c.dir.get("service", service+"/"+name+"@"+realm)
		}
		if alt == nil {
			return nil, errNotFound("The service principal for subject alt name " + name +
				" in certificate request does not exist")
		}
	}
	serial, requestID := newIdentifiers(c)
	template := &x509.Certificate{
		SerialNumber: serial,
		Subject:      pkix.Name{Organization: []string{realm}, CommonName: cn},
		NotBefore:    c.now,
		NotAfter:     c.now.AddDate(2, 0, 0),
		KeyUsage: x509.KeyUsageDigitalSignature | x509.KeyUsageContentCommitment |
			x509.KeyUsageKeyEncipherment | x509.KeyUsageDataEncipherment,
		ExtKeyUsage: []x509.ExtKeyUsage{x509.ExtKeyUsageServerAuth, x509.ExtKeyUsageClientAuth},
		DNSNames:    req.DNSNames,
	}
	der, cerr := x509.CreateCertificate(rand.Reader, template, c.sim.ca.cert, req.PublicKey, c.sim.ca.key)
	if cerr != nil {
		return nil, errCertificateOperation(cerr.Error())
	}
	cert, _ := x509.ParseCertificate(der)
	ic := &issuedCert{cert: cert, der: der, requestID: requestID}
	c.dir.issued[serial.String()] = ic
	owner.attrs["usercertificate"] = append(owner.attrs["usercertificate"], base64.StdEncoding.EncodeToString(der))
	result := certFields(c, ic)
	result["request_id"] = requestIDValue(c, requestID)
	return map[string]interface{}{"summary": nil, "value": requestIDValue(c, requestID), "result": result}, nil
}

// dnsNameMatchesPrincipal follows cert.py _dns_name_matches_principal: the
// name is the host of one of the owner's principal names (its aliases)
// with the principal's realm and service, compared without case.
func dnsNameMatchesPrincipal(name, principal string, owner *entry) bool {
	service, _, principalRealm := splitServicePrincipal(principal)
	for _, alias := range owner.attrs["krbprincipalname"] {
		s, host, r := splitServicePrincipal(alias)
		if host != "" && s == service && r == principalRealm && strings.EqualFold(name, host) {
			return true
		}
	}
	return false
}

// splitServicePrincipal splits "HTTP/web.example.test@EXAMPLE.TEST" into its
// service, host and realm; a principal without a host has none.
func splitServicePrincipal(principal string) (service, host, principalRealm string) {
	name := principal
	if i := strings.LastIndexByte(principal, '@'); i >= 0 {
		name, principalRealm = principal[:i], principal[i+1:]
	}
	if i := strings.IndexByte(name, '/'); i >= 0 {
		return name[:i], name[i+1:], principalRealm
	}
	return name, "", principalRealm
}

// addServiceForCert creates the service a request names, as service_add
// with force would.
func addServiceForCert(c *call, principal, host string) (*entry, *ipaError) {
	h := c.dir.get("host", host)
	if h == nil {
		return nil, errNotFound("The host '" + host + "' does not exist to add a service to.")
	}
	e := newEntry("service", principal)
	e.set("objectclass", serviceObjectClasses...)
	e.set("ipauniqueid", newUUID(c.sim.random))
	e.set("krbprincipalname", principal)
	e.set("krbcanonicalname", principal)
	e.links["managedby"] = []ref{h.ref()}
	c.dir.put(e)
	return e, nil
}

// certNumber writes a serial number or request id for the caller's level.
func certNumber(c *call, decimal string) interface{} {
	if legacyCerts(c.ver) {
		return json.Number(decimal)
	}
	return decimal
}

// requestIDValue writes a request id: FreeIPA 4.9 converts it to a number,
// 4.10 sends it as it came from the CA, at the same level "2.251".
func requestIDValue(c *call, decimal string) interface{} {
	if c.sim.textRequestIDs.Load() {
		return decimal
	}
	return certNumber(c, decimal)
}

// certFields describes a certificate as FreeIPA's cert plugin does.
func certFields(c *call, ic *issuedCert) map[string]interface{} {
	cert := ic.cert
	out := map[string]interface{}{
		"certificate":       base64.StdEncoding.EncodeToString(ic.der),
		"subject":           cert.Subject.String(),
		"issuer":            cert.Issuer.String(),
		"serial_number":     certNumber(c, cert.SerialNumber.String()),
		"serial_number_hex": "0x" + strings.ToUpper(cert.SerialNumber.Text(16)),
		"valid_not_before":  cert.NotBefore.UTC().Format(certTimeFormat),
		"valid_not_after":   cert.NotAfter.UTC().Format(certTimeFormat),
		"cacn":              caName,
	}
	if len(cert.DNSNames) > 0 {
		names := make([]interface{}, 0, len(cert.DNSNames))
		for _, n := range cert.DNSNames {
			names = append(names, encodeDNSName(n, c.ver))
		}
		out["san_dnsname"] = names
	}
	if c.flag("all") {
		s1 := sha1.Sum(ic.der)
		s256 := sha256.Sum256(ic.der)
		out["sha1_fingerprint"] = colonHex(s1[:])
		out["sha256_fingerprint"] = colonHex(s256[:])
	}
	if wantsChain(c) {
		out["certificate_chain"] = certificateChain(c, ic)
	}
	return out
}

// wantsChain follows ca.py set_certificate_attrs ("if want_chain or full"):
// cert_request and cert_show ask ca_show for the chain with their own
// "chain" and "all", cert_find with "all" (cert.py).
func wantsChain(c *call) bool { return c.flag("chain") || c.flag("all") }

// certificateChain is what cert.py puts in certificate_chain: the
// certificate's DER and then the CA's chain (our CA is its own root), all
// bytes, which FreeIPA's JSON sends as __base64__ objects.
func certificateChain(c *call, ic *issuedCert) []interface{} {
	return []interface{}{encodeBinary(ic.der), encodeBinary(c.sim.ca.der)}
}

func issuedBySerial(c *call) (*issuedCert, *big.Int, *ipaError) {
	if err := checkCA(c); err != nil {
		return nil, nil, err
	}
	serial, err := parseSerial(c.vals["serial_number"])
	if err != nil {
		return nil, nil, err
	}
	ic := c.dir.issued[serial.String()]
	if ic == nil {
		return nil, nil, errUnknownToCA(serial)
	}
	return ic, serial, nil
}

// errUnknownToCA is FreeIPA's answer for a serial its CA never issued (or
// no longer has): the CA's REST API says 404, which FreeIPA reports as a
// failed certificate operation, not as NotFound. (NotFound is its answer
// for a certificate another CA issued.)
func errUnknownToCA(serial *big.Int) *ipaError {
	msg := "Request failed with status 404: Non-2xx response from CA REST API: 404. Certificate ID 0x" +
		serial.Text(16) + " not found (404)"
	return errCertificateOperation(msg)
}

var certStatuses = set("VALID", "INVALID", "REVOKED", "EXPIRED", "REVOKED_EXPIRED")

func checkCertStatus(v string) string {
	if !certStatuses[v] {
		return "must be one of 'VALID', 'INVALID', 'REVOKED', 'EXPIRED', 'REVOKED_EXPIRED'"
	}
	return ""
}

// certFind searches the CA's certificates by serial range, subject common
// name, status and revocation reason, as FreeIPA's cert_find asks its CA
// (cert.py, cert_find._ca_search; the CA matches the reason of revoked
// certificates only); the results are in serial order.
func certFind(c *call) (map[string]interface{}, *ipaError) {
	if err := checkCA(c); err != nil && c.has("cacn") {
		return nil, err
	}
	var bounds [2]*big.Int
	for i, name := range []string{"min_serial_number", "max_serial_number"} {
		if v, ok := c.vals[name]; ok && v != nil {
			n, err := parseSerialParam(name, v)
			if err != nil {
				return nil, err
			}
			bounds[i] = n
		}
	}
	var found []*issuedCert
	for _, ic := range c.dir.issued {
		// FreeIPA searches certificates by options only: any criteria
		// match nothing.
		if c.str("criteria") != "" {
			break
		}
		n := ic.cert.SerialNumber
		if (bounds[0] != nil && n.Cmp(bounds[0]) < 0) || (bounds[1] != nil && n.Cmp(bounds[1]) > 0) {
			continue
		}
		if status := c.str("status"); status != "" && status != certStatus(ic) {
			continue
		}
		if c.has("revocation_reason") && (!ic.revoked || ic.reason != c.integer("revocation_reason")) {
			continue
		}
		if c.has("subject") && !subjectMatches(ic.cert.Subject.CommonName, c.str("subject"), c.flag("exactly")) {
			continue
		}
		found = append(found, ic)
	}
	sort.Slice(found, func(i, j int) bool { return found[i].cert.SerialNumber.Cmp(found[j].cert.SerialNumber) < 0 })
	truncated := false
	if limit := c.integer("sizelimit"); limit > 0 && int64(len(found)) > limit {
		found, truncated = found[:limit], true
	}
	results := make([]interface{}, 0, len(found))
	for _, ic := range found {
		results = append(results, certFindEntry(c, ic))
	}
	word := "certificates"
	if len(results) == 1 {
		word = "certificate"
	}
	return map[string]interface{}{"summary": formatInt(int64(len(results))) + " " + word + " matched",
		"result": results, "count": len(results), "truncated": truncated}, nil
}

// subjectMatches is the CA's search on the subject's common name: the whole
// name with "exactly", else any part of it; LDAP compares it without case.
func subjectMatches(cn, wanted string, exactly bool) bool {
	cn, wanted = strings.ToLower(cn), strings.ToLower(wanted)
	if exactly {
		return cn == wanted
	}
	return strings.Contains(cn, wanted)
}

func certStatus(ic *issuedCert) string {
	if ic.revoked {
		return "REVOKED"
	}
	return "VALID"
}

// certFindEntry is one search result: the CA's summary of the certificate,
// with "revoked" and owners only in formatted replies.
func certFindEntry(c *call, ic *issuedCert) map[string]interface{} {
	cert := ic.cert
	serial := cert.SerialNumber
	if c.flag("pkey_only") {
		return map[string]interface{}{"serial_number": certNumber(c, serial.String())}
	}
	out := map[string]interface{}{
		"serial_number":     certNumber(c, serial.String()),
		"serial_number_hex": "0x" + strings.ToUpper(serial.Text(16)),
		"subject":           cert.Subject.String(),
		"issuer":            cert.Issuer.String(),
		"status":            certStatus(ic),
		"cacn":              caName,
	}
	// The CA gives the dates as milliseconds since 1970; a formatted reply
	// turns them into the certificate date text (cert.py _ca_search,
	// convert_pkidatetime), at every API level.
	if c.flag("raw") {
		out["valid_not_before"] = strconv.FormatInt(cert.NotBefore.UnixMilli(), 10)
		out["valid_not_after"] = strconv.FormatInt(cert.NotAfter.UnixMilli(), 10)
		return out
	}
	out["valid_not_before"] = cert.NotBefore.UTC().Format(certTimeFormat)
	out["valid_not_after"] = cert.NotAfter.UTC().Format(certTimeFormat)
	out["revoked"] = ic.revoked
	if c.flag("all") {
		// With "all", FreeIPA fetches each certificate and describes it
		// from the certificate itself: the certificate, its fingerprints and
		// the chain come.
		for k, v := range certFields(c, ic) {
			out[k] = v
		}
		if ic.revoked {
			out["revocation_reason"] = ic.reason
		}
	}
	return out
}

func certShow(c *call) (map[string]interface{}, *ipaError) {
	ic, serial, err := issuedBySerial(c)
	if err != nil {
		return nil, err
	}
	b64 := base64.StdEncoding.EncodeToString(ic.der)
	owners := map[string][]*entry{}
	for _, kind := range []string{"user", "host", "service"} {
		for _, e := range c.dir.all(kind) {
			if indexOf(e.attrs["usercertificate"], b64) >= 0 {
				owners[kind] = append(owners[kind], e)
			}
		}
	}
	value := certNumber(c, serial.String())
	if c.flag("raw") {
		return map[string]interface{}{"summary": nil, "value": value, "result": rawCertShow(c, ic, owners)}, nil
	}
	out := certFields(c, ic)
	out["revoked"] = ic.revoked
	if ic.revoked {
		out["revocation_reason"] = ic.reason
	}
	for kind, es := range owners {
		names := make([]interface{}, 0, len(es))
		for _, e := range es {
			names = append(names, e.key)
		}
		out["owner_"+kind] = names
	}
	return map[string]interface{}{"summary": nil, "value": value, "result": out}, nil
}

// rawCertShow is what FreeIPA hands over unformatted: the CA's record
// (certificate, serial, revocation reason when revoked) and the owners'
// DNs; no subject, issuer, validity, "revoked" or owner names, which FreeIPA
// only derives while it formats a reply.
func rawCertShow(c *call, ic *issuedCert, owners map[string][]*entry) map[string]interface{} {
	out := map[string]interface{}{
		"certificate":       base64.StdEncoding.EncodeToString(ic.der),
		"serial_number":     ic.cert.SerialNumber.String(),
		"serial_number_hex": "0x" + strings.ToUpper(ic.cert.SerialNumber.Text(16)),
	}
	if ic.revoked {
		out["revocation_reason"] = ic.reason
	}
	if c.flag("all") || !c.flag("no_members") {
		var dns []interface{}
		for _, kind := range []string{"user", "host", "service"} {
			for _, e := range owners[kind] {
				dns = append(dns, entryDN(e))
			}
		}
		if dns != nil {
			out["owner"] = dns
		}
	}
	// cert.py cert_show adds the chain whether or not the reply is raw.
	if wantsChain(c) {
		out["certificate_chain"] = certificateChain(c, ic)
	}
	return out
}

func certRevoke(c *call) (map[string]interface{}, *ipaError) {
	reason := c.integer("revocation_reason")
	if reason > 10 {
		return nil, errValidation("revocation_reason", "can be at most 10")
	}
	ic, _, err := issuedBySerial(c)
	if err != nil {
		return nil, err
	}
	// Reason 7 is unused in RFC 5280.
	if reason == 7 {
		return nil, errCertificateOperation("7 is not a valid revocation reason")
	}
	// The CA refuses a second revocation, but for one that revokes a
	// certificate on hold for good; FreeIPA reports the CA's status and text.
	if ic.revoked && (ic.reason != reasonCertificateHold || reason == reasonCertificateHold) {
		return nil, errCertificateOperation("EXCEPTION (Certificate already revoked)")
	}
	ic.revoked = true
	ic.reason = reason
	return map[string]interface{}{"result": map[string]interface{}{"revoked": true}}, nil
}

// certRemoveHold is the CA's unrevoke: only a certificate on hold becomes
// valid again.
func certRemoveHold(c *call) (map[string]interface{}, *ipaError) {
	ic, _, err := issuedBySerial(c)
	if err != nil {
		return nil, err
	}
	if !ic.revoked || ic.reason != reasonCertificateHold {
		return nil, errCertificateOperation("EXCEPTION (Certificate is not on hold)")
	}
	ic.revoked = false
	ic.reason = 0
	return map[string]interface{}{"result": map[string]interface{}{"unrevoked": true}}, nil
}

const reasonCertificateHold = 6

func errCertificateOperation(msg string) *ipaError {
	return newErr(4301, "CertificateOperationError", "Certificate operation cannot be completed: "+msg,
		map[string]interface{}{"error": msg})
}
