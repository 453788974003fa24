// Package launch starts a provider plug-in and connects to it the way the
// host's plugin client does: environment, handshake line, AutoMTLS, the
// go-plugin side services, and the shutdown sequence.
package launch

import (
	"bufio"
	"context"
	"crypto/tls"
	"crypto/x509"
	"encoding/base64"
	"errors"
	"fmt"
	"io"
	"math"
	"math/rand"
	"net"
	"os"
	"os/exec"
	"path/filepath"
	"strconv"
	"strings"
	"sync"
	"syscall"
	"time"

	"google.golang.org/grpc"
	"google.golang.org/grpc/codes"
	"google.golang.org/grpc/credentials"
	"google.golang.org/grpc/status"
	"google.golang.org/protobuf/types/known/emptypb"

	"tfhost/internal/goplugin"
)

const (
	CookieKey   = "TF_PLUGIN_MAGIC_COOKIE"
	CookieValue = "d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2"
	// CoreProtocolVersion is the first field of every handshake line.
	CoreProtocolVersion = 1
)

// Config says how to start one plug-in process.
type Config struct {
	Path string
	// Protocols offered in PLUGIN_PROTOCOL_VERSIONS; the host offers 5 and
	// 6 in no defined order.
	Protocols []int
	// DisableTLS is TF_DISABLE_PLUGIN_TLS: no AutoMTLS.
	DisableTLS   bool
	StartTimeout time.Duration
	Log          *LogSink
	// ExtraEnv is appended after the host's own variables.
	ExtraEnv []string
	// ClientCert, when set, is the AutoMTLS certificate offered; otherwise
	// each start makes its own.
	ClientCert *ClientCert
}

// Plugin is a running (or reattached) plug-in with its gRPC connection.
type Plugin struct {
	Conn     *grpc.ClientConn
	Protocol int
	Pid      int
	Name     string

	// StartedAt is when the process was started; HandshakeAt the time
	// from then to the handshake line.
	StartedAt   time.Time
	HandshakeAt time.Duration

	cmd        *exec.Cmd
	log        *LogSink
	exited     chan struct{}
	exitState  *os.ProcessState
	reattached bool
	testMode   bool
	cancel     context.CancelFunc

	brokerReady, stdioReady chan struct{}
	addr                    net.Addr
	serverCert              *x509.Certificate

	mu     sync.Mutex
	broker string
	stdio  string
	// killing is set once the host resorts to SIGKILL.
	killing      bool
	shutdownHung bool
	crashLines   []string
	inCrash      bool
	fatalLog     []string
}

