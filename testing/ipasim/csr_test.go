package main

import (
	"strings"
	"testing"
)

// Request texts as FreeIPA reads them (ipalib/parameters.py
// CertificateSigningRequest, ipalib/util.py strip_csr_header, Python's
// base64.b64decode): what it accepts, and how it refuses the rest. The
// program's own table (certificate_key_test.cpp) keeps these layouts too.
func TestCSRTextsAsFreeIPAReadsThem(t *testing.T) {
	// Its base64 ends in padding, which a fresh request's may not.
	const body = "MIHuMIGUAgEAMDIxFTATBgNVBAoMDEVYQU1QTEUuVEVTVDEZMBcGA1UEAwwQd2Vi\n" +
		"LmV4YW1wbGUudGVzdDBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABIk/VFht4t63\n" +
		"TkH23xvqzZwaQK7py2eZDiWSSB3mNfs1Xur06DkrgKreRDcyJcnot2HR7KKS5R7K\n" +
		"doAYlVzUou+gADAKBggqhkjOPQQDAgNJADBGAiEAm6opN8xcjAlH2l94SRFN3X6e\n" +
		"qbMsTTMkvrWKXz9T4tUCIQD+BYk5EhQ2d1/Rj0HPwRTf4xNKuKY63qnGXPxrYRRG\n" +
		"ug==\n"
	const header, footer = "-----BEGIN CERTIFICATE REQUEST-----", "-----END CERTIFICATE REQUEST-----"
	const pem = header + "\n" + body + footer + "\n"
	oneLine := strings.ReplaceAll(body, "\n", "")
	indent := func(text, by string) string {
		return by + strings.ReplaceAll(strings.TrimSuffix(text, "\n"), "\n", "\n"+by) + "\n"
	}
	cases := []struct {
		name, text, errName string
	}{
		{"PEM", pem, ""},
		{"indented, as a heredoc keeps it", indent(pem, "    "), ""},
		{"CRLF line ends", strings.ReplaceAll(pem, "\n", "\r\n"), ""},
		{"text before the header and after the footer", "Certificate Request:\n    Data: ...\n" + pem + "trailer", ""},
		{"the older header", "-----BEGIN NEW CERTIFICATE REQUEST-----\n" + body + "-----END NEW CERTIFICATE REQUEST-----", ""},
		{"base64 alone, blanks anywhere", strings.ReplaceAll(body, "A", " A\t"), ""},
		{"no footer: the final newline is cut", "-----BEGIN CERTIFICATE REQUEST-----\n" + body, ""},
		{"base64 after the padding is ignored", strings.TrimSuffix(body, "\n") + "QUFB\n", ""},
		{"a base64 character right after the header: the cut drops it", header + "Q\n" + body + footer, ""},
		{"a blank before the header's line break", header + " \n" + body + footer, ""},
		{"a footer without its header: the padding ends the input", body + footer + "\n", ""},
		{"a pad that completes no group is skipped", header + "\n=" + body + footer, ""},
		{"one pad after two characters of a group is skipped", header + "\n" + body[:2] + "=" + body[2:] + footer, ""},
		{"one line: the cut takes the first base64 character", header + oneLine + footer, "InternalError"},
		{"one line, the older header", "-----BEGIN NEW CERTIFICATE REQUEST-----" + oneLine +
			"-----END NEW CERTIFICATE REQUEST-----", "InternalError"},
		{"two pads after two characters of a group end the input", header + "\n" + body[:2] + "==" + body[2:] + footer,
			"CertificateOperationError"},
		{"a header alone", header, "CertificateOperationError"},
		{"not ASCII after the footer", pem + "ü", "InternalError"},
		{"not ASCII", "Requête\n" + pem, "InternalError"},
		{"no footer and no final newline: a character is cut", "-----BEGIN CERTIFICATE REQUEST-----\n" +
			strings.TrimSuffix(body, "\n"), "InternalError"},
		{"another PEM block first: its footer ends the read",
			"-----BEGIN PRIVATE KEY-----\nMIGH\n-----END PRIVATE KEY-----\n" + pem, "CertificateOperationError"},
		{"an armour FreeIPA does not look for", strings.ReplaceAll(pem, "CERTIFICATE REQUEST", "X509 REQ"),
			"CertificateOperationError"},
		{"an incomplete group", body[:len(body)-3] + "\n", "InternalError"},
		{"whitespace only", " \n", "CertificateOperationError"},
		{"cut short at a whole group", body[:64], "CertificateOperationError"},
	}
	for _, tc := range cases {
		_, err := parseCSR(tc.text)
		got := ""
		if err != nil {
			got = err.Name
		}
		if got != tc.errName {
			t.Errorf("%s: got %v, want %q", tc.name, err, tc.errName)
		}
		if got == "CertificateOperationError" && (err.Code != 4301 || !strings.HasPrefix(err.Message,
			"Certificate operation cannot be completed: Failure decoding Certificate Signing Request: ")) {
			t.Errorf("%s: got %v", tc.name, err)
		}
	}
}
