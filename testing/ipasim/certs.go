package main

import (
	"crypto/sha1"
	"crypto/sha256"
	"crypto/x509"
	"encoding/base64"
	"fmt"
	"strings"
)

// checkCertificates refuses values that are not DER certificates.
func checkCertificates(c *call, name string) *ipaError {
	for _, b := range c.bytesList(name) {
		if _, err := x509.ParseCertificate(b); err != nil {
			return errValidation("certificate", "Invalid certificate: "+err.Error())
		}
	}
	return nil
}

// addCertificateSummary adds the scalar summary of the first certificate, as
// FreeIPA does for hosts and services.
func addCertificateSummary(e *entry, out map[string]interface{}) {
	vals := e.attrs["usercertificate"]
	if len(vals) == 0 {
		return
	}
	der, err := base64.StdEncoding.DecodeString(vals[0])
	if err != nil {
		return
	}
	cert, err := x509.ParseCertificate(der)
	if err != nil {
		return
	}
	out["subject"] = cert.Subject.String()
	out["issuer"] = cert.Issuer.String()
	out["serial_number"] = cert.SerialNumber.String()
	out["serial_number_hex"] = "0x" + strings.ToUpper(cert.SerialNumber.Text(16))
	out["valid_not_before"] = cert.NotBefore.UTC().Format("Mon Jan 02 15:04:05 2006 UTC")
	out["valid_not_after"] = cert.NotAfter.UTC().Format("Mon Jan 02 15:04:05 2006 UTC")
	s1 := sha1.Sum(der)
	s256 := sha256.Sum256(der)
	out["sha1_fingerprint"] = colonHex(s1[:])
	out["sha256_fingerprint"] = colonHex(s256[:])
}

func colonHex(b []byte) string {
	parts := make([]string, len(b))
	for i, x := range b {
		parts[i] = fmt.Sprintf("%02x", x)
	}
	return strings.Join(parts, ":")
}