// Start runs the binary and completes the handshake.
func Start(cfg Config) (*Plugin, error) {
	if cfg.StartTimeout == 0 {
		cfg.StartTimeout = time.Minute
	}
	protocols := append([]int(nil), cfg.Protocols...)
	if len(protocols) == 0 {
		protocols = []int{5, 6}
	}
	// The host builds this list from a map, so servers must not rely on
	// its order.
	rand.Shuffle(len(protocols), func(i, j int) { protocols[i], protocols[j] = protocols[j], protocols[i] })
	var versions []string
	for _, v := range protocols {
		versions = append(versions, strconv.Itoa(v))
	}

	cmd := exec.Command(cfg.Path)
	cmd.Env = append(os.Environ(),
		CookieKey+"="+CookieValue,
		"PLUGIN_MIN_PORT=10000",
		"PLUGIN_MAX_PORT=25000",
		"PLUGIN_PROTOCOL_VERSIONS="+strings.Join(versions, ","),
	)
	var tlsConfig *tls.Config
	if !cfg.DisableTLS {
		clientCert := cfg.ClientCert
		if clientCert == nil {
			clientCert = &ClientCert{}
		}
		certPEM, cert, err := clientCert.get()
		if err != nil {
			return nil, err
		}
		cmd.Env = append(cmd.Env, "PLUGIN_CLIENT_CERT="+string(certPEM))
		tlsConfig = &tls.Config{Certificates: []tls.Certificate{cert}, ServerName: "localhost", MinVersion: tls.VersionTLS12}
	}
	cmd.Env = append(cmd.Env, cfg.ExtraEnv...)
	cmd.Stdin = os.Stdin
	stdout, err := cmd.StdoutPipe()
	if err != nil {
		return nil, err
	}
	stderr, err := cmd.StderrPipe()
	if err != nil {
		return nil, err
	}

	p := &Plugin{Name: filepath.Base(cfg.Path), cmd: cmd, log: cfg.Log, exited: make(chan struct{})}
	p.StartedAt = time.Now()
	if err := cmd.Start(); err != nil {
		return nil, err
	}
	p.Pid = cmd.Process.Pid
	p.log.Notef("[DEBUG] starting plugin %s pid %d, offering protocols %s", cfg.Path, p.Pid, strings.Join(versions, ","))

	stderrDone := make(chan struct{})
	go func() {
		p.readStderr(stderr)
		close(stderrDone)
	}()
	go func() {
		<-stderrDone
		_ = cmd.Wait()
		p.mu.Lock()
		p.exitState = cmd.ProcessState
		p.mu.Unlock()
		p.log.Notef("[DEBUG] plugin process exited: %s pid %d: %v", cfg.Path, p.Pid, cmd.ProcessState)
		p.logUsage(cmd.ProcessState)
		close(p.exited)
	}()

	lines := make(chan string)
	go func() {
		defer close(lines)
		sc := bufio.NewScanner(stdout)
		sc.Buffer(make([]byte, 64*1024), 1024*1024)
		for sc.Scan() {
			lines <- sc.Text()
		}
	}()

	fail := func(err error) (*Plugin, error) {
		_ = cmd.Process.Kill()
		<-p.exited
		return nil, err
	}

	var line string
	select {
	case <-time.After(cfg.StartTimeout):
		return fail(errors.New("timeout while waiting for plugin to start"))
	case <-p.exited:
		return fail(errors.New("plugin exited before we could connect"))
	case l, ok := <-lines:
		if !ok {
			<-p.exited
			return nil, errors.New("plugin exited before we could connect")
		}
		line = l
	}
	// Anything after the handshake on stdout is read and dropped.
	go func() {
		for range lines {
		}
	}()
	p.HandshakeAt = time.Since(p.StartedAt)

	addr, protocol, serverCert, err := parseHandshake(line, protocols)
	if err != nil {
		return fail(err)
	}
	p.Protocol = protocol
	p.addr, p.serverCert = addr, serverCert
	if tlsConfig != nil {
		if serverCert != nil {
			pool := x509.NewCertPool()
			pool.AddCert(serverCert)
			tlsConfig.RootCAs = pool
		}
	}
	if err := p.connect(addr, tlsConfig); err != nil {
		return fail(err)
	}
	return p, nil
}

