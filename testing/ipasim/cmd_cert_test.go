package main

import (
	"crypto/ecdsa"
	"crypto/elliptic"
	"crypto/rand"
	"crypto/x509"
	"crypto/x509/pkix"
	"encoding/base64"
	"encoding/json"
	"encoding/pem"
	"fmt"
	"net/http"
	"strings"
	"testing"
	"time"
)

func newCSR(t *testing.T, cn string, dnsNames ...string) string {
	t.Helper()
	key, err := ecdsa.GenerateKey(elliptic.P256(), rand.Reader)
	if err != nil {
		t.Fatal(err)
	}
	der, err := x509.CreateCertificateRequest(rand.Reader,
		&x509.CertificateRequest{Subject: pkix.Name{CommonName: cn}, DNSNames: dnsNames}, key)
	if err != nil {
		t.Fatal(err)
	}
	return string(pem.EncodeToMemory(&pem.Block{Type: "CERTIFICATE REQUEST", Bytes: der}))
}

func TestCertificateLifecycleAtBothLevels(t *testing.T) {
	f := newFixture(t)
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true})
	csr := newCSR(t, "web1.example.test", "web1.example.test")
	for _, level := range []struct {
		version string
		number  bool // serial numbers and request ids as JSON numbers
	}{{"2.251", true}, {"2.254", false}} {
		t.Run(level.version, func(t *testing.T) {
			res := f.ok("cert_request", nil, kw{"csr": csr, "principal": "HTTP/web1.example.test", "add": true,
				"version": level.version})
			cert := entryOf(res)
			_, serialIsNumber := cert["serial_number"].(json.Number)
			_, valueIsNumber := res["value"].(json.Number)
			if serialIsNumber != level.number || valueIsNumber != level.number || res["summary"] != nil {
				t.Fatalf("number forms: %v", res)
			}
			if mustJSON(cert["request_id"]) != mustJSON(res["value"]) || cert["subject"] != "CN=web1.example.test,O=EXAMPLE.TEST" ||
				cert["issuer"] != "CN=Certificate Authority,O=EXAMPLE.TEST" || cert["cacn"] != "ipa" ||
				mustJSON(cert["san_dnsname"]) != `[{"__dns_name__":"web1.example.test"}]` {
				t.Fatalf("request result: %v", cert)
			}
			der, err := base64.StdEncoding.DecodeString(cert["certificate"].(string))
			if err != nil {
				t.Fatal(err)
			}
			issued, err := x509.ParseCertificate(der)
			if err != nil {
				t.Fatal(err)
			}
			roots := x509.NewCertPool()
			roots.AddCert(f.sim.ca.cert)
			if _, err := issued.Verify(x509.VerifyOptions{Roots: roots, DNSName: "web1.example.test"}); err != nil {
				t.Fatalf("issued certificate does not verify: %v", err)
			}
			if issued.SerialNumber.String() != fmt.Sprint(cert["serial_number"]) {
				t.Fatalf("serial %s, reply %v", issued.SerialNumber, cert["serial_number"])
			}
			// Random 128-bit serials at every level: far past a double or an int64.
			if bits := issued.SerialNumber.BitLen(); bits != 127 {
				t.Fatalf("serial of %d bits: %s", bits, issued.SerialNumber)
			}

			serial := cert["serial_number"]
			shown := entryOf(f.ok("cert_show", nil, kw{"serial_number": serial, "version": level.version}))
			if shown["revoked"] != false || mustJSON(shown["owner_service"]) != `["HTTP/web1.example.test@EXAMPLE.TEST"]` {
				t.Fatalf("show: %v", shown)
			}
			f.fails("cert_revoke", nil, kw{"serial_number": serial, "revocation_reason": 7, "version": level.version},
				"CertificateOperationError", "Certificate operation cannot be completed: 7 is not a valid revocation reason")
			revoked := f.ok("cert_revoke", nil, kw{"serial_number": serial, "version": level.version})
			if mustJSON(revoked) != `{"result":{"revoked":true}}` {
				t.Fatalf("revoke: %v", revoked)
			}
			// The hexadecimal form names the same certificate.
			shown = entryOf(f.ok("cert_show", nil, kw{"serial_number": cert["serial_number_hex"], "version": level.version}))
			if shown["revoked"] != true || mustJSON(shown["revocation_reason"]) != "0" {
				t.Fatalf("show after revoke: %v", shown)
			}
		})
	}
	// The service was created on the way and holds both certificates.
	if got := entryOf(f.ok("service_show", nil, kw{"krbcanonicalname": "HTTP/web1.example.test"})); got["serial_number"] == nil {
		t.Fatalf("service without certificate: %v", got)
	}
}

