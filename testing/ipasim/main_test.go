package main

import (
	"bufio"
	"crypto/tls"
	"crypto/x509"
	"io"
	"net/http"
	"os"
	"path/filepath"
	"regexp"
	"strings"
	"testing"
	"time"
)

func TestRunAnnouncesAndStopsAtEndOfInput(t *testing.T) {
	caFile := filepath.Join(t.TempDir(), "ca.pem")
	stdinR, stdinW := io.Pipe()
	outR, outW := io.Pipe()
	done := make(chan error, 1)
	go func() {
		done <- run([]string{"-ca-out", caFile, "-user", "Boss", "-password", "pw"}, stdinR, outW, nil)
	}()

	line, err := bufio.NewReader(outR).ReadString('\n')
	if err != nil {
		t.Fatal(err)
	}
	m := regexp.MustCompile(`^IPASIM addr=(127\.0\.0\.1:\d+) ca=(.+)\n$`).FindStringSubmatch(line)
	if m == nil || m[2] != caFile {
		t.Fatalf("announcement %q", line)
	}
	pem, err := os.ReadFile(caFile)
	if err != nil {
		t.Fatal(err)
	}
	pool := x509.NewCertPool()
	if !pool.AppendCertsFromPEM(pem) {
		t.Fatal("CA file holds no certificate")
	}
	// The certificate must verify for the names tests connect with.
	for _, host := range []string{"127.0.0.1", "localhost"} {
		client := &http.Client{Transport: &http.Transport{TLSClientConfig: &tls.Config{RootCAs: pool, ServerName: host}}}
		resp, err := client.Post("https://"+m[1]+"/_sim/reset", "application/json", nil)
		if err != nil {
			t.Fatalf("%s: %v", host, err)
		}
		resp.Body.Close()
		// The administrator comes from the command line.
		req, _ := http.NewRequest(http.MethodPost, "https://"+m[1]+"/ipa/session/login_password",
			strings.NewReader("user=boss&password=pw"))
		req.Header.Set("Content-Type", "application/x-www-form-urlencoded")
		req.Header.Set("Referer", "https://"+m[1]+"/ipa")
		resp, err = client.Do(req)
		if err != nil {
			t.Fatal(err)
		}
		resp.Body.Close()
		if resp.StatusCode != http.StatusOK {
			t.Fatalf("administrator login: %d", resp.StatusCode)
		}
	}
	stdinW.Close()
	select {
	case err := <-done:
		if err != nil {
			t.Fatalf("run: %v", err)
		}
	case <-time.After(5 * time.Second):
		t.Fatal("simulator kept running after its input ended")
	}
}