// parseHandshake reads CORE|APP|NETWORK|ADDRESS|PROTOCOL|CERT with the
// host client's checks and messages.
func parseHandshake(line string, offered []int) (net.Addr, int, *x509.Certificate, error) {
	line = strings.TrimSpace(line)
	parts := strings.Split(line, "|")
	if len(parts) < 4 {
		return nil, 0, nil, fmt.Errorf("Unrecognized remote plugin message: %s\n\nThis usually means that the plugin is either invalid or simply\nneeds to be recompiled to support the latest protocol.", line)
	}
	core, err := strconv.ParseInt(parts[0], 10, 0)
	if err != nil {
		return nil, 0, nil, fmt.Errorf("Error parsing core protocol version: %s", err)
	}
	if int(core) != CoreProtocolVersion {
		return nil, 0, nil, fmt.Errorf("Incompatible core API version with plugin. Plugin version: %s, Core version: %d\n\nTo fix this, the plugin usually only needs to be recompiled.\nPlease report this to the plugin author.", parts[0], CoreProtocolVersion)
	}
	app, err := strconv.Atoi(parts[1])
	if err != nil {
		return nil, 0, nil, fmt.Errorf("Error parsing protocol version %q: %s", parts[1], err)
	}
	found := false
	for _, v := range offered {
		found = found || v == app
	}
	if !found {
		return nil, 0, nil, fmt.Errorf("Incompatible API version with plugin. Plugin version: %d, Client versions: %v", app, offered)
	}
	var addr net.Addr
	switch parts[2] {
	case "tcp":
		addr, err = net.ResolveTCPAddr("tcp", parts[3])
	case "unix":
		addr, err = net.ResolveUnixAddr("unix", parts[3])
	default:
		err = fmt.Errorf("Unknown address type: %s", parts[3])
	}
	if err != nil {
		return nil, 0, nil, err
	}
	protocol := "netrpc"
	if len(parts) >= 5 {
		protocol = parts[4]
	}
	if protocol != "grpc" {
		return nil, 0, nil, fmt.Errorf("Unsupported plugin protocol %q. Supported: [grpc]", protocol)
	}
	var cert *x509.Certificate
	if len(parts) >= 6 && len(parts[5]) > 50 {
		der, err := base64.RawStdEncoding.DecodeString(parts[5])
		if err != nil {
			return nil, 0, nil, fmt.Errorf("error parsing server cert: %s", err)
		}
		cert, err = x509.ParseCertificate(der)
		if err != nil {
			return nil, 0, nil, fmt.Errorf("error parsing server cert: %s", err)
		}
	}
	if len(parts) >= 7 {
		return nil, 0, nil, fmt.Errorf("plugin requested gRPC broker multiplexing (%q) but the client was not configured to allow it", parts[6])
	}
	return addr, app, cert, nil
}

func (p *Plugin) connect(addr net.Addr, tlsConfig *tls.Config) error {
	dialer := func(ctx context.Context, _ string) (net.Conn, error) {
		var d net.Dialer
		return d.DialContext(ctx, addr.Network(), addr.String())
	}
	opts := []grpc.DialOption{
		grpc.WithContextDialer(dialer),
		grpc.FailOnNonTempDialError(true),
		grpc.WithBlock(),
		grpc.WithDefaultCallOptions(grpc.MaxCallRecvMsgSize(math.MaxInt32), grpc.MaxCallSendMsgSize(math.MaxInt32)),
	}
	if tlsConfig == nil {
		opts = append(opts, grpc.WithInsecure())
	} else {
		opts = append(opts, grpc.WithTransportCredentials(credentials.NewTLS(tlsConfig)))
	}
	ctx, cancel := context.WithTimeout(context.Background(), time.Minute)
	defer cancel()
	conn, err := grpc.DialContext(ctx, addr.String(), opts...)
	if err != nil {
		return err
	}
	p.Conn = conn
	p.openSideStreams()
	return nil
}

// openSideStreams opens the broker and stdio streams as the host's client
// does right after connecting; providers may leave both unimplemented.
func (p *Plugin) openSideStreams() {
	ctx, cancel := context.WithCancel(context.Background())
	p.cancel = cancel
	p.brokerReady = make(chan struct{})
	p.stdioReady = make(chan struct{})
	go func() {
		stream, err := goplugin.NewGRPCBrokerClient(p.Conn).StartStream(ctx)
		if err == nil {
			_, err = stream.Recv()
		}
		p.setOutcome(&p.broker, p.brokerReady, streamOutcome(err))
	}()
	go func() {
		stream, err := goplugin.NewGRPCStdioClient(p.Conn).StreamStdio(ctx, &emptypb.Empty{})
		first := true
		for err == nil {
			var data *goplugin.StdioData
			data, err = stream.Recv()
			if err != nil {
				break
			}
			if first {
				p.setOutcome(&p.stdio, p.stdioReady, "open")
				first = false
			}
			p.log.Notef("[WARN] unexpected data on plugin %s: %q", data.Channel, data.Data)
		}
		if status.Code(err) == codes.Unimplemented || err == io.EOF {
			p.log.Notef("[DEBUG] stdio: received EOF, stopping recv loop")
		}
		if first {
			p.setOutcome(&p.stdio, p.stdioReady, streamOutcome(err))
		}
	}()
}

