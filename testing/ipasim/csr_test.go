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
	// Requests whose DER fills whole groups of three bytes, so their base64
	// ends without padding: CN=web.example.test with an RSA 2048 key, and
	// with an EC P-256 key.
	const unpaddedRSA = "MIICYDCCAUgCAQAwGzEZMBcGA1UEAwwQd2ViLmV4YW1wbGUudGVzdDCCASIwDQYJ\n" +
		"KoZIhvcNAQEBBQADggEPADCCAQoCggEBAMzHT4KRlu/ziWOfTMfnu/KEiXY8nqdT\n" +
		"PfnGtVGPR4u7sDqjc2zzG25Gm9M/G+Sq20CLjL0IRGSljNH1J2l+DW8GP3IAVunh\n" +
		"zubaRq5rNW4XTk1iMTFAq8PiXHClVnnSol70j9iOV5e38eHraB3ifbNpPgmHrcRP\n" +
		"toPgxkCnr9Z/6LhePrJ1bgl2XT4oVyjLU8cVf5Fbxi7JLOSpO9MO4xrsjICDEdjT\n" +
		"cwSQpPWqvXwcArOLhYY34gHVMfIPn7qhHMLBvRXnYxdNKqj8PjiEPA96xhWeoOqE\n" +
		"Ks95mFw2owvhBrXfMSIjIC1nM2tx/Ioo2uu1eu5zybbR69zXYk2SqEsCAwEAAaAA\n" +
		"MA0GCSqGSIb3DQEBCwUAA4IBAQBb3i2XB2bHy5QUb02UN+eiu0G/j0Xc15fhCmsJ\n" +
		"6tO5cpfzHxElJoxTKMGf8O+47AT7OjpMgcnM5DmLtMrx/DofDFDxXQzKs5l1vq18\n" +
		"LB/YoRfLiG0aM3jeggG7ax8IKyF1Vf/pw3+Z5DXtC12XLgbKQzVoa1joDblsx0Lz\n" +
		"82aB4Lr5CF2H9FU9XL/gx5pYbFODg7oIJ5ehlTE5Qu1EYGObnKIh1GnePvYzpJNt\n" +
		"rY/J62IFlbDZbUsb8jr50hPkLh5ouAIqlDvdotUsh7x7iLekNguwojITrR7WeUbo\n" +
		"MaoCzUZMibqPcwq/PFuFAtt+gOXGomXT6iRGdsxYqOHe3qv1\n"
	const unpaddedEC = "MIHtMIGUAgEAMDIxFTATBgNVBAoMDEVYQU1QTEUuVEVTVDEZMBcGA1UEAwwQd2Vi\n" +
		"LmV4YW1wbGUudGVzdDBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABJfsahFsr/a2\n" +
		"H8yug/IdrD2hCF0GJ4NtTbSn+pRHIQl0VLNugtRspFqrMT8SlNI4Sf5pjiN0YlFG\n" +
		"Z+/5kfkVGmOgADAKBggqhkjOPQQDAgNIADBFAiEAjic/VHvFFxeUCRlzBbWx5Yo7\n" +
		"PlTBWJDK2j5Lm8DpfWsCIGfL4GTAdfvNQcd0Uho1pLlzgZqykRVvDhXArPafom93\n"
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
		{"an unpadded RSA 2048 body alone", header + "\n" + unpaddedRSA + footer + "\n", ""},
		{"an unpadded EC P-256 body alone", header + "\n" + unpaddedEC + footer + "\n", ""},
		{"an unpadded RSA 2048 body, then base64: b64decode reads on, load_der_x509_csr refuses the extra bytes",
			header + "\n" + unpaddedRSA + "QUJD\n" + footer + "\n", "CertificateOperationError"},
		{"an unpadded EC P-256 body, then base64: b64decode reads on, load_der_x509_csr refuses the extra bytes",
			header + "\n" + unpaddedEC + "QUJD\n" + footer + "\n", "CertificateOperationError"},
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