// FreeIPA 4.9 and 4.10.1 both speak "2.251" but send the request id in
// different forms; the release switch picks one, and reset goes back to 4.9.
func TestRequestIDFormByRelease(t *testing.T) {
	f := newFixture(t)
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true})
	csr := newCSR(t, "web1.example.test")
	request := func(version string) (value interface{}, requestID interface{}, serial interface{}) {
		t.Helper()
		res := f.ok("cert_request", nil, kw{"csr": csr, "principal": "host/web1.example.test", "version": version})
		cert := entryOf(res)
		return res["value"], cert["request_id"], cert["serial_number"]
	}
	isText := func(v interface{}) bool { _, ok := v.(string); return ok }
	cases := []struct {
		release, version string
		text             bool
	}{
		{"4.10", "2.251", true},
		{"4.10", "2.254", true},
		{"4.9", "2.251", false},
		{"4.9", "2.254", true},
	}
	for _, tc := range cases {
		if status := f.control("/_sim/release", kw{"release": tc.release}); status != http.StatusOK {
			t.Fatalf("release %s answered %d", tc.release, status)
		}
		value, id, serial := request(tc.version)
		if isText(value) != tc.text || isText(id) != tc.text || mustJSON(value) != mustJSON(id) {
			t.Errorf("%s at %s: value %#v, request_id %#v", tc.release, tc.version, value, id)
		}
		// Only the request id differs between the releases.
		if isText(serial) != (tc.version != "2.251") {
			t.Errorf("%s at %s: serial %#v", tc.release, tc.version, serial)
		}
	}
	f.control("/_sim/release", kw{"release": "4.10"})
	f.control("/_sim/reset", nil)
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true})
	if value, _, _ := request("2.251"); isText(value) {
		t.Errorf("after reset: value %#v", value)
	}
	for _, bad := range []interface{}{kw{"release": "4.11"}, kw{}, "4.10"} {
		if status := f.control("/_sim/release", bad); status != http.StatusBadRequest {
			t.Errorf("release %v answered %d", bad, status)
		}
	}
}

func TestCertificateRequestRefusals(t *testing.T) {
	f := newFixture(t)
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true})
	f.ok("user_add", nil, kw{"uid": "jdoe", "givenname": "J", "sn": "Doe"})
	good := newCSR(t, "web1.example.test")
	cases := []struct {
		name    string
		opts    kw
		errName string
		message string
	}{
		{"service missing without add", kw{"csr": good, "principal": "HTTP/web1.example.test"}, "NotFound",
			"The principal for this request doesn't exist."},
		{"subject names another host", kw{"csr": newCSR(t, "web2.example.test"), "principal": "host/web1.example.test"},
			"ValidationError", "invalid 'csr': hostname in subject of request 'web2.example.test' does not match name or aliases of principal 'host/web1.example.test@EXAMPLE.TEST'"},
		{"alt name of an unknown host", kw{"csr": newCSR(t, "web1.example.test", "www.example.test"),
			"principal": "host/web1.example.test"}, "NotFound",
			"The service principal for subject alt name www.example.test in certificate request does not exist"},
		{"users are outside the CA ACL", kw{"csr": newCSR(t, "jdoe"), "principal": "jdoe"}, "ACIError",
			"Insufficient access: Principal 'jdoe@EXAMPLE.TEST' is not permitted to use CA 'ipa' with profile 'caIPAserviceCert' for certificate issuance."},
		{"not base64 of whole groups", kw{"csr": "garbage", "principal": "host/web1.example.test"}, "InternalError",
			"an internal error has occurred"},
		{"another CA", kw{"csr": good, "principal": "host/web1.example.test", "cacn": "sub"}, "NotFound",
			"sub: Certificate Authority not found"},
	}
	for _, tc := range cases {
		_, errObj := f.call("cert_request", nil, tc.opts)
		if errObj == nil || errObj["name"] != tc.errName ||
			(tc.message != "" && errObj["message"] != tc.message) {
			t.Errorf("%s: got %v", tc.name, errObj)
		}
	}
	// A serial the CA does not know is the CA's 404, not NotFound.
	unknown := "Certificate operation cannot be completed: Request failed with status 404: " +
		"Non-2xx response from CA REST API: 404. Certificate ID 0x3e not found (404)"
	f.fails("cert_show", nil, kw{"serial_number": "62"}, "CertificateOperationError", unknown)
	f.fails("cert_revoke", nil, kw{"serial_number": "0x3E"}, "CertificateOperationError", unknown)
	f.fails("cert_show", nil, kw{"serial_number": "twelve"}, "ConversionError", "")
	f.fails("cert_revoke", nil, kw{"serial_number": 12, "revocation_reason": 11}, "ValidationError",
		"invalid 'revocation_reason': can be at most 10")
}

