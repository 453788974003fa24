// The host's side of a provider start, done the way Terraform's go-plugin
// client does it (same environment, Go TLS with the client certificate, gRPC
// over the announced address), so the benchmark measures what Terraform
// waits for rather than a C++ client's own costs.
//
// Reads provider paths on stdin, one per line; for each, starts the provider,
// asks for its schema, shuts it down as go-plugin does (the controller's
// Shutdown, then waiting for the process) and writes one line: "<ns to
// handshake line> <ns to first schema answered> <peak RSS in KiB then>
// <threads then> <ns from Shutdown sent to process exit> <CPU ns of the
// whole life>", or "error <text>".
package main

import (
	"bufio"
	"context"
	"crypto/ecdsa"
	"crypto/elliptic"
	"crypto/rand"
	"crypto/tls"
	"crypto/x509"
	"crypto/x509/pkix"
	"encoding/base64"
	"encoding/pem"
	"errors"
	"fmt"
	"math"
	"math/big"
	"net"
	"os"
	"os/exec"
	"strings"
	"time"

	"google.golang.org/grpc"
	"google.golang.org/grpc/credentials"
	"google.golang.org/protobuf/types/known/emptypb"
)

const cookie = "TF_PLUGIN_MAGIC_COOKIE=d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2"

// clientCertificate is made once, as go-plugin makes one before it starts the process.
func clientCertificate() (tls.Certificate, []byte, error) {
	key, err := ecdsa.GenerateKey(elliptic.P521(), rand.Reader)
	if err != nil {
		return tls.Certificate{}, nil, err
	}
	serial, _ := rand.Int(rand.Reader, new(big.Int).Lsh(big.NewInt(1), 128))
	template := &x509.Certificate{
		Subject:               pkix.Name{CommonName: "localhost", Organization: []string{"HashiCorp"}},
		DNSNames:              []string{"localhost"},
		ExtKeyUsage:           []x509.ExtKeyUsage{x509.ExtKeyUsageClientAuth, x509.ExtKeyUsageServerAuth},
		KeyUsage:              x509.KeyUsageDigitalSignature | x509.KeyUsageKeyEncipherment | x509.KeyUsageKeyAgreement | x509.KeyUsageCertSign,
		BasicConstraintsValid: true,
		SerialNumber:          serial,
		NotBefore:             time.Now().Add(-30 * time.Second),
		NotAfter:              time.Now().Add(262980 * time.Hour),
		IsCA:                  true,
	}
	der, err := x509.CreateCertificate(rand.Reader, template, template, key.Public(), key)
	if err != nil {
		return tls.Certificate{}, nil, err
	}
	certPEM := pem.EncodeToMemory(&pem.Block{Type: "CERTIFICATE", Bytes: der})
	keyDER, _ := x509.MarshalECPrivateKey(key)
	keyPEM := pem.EncodeToMemory(&pem.Block{Type: "EC PRIVATE KEY", Bytes: keyDER})
	cert, err := tls.X509KeyPair(certPEM, keyPEM)
	return cert, certPEM, err
}

func peakRSS(pid int) int64 {
	data, err := os.ReadFile(fmt.Sprintf("/proc/%d/status", pid))
	if err != nil {
		return 0
	}
	for _, line := range strings.Split(string(data), "\n") {
		if strings.HasPrefix(line, "VmHWM:") {
			var kib int64
			fmt.Sscanf(strings.TrimSpace(strings.TrimPrefix(line, "VmHWM:")), "%d", &kib)
			return kib
		}
	}
	return 0
}

func threads(pid int) int {
	entries, err := os.ReadDir(fmt.Sprintf("/proc/%d/task", pid))
	if err != nil {
		return 0
	}
	return len(entries)
}

