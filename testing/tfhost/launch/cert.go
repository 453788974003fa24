package launch

import (
	"bytes"
	"crypto/ecdsa"
	"crypto/elliptic"
	"crypto/rand"
	"crypto/tls"
	"crypto/x509"
	"crypto/x509/pkix"
	"encoding/pem"
	"errors"
	"fmt"
	"math/big"
	"os"
	"path/filepath"
	"sync"
	"time"
)

// ClientCert is one client certificate made on first use and offered to
// every plug-in a host process starts. The host's plugin library makes one
// per start; a plug-in sees only that a certificate is offered, and the
// P-521 key took a seventh of the harness's CPU when made for every walk.
type ClientCert struct {
	// File, when set, shares the certificate with later host processes:
	// one it holds is offered while it is valid; otherwise a new one is
	// made and written there. It serves until the file is removed or its
	// certificate expires.
	File string

	once    sync.Once
	certPEM []byte
	pair    tls.Certificate
	err     error
}

func (c *ClientCert) get() ([]byte, tls.Certificate, error) {
	c.once.Do(func() {
		if c.File != "" {
			if certPEM, pair, err := readClientCert(c.File, time.Now()); err == nil {
				c.certPEM, c.pair = certPEM, pair
				return
			}
		}
		c.certPEM, c.pair, c.err = newClientCert(c.File)
	})
	return c.certPEM, c.pair, c.err
}

// newClientCert makes a certificate, and writes it to file when one is
// named; a file that cannot be written costs only the sharing.
func newClientCert(file string) ([]byte, tls.Certificate, error) {
	certPEM, keyPEM, err := generateCert()
	if err != nil {
		return nil, tls.Certificate{}, fmt.Errorf("failed to generate client certificate: %w", err)
	}
	pair, err := tls.X509KeyPair(certPEM, keyPEM)
	if err != nil {
		return nil, tls.Certificate{}, fmt.Errorf("failed to parse client certificate: %w", err)
	}
	if file != "" {
		_ = writeClientCert(file, append(append([]byte(nil), certPEM...), keyPEM...))
	}
	return certPEM, pair, nil
}

// readClientCert takes the certificate and key in file when they are one
// pair, of the kind generateCert makes, and valid at now.
func readClientCert(file string, now time.Time) ([]byte, tls.Certificate, error) {
	data, err := os.ReadFile(file)
	if err != nil {
		return nil, tls.Certificate{}, err
	}
	var certPEM, keyPEM []byte
	for rest := data; ; {
		var block *pem.Block
		block, rest = pem.Decode(rest)
		if block == nil {
			break
		}
		switch block.Type {
		case "CERTIFICATE":
			certPEM = pem.EncodeToMemory(block)
		case "EC PRIVATE KEY":
			keyPEM = pem.EncodeToMemory(block)
		}
	}
	pair, err := tls.X509KeyPair(certPEM, keyPEM)
	if err != nil {
		return nil, tls.Certificate{}, err
	}
	cert, err := x509.ParseCertificate(pair.Certificate[0])
	if err != nil {
		return nil, tls.Certificate{}, err
	}
	if key, ok := cert.PublicKey.(*ecdsa.PublicKey); !ok || key.Curve != elliptic.P521() {
		return nil, tls.Certificate{}, errors.New("not a P-521 key")
	}
	if now.Before(cert.NotBefore) || !now.Before(cert.NotAfter) {
		return nil, tls.Certificate{}, errors.New("certificate not valid now")
	}
	return certPEM, pair, nil
}

// writeClientCert replaces file in one step, so that a host process
// reading it beside another writing it sees a whole pair or none.
func writeClientCert(file string, data []byte) error {
	tmp, err := os.CreateTemp(filepath.Dir(file), ".client-cert-*")
	if err != nil {
		return err
	}
	defer os.Remove(tmp.Name())
	if _, err := tmp.Write(data); err != nil {
		tmp.Close()
		return err
	}
	if err := tmp.Close(); err != nil {
		return err
	}
	return os.Rename(tmp.Name(), file)
}

// generateCert makes the client's throwaway certificate the way the host's
// plugin library does: P-521, self-signed, CN and SAN localhost.
func generateCert() (certPEM, keyPEM []byte, err error) {
	key, err := ecdsa.GenerateKey(elliptic.P521(), rand.Reader)
	if err != nil {
		return nil, nil, err
	}
	sn, err := rand.Int(rand.Reader, new(big.Int).Lsh(big.NewInt(1), 128))
	if err != nil {
		return nil, nil, err
	}
	template := &x509.Certificate{
		Subject:               pkix.Name{CommonName: "localhost", Organization: []string{"HashiCorp"}},
		DNSNames:              []string{"localhost"},
		ExtKeyUsage:           []x509.ExtKeyUsage{x509.ExtKeyUsageClientAuth, x509.ExtKeyUsageServerAuth},
		KeyUsage:              x509.KeyUsageDigitalSignature | x509.KeyUsageKeyEncipherment | x509.KeyUsageKeyAgreement | x509.KeyUsageCertSign,
		BasicConstraintsValid: true,
		SerialNumber:          sn,
		NotBefore:             time.Now().Add(-30 * time.Second),
		NotAfter:              time.Now().Add(262980 * time.Hour),
		IsCA:                  true,
	}
	der, err := x509.CreateCertificate(rand.Reader, template, template, key.Public(), key)
	if err != nil {
		return nil, nil, err
	}
	keyDER, err := x509.MarshalECPrivateKey(key)
	if err != nil {
		return nil, nil, err
	}
	var c, k bytes.Buffer
	if err := pem.Encode(&c, &pem.Block{Type: "CERTIFICATE", Bytes: der}); err != nil {
		return nil, nil, err
	}
	if err := pem.Encode(&k, &pem.Block{Type: "EC PRIVATE KEY", Bytes: keyDER}); err != nil {
		return nil, nil, err
	}
	return c.Bytes(), k.Bytes(), nil
}
