package engine

import (
	"context"
	"encoding/json"
	"os"
	"time"

	"google.golang.org/grpc/health/grpc_health_v1"

	"tfhost/diag"
	"tfhost/launch"
	"tfhost/provider"
)

// ProbeReport is what the probe command measures about one start of a
// provider: how it starts, what it serves, and how it stops.
type ProbeReport struct {
	Provider        string  `json:"provider"`
	Protocol        int     `json:"protocol"`
	HandshakeMillis float64 `json:"handshake_ms"`
	SchemaMillis    float64 `json:"schema_ms"`
	PeakRSSKiB      int64   `json:"peak_rss_kib"`
	Health          string  `json:"health"`
	Stdio           string  `json:"stdio"`
	Broker          string  `json:"broker"`
	// RefusesAnonymous: a TLS peer without a client certificate is
	// refused; "n/a" without TLS.
	RefusesAnonymous string  `json:"refuses_client_without_cert"`
	Graceful         bool    `json:"shutdown_graceful"`
	ShutdownMillis   float64 `json:"shutdown_ms"`
	Error            string  `json:"error,omitempty"`
}

// Probe starts each provider once, times the handshake line and the first
// GetProviderSchema answer, reads the peak RSS after it, checks the health
// service and side streams, then shuts the process down.
func (h *Host) Probe() int {
	enc := json.NewEncoder(h.opts.Stdout)
	status := 0
	for _, spec := range h.opts.Providers {
		rep := h.probeOne(spec)
		if rep.Error != "" {
			status = 1
		}
		_ = enc.Encode(rep)
	}
	return h.Finish(status)
}

func (h *Host) probeOne(spec *ProviderSpec) ProbeReport {
	rep := ProbeReport{Provider: spec.Source}
	p, err := launch.Start(launch.Config{
		Path: spec.Binary, Protocols: h.offeredProtocols(),
		DisableTLS: os.Getenv("TF_DISABLE_PLUGIN_TLS") != "", Log: h.log,
		ClientCert: &h.clientCert,
	})
	if err != nil {
		rep.Error = err.Error()
		return rep
	}
	rep.Protocol = p.Protocol
	rep.HandshakeMillis = millis(p.HandshakeAt)
	trace := func(e provider.Event) { h.rpclog.record("probe", spec.Source, e) }
	var c provider.Client
	if p.Protocol == 5 {
		c = provider.NewV5(p.Conn, trace)
	} else {
		c = provider.NewV6(p.Conn, trace)
	}
	_, ds := c.GetProviderSchema()
	rep.SchemaMillis = millis(time.Since(p.StartedAt))
	if ds.HasErrors() {
		rep.Error = errorText(ds)
	}
	if rss, err := p.PeakRSSKiB(); err == nil {
		rep.PeakRSSKiB = rss
	}
	ctx, cancel := context.WithTimeout(context.Background(), 5*time.Second)
	hr, err := grpc_health_v1.NewHealthClient(p.Conn).Check(ctx, &grpc_health_v1.HealthCheckRequest{Service: "plugin"})
	cancel()
	if err != nil {
		rep.Health = "error: " + err.Error()
	} else {
		rep.Health = hr.Status.String()
	}
	rep.Broker, rep.Stdio = p.SideStreams(200 * time.Millisecond)
	rep.RefusesAnonymous = "n/a"
	if os.Getenv("TF_DISABLE_PLUGIN_TLS") == "" {
		rep.RefusesAnonymous = "yes"
		if err := p.RefusesClientWithoutCert(); err != nil {
			rep.RefusesAnonymous = "no: " + err.Error()
			rep.Error = err.Error()
		}
	}
	kr := p.Kill()
	rep.Graceful, rep.ShutdownMillis = kr.Graceful, millis(kr.Took)
	if defects := p.LogDefects(); len(defects) > 0 {
		h.addDiags(diag.Diagnostics{diag.Errorf("Provider log would crash the host", "%v", defects)})
	}
	return rep
}

func millis(d time.Duration) float64 { return float64(d.Microseconds()) / 1000 }
