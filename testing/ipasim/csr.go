package main

import (
	"crypto/x509"
	"strings"
)

// parseCSR reads cert_request's csr as FreeIPA does (ipalib/parameters.py
// CertificateSigningRequest._convert_scalar): ASCII only; the text between a
// request header found anywhere and the first "-----END" of the whole text
// (ipalib/util.py strip_csr_header), else the whole text; that through
// Python's lenient base64 decoder; then the DER of one request with nothing
// after it (load_der_x509_csr refuses extra data, as Go's parser does). The
// CA then checks the request's signature.
func parseCSR(text string) (*x509.CertificateRequest, *ipaError) {
	for i := 0; i < len(text); i++ {
		if text[i] > 0x7f {
			// CertificateOperationError('not a valid CSR') passes a format to
			// an error that has its own: Python raises ValueError instead.
			return nil, errInternal()
		}
	}
	der, ok := pythonBase64(stripCSRHeader(text))
	if !ok {
		// binascii.Error is raised outside the conversion's try.
		return nil, errInternal()
	}
	fail := func(msg string) *ipaError {
		return errCertificateOperation("Failure decoding Certificate Signing Request: " + msg)
	}
	req, err := x509.ParseCertificateRequest(der)
	if err != nil {
		return nil, fail(err.Error())
	}
	if err := req.CheckSignature(); err != nil {
		return nil, fail(err.Error())
	}
	return req, nil
}

// stripCSRHeader follows ipalib/util.py strip_csr_header to the letter:
// its header lengths, 40 and 36, are one more than the headers', so the
// character after the header (a PEM's line break) is dropped, whatever it
// is. Sliced as Python slices: without "-----END" the end index is -1,
// which drops the last character; an end before the start leaves nothing.
func stripCSRHeader(csr string) string {
	header := "-----BEGIN NEW CERTIFICATE REQUEST-----"
	s := strings.Index(csr, header)
	if s < 0 {
		header = "-----BEGIN CERTIFICATE REQUEST-----"
		s = strings.Index(csr, header)
	}
	if s < 0 {
		return csr
	}
	begin, end := s+len(header)+1, strings.Index(csr, "-----END")
	if end < 0 {
		end = len(csr) - 1
	}
	if end <= begin {
		return ""
	}
	return csr[begin:end]
}

const base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"

// pythonBase64 decodes as base64.b64decode(s) without validate
// (binascii.a2b_base64): characters outside the alphabet are skipped, a
// padding that completes a group ends the input, and an incomplete last
// group fails.
func pythonBase64(s string) ([]byte, bool) {
	var out []byte
	quad, pads := 0, 0
	var left byte
	for i := 0; i < len(s); i++ {
		if s[i] == '=' {
			if quad >= 2 {
				pads++
				if quad+pads >= 4 {
					return out, true
				}
			}
			continue
		}
		v := strings.IndexByte(base64Alphabet, s[i])
		if v < 0 {
			continue
		}
		pads = 0
		b := byte(v)
		switch quad {
		case 0:
			left = b
		case 1:
			out = append(out, left<<2|b>>4)
			left = b & 0x0f
		case 2:
			out = append(out, left<<4|b>>2)
			left = b & 0x03
		case 3:
			out = append(out, left<<6|b)
		}
		quad = (quad + 1) % 4
	}
	return out, quad == 0
}
