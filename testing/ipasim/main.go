// Command ipasim is a FreeIPA server stand-in for tests: HTTPS on loopback,
// FreeIPA's login and JSON-RPC endpoints over an in-memory directory, and
// control endpoints under /_sim/ to arm faults and read the request log.
package main

import (
	"crypto/tls"
	"errors"
	"flag"
	"fmt"
	"io"
	"log"
	"net"
	"net/http"
	"os"
	"os/signal"
	"syscall"
	"time"
)

func main() {
	if err := run(os.Args[1:], os.Stdin, os.Stdout, nil); err != nil {
		fmt.Fprintln(os.Stderr, "ipasim:", err)
		os.Exit(1)
	}
}

// run serves until stdin reaches its end, a signal arrives or stop is closed.
func run(args []string, stdin io.Reader, stdout io.Writer, stop <-chan struct{}) error {
	fs := flag.NewFlagSet("ipasim", flag.ContinueOnError)
	listen := fs.String("listen", "127.0.0.1:0", "address to listen on")
	user := fs.String("user", "admin", "administrator login")
	password := fs.String("password", "Secret123", "administrator password")
	caOut := fs.String("ca-out", "", "file to write the test CA certificate to (default: a temporary file)")
	if err := fs.Parse(args); err != nil {
		return err
	}
	sim := newSimulator(*user, *password)
	if sim.ca == nil {
		return fmt.Errorf("creating the CA: %w", sim.caErr)
	}
	serverCert, err := sim.ca.serverCertificate()
	if err != nil {
		return err
	}
	caPath := *caOut
	if caPath == "" {
		f, err := os.CreateTemp("", "ipasim-ca-*.pem")
		if err != nil {
			return fmt.Errorf("creating CA file: %w", err)
		}
		caPath = f.Name()
		f.Close()
		defer os.Remove(caPath)
	}
	if err := os.WriteFile(caPath, sim.ca.pem(), 0o644); err != nil {
		return fmt.Errorf("writing CA file: %w", err)
	}
	ln, err := net.Listen("tcp", *listen)
	if err != nil {
		return fmt.Errorf("listening: %w", err)
	}
	srv := &http.Server{
		Handler:           sim,
		ConnContext:       sim.conns.connContext,
		ReadHeaderTimeout: 30 * time.Second,
		// Clients that give up on a handshake are the tests' business.
		ErrorLog: log.New(io.Discard, "", 0),
	}
	tlsLn := tls.NewListener(ln, &tls.Config{Certificates: []tls.Certificate{serverCert}, MinVersion: tls.VersionTLS12})
	served := make(chan error, 1)
	go func() { served <- srv.Serve(tlsLn) }()
	fmt.Fprintf(stdout, "IPASIM addr=%s ca=%s\n", ln.Addr().String(), caPath)
	if f, ok := stdout.(*os.File); ok {
		_ = f.Sync()
	}

	eof := make(chan struct{})
	go func() {
		_, _ = io.Copy(io.Discard, stdin)
		close(eof)
	}()
	signals := make(chan os.Signal, 1)
	signal.Notify(signals, syscall.SIGTERM, syscall.SIGINT)
	defer signal.Stop(signals)
	select {
	case <-eof:
	case <-signals:
	case <-stop:
	case err := <-served:
		if !errors.Is(err, http.ErrServerClosed) {
			return fmt.Errorf("serving: %w", err)
		}
	}
	return srv.Close()
}
