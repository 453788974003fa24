// Command goprovider_baseline is a minimal provider on the Go plug-in
// library: the start-up and memory baseline for benchmarks, and the
// provider the harness's own tests run against. GOPROVIDER_STORE names the
// directory holding its objects; GOPROVIDER_BREAK lists deliberate faults.
package main

import (
	"context"
	"os"

	"github.com/hashicorp/go-hclog"
	"github.com/hashicorp/go-plugin"
	"google.golang.org/grpc"

	"tfhost/internal/tfplugin5"
	"tfhost/internal/tfplugin6"
)

type plugin5 struct {
	plugin.Plugin
	core *core
}

func (p *plugin5) GRPCServer(_ *plugin.GRPCBroker, s *grpc.Server) error {
	tfplugin5.RegisterProviderServer(s, &server5{core: p.core})
	return nil
}

func (p *plugin5) GRPCClient(context.Context, *plugin.GRPCBroker, *grpc.ClientConn) (interface{}, error) {
	return nil, nil
}

type plugin6 struct {
	plugin.Plugin
	core *core
}

func (p *plugin6) GRPCServer(_ *plugin.GRPCBroker, s *grpc.Server) error {
	tfplugin6.RegisterProviderServer(s, &server6{core: p.core})
	return nil
}

func (p *plugin6) GRPCClient(context.Context, *plugin.GRPCBroker, *grpc.ClientConn) (interface{}, error) {
	return nil, nil
}

func main() {
	// The plug-in library redirects os.Stderr once serving; the logger
	// keeps the real one.
	logger := hclog.New(&hclog.LoggerOptions{
		Name: "goprovider", Level: hclog.LevelFromString(logLevel()), Output: os.Stderr, JSONFormat: true,
	})
	c := newCore(logger)
	plugin.Serve(&plugin.ServeConfig{
		HandshakeConfig: plugin.HandshakeConfig{
			ProtocolVersion:  4,
			MagicCookieKey:   "TF_PLUGIN_MAGIC_COOKIE",
			MagicCookieValue: "d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2",
		},
		VersionedPlugins: map[int]plugin.PluginSet{
			5: {"provider": &plugin5{core: c}},
			6: {"provider": &plugin6{core: c}},
		},
		GRPCServer: plugin.DefaultGRPCServer,
		Logger:     logger,
	})
}

func logLevel() string {
	for _, v := range []string{"TF_LOG_PROVIDER", "TF_LOG"} {
		if l := os.Getenv(v); l != "" {
			return l
		}
	}
	return "off"
}
