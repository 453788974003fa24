// Starts a provider with go-plugin's own client, configured as Terraform
// configures it, and checks the handshake, the first call, Ping, the log
// lines and a fast, graceful Kill.
//
// Usage: goplugin_host <provider binary> <protocol versions, e.g. 5,6> <expected version>
package main

import (
	"bytes"
	"context"
	"fmt"
	"os"
	"os/exec"
	"strconv"
	"strings"
	"sync"
	"time"

	hclog "github.com/hashicorp/go-hclog"
	plugin "github.com/hashicorp/go-plugin"
	"google.golang.org/grpc"
	"google.golang.org/protobuf/types/known/emptypb"
)

// rawProvider hands out the connection itself: the calls are made by method path.
type rawProvider struct {
	plugin.NetRPCUnsupportedPlugin
}

func (rawProvider) GRPCServer(*plugin.GRPCBroker, *grpc.Server) error { return nil }

func (rawProvider) GRPCClient(_ context.Context, _ *plugin.GRPCBroker, conn *grpc.ClientConn) (interface{}, error) {
	return conn, nil
}

type lockedBuffer struct {
	mu  sync.Mutex
	buf bytes.Buffer
}

func (b *lockedBuffer) Write(p []byte) (int, error) {
	b.mu.Lock()
	defer b.mu.Unlock()
	return b.buf.Write(p)
}

func (b *lockedBuffer) String() string {
	b.mu.Lock()
	defer b.mu.Unlock()
	return b.buf.String()
}

func main() {
	if len(os.Args) != 4 {
		fmt.Fprintln(os.Stderr, "usage: goplugin_host <provider> <versions> <expected version>")
		os.Exit(2)
	}
	var failures []string
	fail := func(format string, args ...interface{}) {
		failures = append(failures, fmt.Sprintf(format, args...))
	}

	plugins := map[int]plugin.PluginSet{}
	for _, text := range strings.Split(os.Args[2], ",") {
		version, err := strconv.Atoi(text)
		if err != nil {
			fmt.Fprintln(os.Stderr, "bad version list:", os.Args[2])
			os.Exit(2)
		}
		plugins[version] = plugin.PluginSet{"provider": rawProvider{}}
	}
	expected, _ := strconv.Atoi(os.Args[3])

	hostLog := &lockedBuffer{}
	cmd := exec.Command(os.Args[1])
	cmd.Env = append(os.Environ(), "TF_LOG=TRACE")
	client := plugin.NewClient(&plugin.ClientConfig{
		HandshakeConfig: plugin.HandshakeConfig{
			ProtocolVersion:  4,
			MagicCookieKey:   "TF_PLUGIN_MAGIC_COOKIE",
			MagicCookieValue: "d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2",
		},
		VersionedPlugins: plugins,
		Cmd:              cmd,
		AllowedProtocols: []plugin.Protocol{plugin.ProtocolGRPC},
		AutoMTLS:         true,
		Logger: hclog.New(&hclog.LoggerOptions{
			Name:   "plugin",
			Level:  hclog.Trace,
			Output: hostLog,
		}),
	})

	rpcClient, err := client.Client()
	if err != nil {
		client.Kill()
		fmt.Fprintln(os.Stderr, "starting the provider:", err)
		fmt.Fprint(os.Stderr, hostLog.String())
		os.Exit(1)
	}
	if got := client.NegotiatedVersion(); got != expected {
		fail("negotiated version %d, want %d", got, expected)
	}
	raw, err := rpcClient.Dispense("provider")
	if err != nil {
		fail("dispensing the provider: %v", err)
	} else {
		method := "/tfplugin6.Provider/GetProviderSchema"
		if client.NegotiatedVersion() == 5 {
			method = "/tfplugin5.Provider/GetSchema"
		}
		ctx, cancel := context.WithTimeout(context.Background(), 5*time.Second)
		if err := raw.(*grpc.ClientConn).Invoke(ctx, method, &emptypb.Empty{}, &emptypb.Empty{}); err != nil {
			fail("%s: %v", method, err)
		}
		cancel()
	}
	if err := rpcClient.Ping(); err != nil {
		fail("ping: %v", err)
	}

	start := time.Now()
	client.Kill()
	if took := time.Since(start); took > time.Second {
		fail("Kill took %v: the provider did not exit when asked", took)
	}

	log := hostLog.String()
	// The provider's JSON lines are re-logged as entries with fields; a raw
	// JSON line would mean the host could not read it.
	structured := false
	for _, line := range strings.Split(log, "\n") {
		if strings.Contains(line, "[DEBUG] plugin.") && strings.Contains(line, "plugin address:") &&
			(strings.Contains(line, " network=unix") || strings.Contains(line, " network=tcp")) {
			structured = true
		}
	}
	if !structured {
		fail("the provider's structured entry did not arrive as one")
	}
	if strings.Contains(log, `"@level"`) {
		fail("a structured line reached the host as plain text")
	}
	for _, bad := range []string{"failed to exit gracefully", "signal: killed", "[ERROR]", "[WARN]"} {
		if strings.Contains(log, bad) {
			fail("host log has %q", bad)
		}
	}

	if len(failures) > 0 {
		for _, f := range failures {
			fmt.Fprintln(os.Stderr, "FAIL:", f)
		}
		fmt.Fprint(os.Stderr, "host log:\n", log)
		os.Exit(1)
	}
	fmt.Println("ok")
}