// A host or service's certificate names it, or one of its aliases of the
// same service and realm, in any case (cert.py cert_request,
// _dns_name_matches_principal); any other name is the request's
// ValidationError, which a replacement's request can meet after its old
// certificate was revoked.
func TestCertificateSubjectNamesThePrincipalOrAnAlias(t *testing.T) {
	f := newFixture(t)
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true})
	f.ok("service_add", nil, kw{"krbcanonicalname": "HTTP/web1.example.test", "force": true})
	f.ok("service_add_principal", nil, kw{"krbcanonicalname": "HTTP/web1.example.test",
		"krbprincipalname": []string{"HTTP/www.example.test"}})
	cases := []struct {
		principal, cn string
		refused       bool
	}{
		{"HTTP/web1.example.test", "web1.example.test", false},
		{"HTTP/web1.example.test", "WWW.example.test", false},
		{"HTTP/web1.example.test", "web2.example.test", true},
		{"host/web1.example.test", "www.example.test", true},
	}
	for _, tc := range cases {
		_, errObj := f.call("cert_request", nil, kw{"csr": newCSR(t, tc.cn), "principal": tc.principal})
		if (errObj != nil) != tc.refused || (tc.refused && (errObj["name"] != "ValidationError" ||
			!strings.Contains(fmt.Sprint(errObj["message"]), "does not match name or aliases of principal"))) {
			t.Errorf("%s for %s: got %v", tc.cn, tc.principal, errObj)
		}
	}
}

// A second revocation is the CA's refusal; a raw show carries only the CA's
// record and the owners' DNs; deleting a host or service revokes its certificates as FreeIPA
// does (superseded), leaving those already revoked as they were.
func TestRevokedCertificates(t *testing.T) {
	f := newFixture(t)
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true})
	f.ok("host_add", nil, kw{"fqdn": "web2.example.test", "force": true})
	request := func(principal, cn string) interface{} {
		t.Helper()
		return entryOf(f.ok("cert_request", nil, kw{"csr": newCSR(t, cn), "principal": principal, "add": true}))["serial_number"]
	}
	show := func(serial interface{}, raw bool) map[string]interface{} {
		t.Helper()
		return entryOf(f.ok("cert_show", nil, kw{"serial_number": serial, "raw": raw}))
	}
	onHost := request("host/web1.example.test", "web1.example.test")
	onService := request("HTTP/web1.example.test", "web1.example.test")
	revokedFirst := request("HTTP/web1.example.test", "web1.example.test")
	byService := request("HTTP/web2.example.test", "web2.example.test")

	f.ok("cert_revoke", nil, kw{"serial_number": revokedFirst, "revocation_reason": 1})
	f.fails("cert_revoke", nil, kw{"serial_number": revokedFirst}, "CertificateOperationError",
		"Certificate operation cannot be completed: EXCEPTION (Certificate already revoked)")
	if raw := show(revokedFirst, true); raw["revoked"] != nil || mustJSON(raw["revocation_reason"]) != "1" {
		t.Fatalf("raw show of a revoked certificate: %v", raw)
	}
	if raw := show(onHost, true); raw["revoked"] != nil || raw["revocation_reason"] != nil || raw["subject"] != nil ||
		raw["owner_host"] != nil ||
		mustJSON(raw["owner"]) != `["fqdn=web1.example.test,cn=computers,cn=accounts,dc=example,dc=test"]` {
		t.Fatalf("raw show of a valid certificate: %v", raw)
	}

	f.ok("service_del", nil, kw{"krbcanonicalname": "HTTP/web2.example.test"})
	f.ok("host_del", nil, kw{"fqdn": "web1.example.test"})
	for _, tc := range []struct {
		serial interface{}
		reason string
	}{{onHost, "4"}, {onService, "4"}, {byService, "4"}, {revokedFirst, "1"}} {
		if got := show(tc.serial, false); got["revoked"] != true || mustJSON(got["revocation_reason"]) != tc.reason {
			t.Errorf("certificate %v after its owner was deleted: %v", tc.serial, got)
		}
	}
}