func (p *Plugin) setOutcome(field *string, ready chan struct{}, outcome string) {
	p.mu.Lock()
	*field = outcome
	p.mu.Unlock()
	close(ready)
}

// SideStreams reports how the broker and stdio streams went; a stream
// still open after wait counts as "open".
func (p *Plugin) SideStreams(wait time.Duration) (broker, stdio string) {
	// One timer for both waits: a channel from time.After fires once, so a
	// second select on it would block for ever.
	timer := time.NewTimer(wait)
	defer timer.Stop()
	expired := false
	for _, ch := range []chan struct{}{p.brokerReady, p.stdioReady} {
		if expired {
			break
		}
		select {
		case <-ch:
		case <-timer.C:
			expired = true
		}
	}
	p.mu.Lock()
	defer p.mu.Unlock()
	broker, stdio = p.broker, p.stdio
	if broker == "" {
		broker = "open"
	}
	if stdio == "" {
		stdio = "open"
	}
	return broker, stdio
}

func streamOutcome(err error) string {
	switch {
	case err == nil:
		return "open"
	case err == io.EOF:
		return "closed"
	case status.Code(err) == codes.Unimplemented:
		return "unimplemented"
	case status.Code(err) == codes.Canceled:
		return "open"
	}
	return "error: " + err.Error()
}

func (p *Plugin) readStderr(r io.Reader) {
	br := bufio.NewReaderSize(r, 64*1024)
	for {
		line, err := br.ReadString('\n')
		if len(line) > 0 {
			line = strings.TrimRight(line, "\r\n")
			p.log.Line(line)
			p.noteLine(line)
		}
		if err != nil {
			return
		}
	}
}

func (p *Plugin) noteLine(line string) {
	p.mu.Lock()
	defer p.mu.Unlock()
	if strings.HasPrefix(line, "panic: ") || strings.HasPrefix(line, "fatal error: ") {
		p.inCrash = true
	}
	if p.inCrash && len(p.crashLines) < 100 {
		p.crashLines = append(p.crashLines, line)
	}
	if problem, fatal := lineProblem(line); problem != "" {
		p.log.Notef("[WARN] the host would not read the line above as meant: %s", problem)
		if fatal {
			p.fatalLog = append(p.fatalLog, problem)
		}
	}
}

// Exited reports whether the process has ended.
func (p *Plugin) Exited() bool {
	if p.reattached {
		return false
	}
	select {
	case <-p.exited:
		return true
	default:
		return false
	}
}

// Crash returns the captured panic lines if the process wrote a "panic: "
// or "fatal error: " line and was not killed by the host.
func (p *Plugin) Crash() []string {
	if !p.Exited() {
		return nil
	}
	p.mu.Lock()
	defer p.mu.Unlock()
	if p.killing || len(p.crashLines) == 0 {
		return nil
	}
	return append([]string(nil), p.crashLines...)
}

// LogDefects lists stderr lines that would have crashed the host.
func (p *Plugin) LogDefects() []string {
	p.mu.Lock()
	defer p.mu.Unlock()
	return append([]string(nil), p.fatalLog...)
}

// KillResult tells how the process ended.
type KillResult struct {
	Graceful bool
	Took     time.Duration
}

const shutdownBound = 10 * time.Second

// ShutdownHung reports a Shutdown call that never returned while the
// process lived: under the host that would hang forever.
func (p *Plugin) ShutdownHung() bool {
	p.mu.Lock()
	defer p.mu.Unlock()
	return p.shutdownHung
}

