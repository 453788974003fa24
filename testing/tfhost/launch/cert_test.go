package launch

import (
	"bytes"
	"crypto/ecdsa"
	"crypto/elliptic"
	"crypto/rand"
	"crypto/x509"
	"crypto/x509/pkix"
	"encoding/pem"
	"math/big"
	"os"
	"path/filepath"
	"testing"
	"time"
)

// pairPEM is a self-signed certificate and its key, one PEM text.
func pairPEM(t *testing.T, curve elliptic.Curve, notBefore, notAfter time.Time) []byte {
	t.Helper()
	key, err := ecdsa.GenerateKey(curve, rand.Reader)
	if err != nil {
		t.Fatal(err)
	}
	template := &x509.Certificate{SerialNumber: big.NewInt(1), Subject: pkix.Name{CommonName: "localhost"},
		NotBefore: notBefore, NotAfter: notAfter}
	der, err := x509.CreateCertificate(rand.Reader, template, template, key.Public(), key)
	if err != nil {
		t.Fatal(err)
	}
	keyDER, err := x509.MarshalECPrivateKey(key)
	if err != nil {
		t.Fatal(err)
	}
	return append(pem.EncodeToMemory(&pem.Block{Type: "CERTIFICATE", Bytes: der}),
		pem.EncodeToMemory(&pem.Block{Type: "EC PRIVATE KEY", Bytes: keyDER})...)
}

func TestClientCertFile(t *testing.T) {
	now := time.Now()
	valid := pairPEM(t, elliptic.P521(), now.Add(-time.Hour), now.Add(time.Hour))
	cases := []struct {
		name    string
		content []byte // nil: no file
		kept    bool   // the file's certificate is offered
	}{
		{name: "none yet", content: nil},
		{name: "a valid pair", content: valid, kept: true},
		{name: "not PEM", content: []byte("garbage")},
		{name: "a certificate without its key", content: valid[:bytes.Index(valid, []byte("-----BEGIN EC"))]},
		{name: "expired", content: pairPEM(t, elliptic.P521(), now.Add(-2*time.Hour), now.Add(-time.Hour))},
		{name: "not yet valid", content: pairPEM(t, elliptic.P521(), now.Add(time.Hour), now.Add(2*time.Hour))},
		{name: "another curve than the host's", content: pairPEM(t, elliptic.P256(), now.Add(-time.Hour), now.Add(time.Hour))},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			file := filepath.Join(t.TempDir(), "client.pem")
			if tc.content != nil {
				if err := os.WriteFile(file, tc.content, 0o600); err != nil {
					t.Fatal(err)
				}
			}
			first := &ClientCert{File: file}
			certPEM, _, err := first.get()
			if err != nil {
				t.Fatal(err)
			}
			if offered := bytes.Contains(tc.content, certPEM); offered != tc.kept {
				t.Fatalf("the file's certificate offered: %v, want %v", offered, tc.kept)
			}
			// A later host process offers what the file now holds.
			again, _, err := (&ClientCert{File: file}).get()
			if err != nil || !bytes.Equal(again, certPEM) {
				t.Fatalf("a later process offered another certificate (err %v)", err)
			}
		})
	}
}

func TestClientCertFileThatCannotBeWritten(t *testing.T) {
	file := filepath.Join(t.TempDir(), "missing", "client.pem")
	c := &ClientCert{File: file}
	if _, pair, err := c.get(); err != nil || len(pair.Certificate) == 0 {
		t.Fatalf("no certificate offered: %v", err)
	}
	if _, err := os.Stat(file); !os.IsNotExist(err) {
		t.Fatalf("file: %v", err)
	}
}