// A certificate on hold is revoked but not for good: cert_remove_hold makes
// it valid again, and a revocation with another reason revokes it for good.
// A second hold, or taking off hold what is not on it, is the CA's refusal.
func TestCertificateHold(t *testing.T) {
	f := newFixture(t)
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true})
	serial := entryOf(f.ok("cert_request", nil,
		kw{"csr": newCSR(t, "web1.example.test"), "principal": "HTTP/web1.example.test", "add": true}))["serial_number"]
	status := func() string {
		t.Helper()
		got := entryOf(f.ok("cert_show", nil, kw{"serial_number": serial}))
		return mustJSON(got["revoked"]) + " " + mustJSON(got["revocation_reason"])
	}
	notOnHold := "Certificate operation cannot be completed: EXCEPTION (Certificate is not on hold)"
	already := "Certificate operation cannot be completed: EXCEPTION (Certificate already revoked)"

	f.fails("cert_remove_hold", nil, kw{"serial_number": serial}, "CertificateOperationError", notOnHold)
	f.ok("cert_revoke", nil, kw{"serial_number": serial, "revocation_reason": 6})
	f.fails("cert_revoke", nil, kw{"serial_number": serial, "revocation_reason": 6}, "CertificateOperationError", already)
	if got := status(); got != "true 6" {
		t.Fatalf("on hold: %s", got)
	}
	if got := mustJSON(f.ok("cert_remove_hold", nil, kw{"serial_number": serial})); got != `{"result":{"unrevoked":true}}` {
		t.Fatalf("remove hold: %s", got)
	}
	if got := status(); got != "false null" {
		t.Fatalf("taken off hold: %s", got)
	}
	f.ok("cert_revoke", nil, kw{"serial_number": serial, "revocation_reason": 6})
	f.ok("cert_revoke", nil, kw{"serial_number": serial})
	if got := status(); got != "true 0" {
		t.Fatalf("revoked for good after a hold: %s", got)
	}
	f.fails("cert_remove_hold", nil, kw{"serial_number": serial}, "CertificateOperationError", notOnHold)
	f.fails("cert_revoke", nil, kw{"serial_number": serial, "revocation_reason": 1}, "CertificateOperationError", already)
}

// cert_find by serial range and status tells a certificate the CA has from
// one it never issued.
func TestCertificateFind(t *testing.T) {
	f := newFixture(t)
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true})
	var serials []interface{}
	for i := 0; i < 2; i++ {
		res := f.ok("cert_request", nil, kw{"csr": newCSR(t, "web1.example.test"), "principal": "host/web1.example.test"})
		serials = append(serials, entryOf(res)["serial_number"])
	}
	f.ok("cert_revoke", nil, kw{"serial_number": serials[1], "revocation_reason": 4})
	find := func(opts kw) map[string]interface{} {
		t.Helper()
		return f.ok("cert_find", nil, opts)
	}
	one := find(kw{"min_serial_number": serials[1], "max_serial_number": serials[1]})
	list, _ := one["result"].([]interface{})
	if mustJSON(one["count"]) != "1" || one["summary"] != "1 certificate matched" || len(list) != 1 {
		t.Fatalf("find by serial: %v", one)
	}
	if got := list[0].(map[string]interface{}); got["revoked"] != true || got["status"] != "REVOKED" ||
		got["subject"] != "CN=web1.example.test,O=EXAMPLE.TEST" {
		t.Fatalf("found: %v", got)
	}
	if got := find(kw{"min_serial_number": "62", "max_serial_number": "62"}); mustJSON(got["count"]) != "0" ||
		got["summary"] != "0 certificates matched" || mustJSON(got["result"]) != "[]" {
		t.Fatalf("find of an unknown serial: %v", got)
	}
	if got, _ := f.call("cert_find", args("web1"), nil); mustJSON(got["count"]) != "0" {
		t.Fatalf("find by criteria: %v", got)
	}
	if got, _ := f.call("cert_find", args(""), nil); mustJSON(got["count"]) != "2" {
		t.Fatalf("find with empty criteria: %v", got)
	}
	if got := find(kw{"status": "VALID"}); mustJSON(got["count"]) != "1" {
		t.Fatalf("find by status: %v", got)
	}
	f.ok("host_add", nil, kw{"fqdn": "web10.example.test", "force": true})
	f.ok("cert_request", nil, kw{"csr": newCSR(t, "web10.example.test"), "principal": "host/web10.example.test"})
	for _, c := range []struct {
		opts  kw
		count string
	}{
		{kw{"subject": "WEB1.example.test", "exactly": true}, "2"},
		{kw{"subject": "web1", "exactly": true}, "0"},
		{kw{"subject": "web1"}, "3"},
		{kw{"subject": "web10.example.test", "status": "VALID"}, "1"},
		{kw{"subject": "web1", "revocation_reason": 4}, "1"},
		{kw{"revocation_reason": 1}, "0"},
		{kw{"revocation_reason": 0}, "0"},
	} {
		if got := find(c.opts); mustJSON(got["count"]) != c.count {
			t.Fatalf("find by subject %v: %v", c.opts, got)
		}
	}
	all := find(kw{"subject": "web10.example.test", "all": true})["result"].([]interface{})[0].(map[string]interface{})
	if _, text := all["valid_not_before"].(string); !text || all["certificate"] == nil || all["sha256_fingerprint"] == nil {
		t.Fatalf("found with all: %v", all)
	}
	if got := find(kw{"pkey_only": true, "sizelimit": 1}); mustJSON(got["count"]) != "1" || got["truncated"] != true {
		t.Fatalf("find limited: %v", got)
	}
	f.fails("cert_find", nil, kw{"min_serial_number": "x"}, "ConversionError",
		"invalid 'min_serial_number': must be an integer")
	f.fails("cert_find", nil, kw{"status": "GONE"}, "ValidationError", "")
	f.fails("cert_find", nil, kw{"cacn": "sub"}, "NotFound", "sub: Certificate Authority not found")
}

