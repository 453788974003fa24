package launch

import (
	"encoding/json"
	"fmt"
	"net"
	"os"
)

// ReattachConfig is one entry of TF_REATTACH_PROVIDERS.
type ReattachConfig struct {
	Protocol        string
	ProtocolVersion int
	Pid             int
	Test            bool
	Addr            struct {
		Network string
		String  string
	}
}

// ReattachProviders parses TF_REATTACH_PROVIDERS from the environment.
func ReattachProviders() (map[string]ReattachConfig, error) {
	raw := os.Getenv("TF_REATTACH_PROVIDERS")
	if raw == "" {
		return nil, nil
	}
	var out map[string]ReattachConfig
	if err := json.Unmarshal([]byte(raw), &out); err != nil {
		return nil, fmt.Errorf("Invalid format for TF_REATTACH_PROVIDERS: %w", err)
	}
	return out, nil
}

// Reattach connects to a plug-in someone else started, without TLS.
func Reattach(rc ReattachConfig, log *LogSink) (*Plugin, error) {
	if rc.Protocol != "" && rc.Protocol != "grpc" {
		return nil, fmt.Errorf("Unsupported plugin protocol %q. Supported: [grpc]", rc.Protocol)
	}
	version := rc.ProtocolVersion
	if version == 0 {
		version = 5
	}
	var addr net.Addr
	var err error
	switch rc.Addr.Network {
	case "unix":
		addr, err = net.ResolveUnixAddr("unix", rc.Addr.String)
	case "tcp":
		addr, err = net.ResolveTCPAddr("tcp", rc.Addr.String)
	default:
		err = fmt.Errorf("Unknown address type: %s", rc.Addr.Network)
	}
	if err != nil {
		return nil, err
	}
	p := &Plugin{Protocol: version, Pid: rc.Pid, Name: "reattached", log: log, reattached: true, testMode: rc.Test, exited: make(chan struct{})}
	if err := p.connect(addr, nil); err != nil {
		return nil, err
	}
	return p, nil
}