func run(path string, cert tls.Certificate, certPEM []byte) (string, error) {
	cmd := exec.Command(path)
	cmd.Env = append(os.Environ(), cookie, "PLUGIN_MIN_PORT=10000", "PLUGIN_MAX_PORT=25000",
		"PLUGIN_PROTOCOL_VERSIONS=5,6", "PLUGIN_CLIENT_CERT="+string(certPEM))
	stdout, err := cmd.StdoutPipe()
	if err != nil {
		return "", err
	}
	start := time.Now()
	if err := cmd.Start(); err != nil {
		return "", err
	}
	exited := false
	defer func() {
		if !exited {
			cmd.Process.Kill()
			cmd.Wait()
		}
	}()

	line, err := bufio.NewReader(stdout).ReadString('\n')
	if err != nil {
		cmd.Process.Kill()
		return "", fmt.Errorf("reading the handshake: %v", err)
	}
	handshake := time.Since(start)
	parts := strings.Split(strings.TrimSpace(line), "|")
	if len(parts) != 6 || parts[0] != "1" || parts[4] != "grpc" {
		cmd.Process.Kill()
		return "", fmt.Errorf("bad handshake %q", line)
	}
	der, err := base64.RawStdEncoding.DecodeString(parts[5])
	if err != nil {
		cmd.Process.Kill()
		return "", fmt.Errorf("server certificate: %v", err)
	}
	serverCert, err := x509.ParseCertificate(der)
	if err != nil {
		cmd.Process.Kill()
		return "", err
	}
	roots := x509.NewCertPool()
	roots.AddCert(serverCert)
	network, address := parts[2], parts[3]
	conn, err := grpc.Dial("unused",
		grpc.WithDialer(func(string, time.Duration) (net.Conn, error) { return net.Dial(network, address) }),
		grpc.FailOnNonTempDialError(true),
		grpc.WithBlock(),
		grpc.WithTransportCredentials(credentials.NewTLS(&tls.Config{
			Certificates: []tls.Certificate{cert},
			RootCAs:      roots,
			ServerName:   "localhost",
			MinVersion:   tls.VersionTLS12,
		})),
		grpc.WithDefaultCallOptions(grpc.MaxCallRecvMsgSize(math.MaxInt32)))
	if err != nil {
		cmd.Process.Kill()
		return "", fmt.Errorf("dialling: %v", err)
	}
	defer conn.Close()
	method := "/tfplugin6.Provider/GetProviderSchema"
	if parts[1] == "5" {
		method = "/tfplugin5.Provider/GetSchema"
	}
	ctx, cancel := context.WithTimeout(context.Background(), 30*time.Second)
	defer cancel()
	if err := conn.Invoke(ctx, method, &emptypb.Empty{}, &emptypb.Empty{}); err != nil {
		cmd.Process.Kill()
		return "", fmt.Errorf("%s: %v", method, err)
	}
	answered := time.Since(start)
	rss := peakRSS(cmd.Process.Pid)
	live := threads(cmd.Process.Pid)

	// go-plugin's Kill: the Shutdown call, then up to 2 s for the process to end.
	shutdownAt := time.Now()
	conn.Invoke(ctx, "/plugin.GRPCController/Shutdown", &emptypb.Empty{}, &emptypb.Empty{})
	done := make(chan struct{})
	go func() { cmd.Wait(); close(done) }()
	select {
	case <-done:
	case <-time.After(2 * time.Second):
		cmd.Process.Kill()
		<-done
		exited = true
		return "", errors.New("still running 2 s after Shutdown")
	}
	exited = true
	toExit := time.Since(shutdownAt)
	cpu := cmd.ProcessState.UserTime() + cmd.ProcessState.SystemTime()
	return fmt.Sprintf("%d %d %d %d %d %d", handshake.Nanoseconds(), answered.Nanoseconds(), rss, live,
		toExit.Nanoseconds(), cpu.Nanoseconds()), nil
}

func main() {
	cert, certPEM, err := clientCertificate()
	if err != nil {
		fmt.Println("error", err)
		os.Exit(1)
	}
	in := bufio.NewScanner(os.Stdin)
	for in.Scan() {
		path := strings.TrimSpace(in.Text())
		if path == "" {
			continue
		}
		result, err := run(path, cert, certPEM)
		if err == nil && result == "" {
			err = errors.New("no result")
		}
		if err != nil {
			fmt.Println("error", strings.ReplaceAll(err.Error(), "\n", " "))
			continue
		}
		fmt.Println(result)
	}
}