// The chain comes as FreeIPA's ca.py set_certificate_attrs gives it ("if
// want_chain or full"): with "chain" or "all" for cert_request and cert_show
// (raw or not), with "all" for cert_find; the certificate's DER and then
// the CA's, as __base64__ objects. A search's dates are the certificate
// date text without "all" too, and the CA's milliseconds when raw.
func TestCertificateChainAndFoundDates(t *testing.T) {
	f := newFixture(t)
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true})
	csr := newCSR(t, "web1.example.test")
	serial := entryOf(f.ok("cert_request", nil, kw{"csr": csr, "principal": "host/web1.example.test"}))["serial_number"]
	der := f.sim.ca.cert.Raw
	for _, tc := range []struct {
		command string
		opts    kw
		chain   bool
	}{
		{"cert_request", kw{"csr": csr, "principal": "host/web1.example.test"}, false},
		{"cert_request", kw{"csr": csr, "principal": "host/web1.example.test", "all": true, "raw": true}, true},
		{"cert_request", kw{"csr": csr, "principal": "host/web1.example.test", "chain": true}, true},
		{"cert_show", kw{"serial_number": serial}, false},
		{"cert_show", kw{"serial_number": serial, "all": true}, true},
		{"cert_show", kw{"serial_number": serial, "chain": true, "raw": true}, true},
		{"cert_find", kw{"subject": "web1.example.test"}, false},
		{"cert_find", kw{"subject": "web1.example.test", "all": true}, true},
	} {
		res := f.ok(tc.command, nil, tc.opts)
		got := entryOf(res)
		if list, ok := res["result"].([]interface{}); ok {
			got = list[0].(map[string]interface{})
		}
		chain, _ := got["certificate_chain"].([]interface{})
		if (chain != nil) != tc.chain {
			t.Errorf("%s %v: chain %v", tc.command, tc.opts, got["certificate_chain"])
			continue
		}
		if chain == nil {
			continue
		}
		first, _ := chain[0].(map[string]interface{})
		last, _ := chain[len(chain)-1].(map[string]interface{})
		if len(chain) != 2 || first["__base64__"] == nil || last["__base64__"] != base64.StdEncoding.EncodeToString(der) {
			t.Errorf("%s %v: chain %v", tc.command, tc.opts, chain)
		}
	}
	found := func(opts kw) map[string]interface{} {
		return f.ok("cert_find", nil, opts)["result"].([]interface{})[0].(map[string]interface{})
	}
	if got := found(kw{"subject": "web1.example.test"}); !certDateText(got["valid_not_before"]) ||
		!certDateText(got["valid_not_after"]) {
		t.Errorf("dates without all: %v %v", got["valid_not_before"], got["valid_not_after"])
	}
	if got := found(kw{"subject": "web1.example.test", "raw": true}); fmt.Sprint(got["valid_not_before"]) == "" ||
		strings.Trim(fmt.Sprint(got["valid_not_before"]), "0123456789") != "" {
		t.Errorf("raw dates: %v", got["valid_not_before"])
	}
}

func certDateText(v interface{}) bool {
	s, ok := v.(string)
	if !ok {
		return false
	}
	_, err := time.Parse(certTimeFormat, s)
	return err == nil
}
