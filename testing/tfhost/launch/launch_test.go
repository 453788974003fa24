package launch

import (
	"crypto/tls"
	"crypto/x509"
	"encoding/base64"
	"encoding/pem"
	"net"
	"strings"
	"testing"
)

func TestParseHandshake(t *testing.T) {
	certPEM, _, err := generateCert()
	if err != nil {
		t.Fatal(err)
	}
	block, _ := pem.Decode(certPEM)
	raw := base64.RawStdEncoding.EncodeToString(block.Bytes)
	padded := base64.StdEncoding.EncodeToString(block.Bytes)
	cases := []struct {
		name, line, wantErr string
		wantProto           int
	}{
		{name: "unix with certificate", line: "1|6|unix|/tmp/plugin1|grpc|" + raw + "\n", wantProto: 6},
		{name: "tcp without certificate", line: "1|5|tcp|127.0.0.1:10000|grpc|", wantProto: 5},
		{name: "too few fields", line: "1|6|unix", wantErr: "Unrecognized remote plugin message: 1|6|unix"},
		{name: "core version", line: "2|6|unix|/tmp/p|grpc|", wantErr: "Incompatible core API version with plugin. Plugin version: 2, Core version: 1"},
		{name: "version not offered", line: "1|4|unix|/tmp/p|grpc|", wantErr: "Incompatible API version with plugin. Plugin version: 4, Client versions: [5 6]"},
		{name: "net/rpc", line: "1|6|unix|/tmp/p", wantErr: `Unsupported plugin protocol "netrpc". Supported: [grpc]`},
		{name: "unknown network", line: "1|6|pipe|x|grpc|", wantErr: "Unknown address type: x"},
		{name: "padded certificate", line: "1|6|unix|/tmp/p|grpc|" + padded, wantErr: "error parsing server cert"},
		{name: "multiplexing asked for", line: "1|6|unix|/tmp/p|grpc||true", wantErr: "multiplexing"},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			if tc.name == "padded certificate" && len(block.Bytes)%3 == 0 {
				t.Skip("this certificate's encoding needs no padding")
			}
			_, proto, cert, err := parseHandshake(tc.line, []int{5, 6})
			if tc.wantErr != "" {
				if err == nil || !strings.Contains(err.Error(), tc.wantErr) {
					t.Fatalf("error %v, want %q", err, tc.wantErr)
				}
				return
			}
			if err != nil || proto != tc.wantProto {
				t.Fatalf("proto %d, err %v", proto, err)
			}
			if strings.Contains(tc.line, raw) {
				if cert == nil || cert.Subject.CommonName != "localhost" || cert.ExtKeyUsage[1] != x509.ExtKeyUsageServerAuth {
					t.Errorf("certificate %v", cert)
				}
			}
		})
	}
}

func TestLineProblem(t *testing.T) {
	cases := []struct {
		line  string
		want  string
		fatal bool
	}{
		{line: `{"@level":"debug","@message":"m","@timestamp":"2026-08-21T10:11:12.123456+01:00"}`},
		{line: `[DEBUG] plain text lines are fine`},
		{line: `{"@level":"debug","@message":"m","@timestamp":"2026-08-21T10:11:12Z"}`, want: "does not match"},
		{line: `{"@level":"debug","@message":"m","@timestamp":"2026-08-21T10:11:12.123456789Z"}`, want: "does not match"},
		{line: `{"@level":"loud","@message":"m"}`, want: `@level "loud" is unknown`},
		{line: `{"@level":"info","@message":42}`, want: "@message is not a JSON string", fatal: true},
	}
	for _, tc := range cases {
		got, fatal := lineProblem(tc.line)
		if (tc.want == "") != (got == "") || !strings.Contains(got, tc.want) || fatal != tc.fatal {
			t.Errorf("%s: got %q fatal=%v, want %q fatal=%v", tc.line, got, fatal, tc.want, tc.fatal)
		}
	}
}

// A server that does not insist on the client's certificate must be
// caught; one that does must pass.
func TestRefusesClientWithoutCert(t *testing.T) {
	for _, tc := range []struct {
		auth    tls.ClientAuthType
		refused bool
	}{
		{tls.RequireAndVerifyClientCert, true},
		{tls.NoClientCert, false},
		{tls.RequestClientCert, false},
	} {
		certPEM, keyPEM, err := generateCert()
		if err != nil {
			t.Fatal(err)
		}
		cert, err := tls.X509KeyPair(certPEM, keyPEM)
		if err != nil {
			t.Fatal(err)
		}
		leaf, _ := x509.ParseCertificate(cert.Certificate[0])
		ln, err := tls.Listen("tcp", "127.0.0.1:0", &tls.Config{Certificates: []tls.Certificate{cert}, ClientAuth: tc.auth, ClientCAs: x509.NewCertPool()})
		if err != nil {
			t.Fatal(err)
		}
		go func() {
			for {
				c, err := ln.Accept()
				if err != nil {
					return
				}
				go func(c net.Conn) {
					defer c.Close()
					buf := make([]byte, 64)
					if n, err := c.Read(buf); err == nil {
						_, _ = c.Write(buf[:n])
					}
				}(c)
			}
		}()
		p := &Plugin{addr: ln.Addr(), serverCert: leaf}
		err = p.RefusesClientWithoutCert()
		ln.Close()
		if (err == nil) != tc.refused {
			t.Errorf("client auth %v: %v", tc.auth, err)
		}
	}
}