// Kill ends the plug-in as the host does: Shutdown, close, two seconds'
// grace, then SIGKILL.
func (p *Plugin) Kill() KillResult {
	start := time.Now()
	if p.reattached {
		if !p.testMode {
			ctx, cancel := context.WithTimeout(context.Background(), 2*time.Second)
			_, _ = goplugin.NewGRPCControllerClient(p.Conn).Shutdown(ctx, &goplugin.Empty{})
			cancel()
			if proc, err := os.FindProcess(p.Pid); err == nil {
				_ = proc.Kill()
			}
		}
		if p.cancel != nil {
			p.cancel()
		}
		_ = p.Conn.Close()
		return KillResult{Graceful: true, Took: time.Since(start)}
	}
	p.mu.Lock()
	alreadyExited := p.exitState != nil
	p.mu.Unlock()
	if p.Conn != nil && !alreadyExited {
		// The host waits for Shutdown as long as the process lives; a
		// bound keeps a hung plug-in from hanging the test run instead.
		ctx, cancel := context.WithTimeout(context.Background(), shutdownBound)
		go func() {
			select {
			case <-p.exited:
				cancel()
			case <-ctx.Done():
			}
		}()
		_, _ = goplugin.NewGRPCControllerClient(p.Conn).Shutdown(ctx, &goplugin.Empty{})
		if ctx.Err() == context.DeadlineExceeded {
			p.mu.Lock()
			p.shutdownHung = true
			p.mu.Unlock()
			p.log.Notef("[ERROR] plugin did not answer Shutdown within %s", shutdownBound)
		}
		cancel()
	}
	if p.cancel != nil {
		p.cancel()
	}
	if p.Conn != nil {
		_ = p.Conn.Close()
	}
	select {
	case <-p.exited:
		return KillResult{Graceful: true, Took: time.Since(start)}
	case <-time.After(2 * time.Second):
	}
	p.log.Notef("[WARN] plugin failed to exit gracefully")
	p.mu.Lock()
	p.killing = true
	p.mu.Unlock()
	_ = p.cmd.Process.Signal(syscall.SIGKILL)
	<-p.exited
	return KillResult{Graceful: false, Took: time.Since(start)}
}

// RefusesClientWithoutCert dials the plug-in again over TLS, trusting its
// certificate but offering none: AutoMTLS requires the server to refuse
// that peer. It returns an error if the server took the call.
func (p *Plugin) RefusesClientWithoutCert() error {
	if p.serverCert == nil {
		return errors.New("the plug-in serves without TLS")
	}
	pool := x509.NewCertPool()
	pool.AddCert(p.serverCert)
	tlsConfig := &tls.Config{RootCAs: pool, ServerName: "localhost", MinVersion: tls.VersionTLS12}
	conn, err := tls.Dial(p.addr.Network(), p.addr.String(), tlsConfig)
	if err != nil {
		return nil
	}
	defer conn.Close()
	// TLS 1.3 reports a refused client certificate only on the first read.
	_ = conn.SetDeadline(time.Now().Add(2 * time.Second))
	if _, err := conn.Write([]byte("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n")); err != nil {
		return nil
	}
	if _, err := conn.Read(make([]byte, 1)); err != nil {
		if ne, ok := err.(net.Error); ok && ne.Timeout() {
			return errors.New("the plug-in kept a TLS connection without a client certificate open")
		}
		return nil
	}
	return errors.New("the plug-in answered a TLS peer without a client certificate")
}

// PeakRSSKiB reads the process's VmHWM.
func (p *Plugin) PeakRSSKiB() (int64, error) {
	b, err := os.ReadFile(fmt.Sprintf("/proc/%d/status", p.Pid))
	if err != nil {
		return 0, err
	}
	for _, l := range strings.Split(string(b), "\n") {
		if strings.HasPrefix(l, "VmHWM:") {
			f := strings.Fields(l)
			if len(f) >= 2 {
				return strconv.ParseInt(f[1], 10, 64)
			}
		}
	}
	return 0, errors.New("VmHWM not found")
}
