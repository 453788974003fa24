// Package engine runs the host's commands against provider plug-ins: the
// validate, plan, apply, refresh, import and destroy walks, with every
// check the host applies to a provider's answers.
package engine

import (
	"fmt"
	"io"
	"os"
	"sort"
	"strings"
	"sync"

	"tfhost/config"
	"tfhost/diag"
	"tfhost/launch"
	"tfhost/provider"
	"tfhost/state"
)

// ProviderSpec ties a provider source address to the binary serving it.
type ProviderSpec struct {
	Source string // e.g. registry.terraform.io/example/freeipa
	Binary string
}

// Type is the last part of the source address, the default local name.
func (p *ProviderSpec) Type() string {
	return p.Source[strings.LastIndex(p.Source, "/")+1:]
}

// String is the address as the host prints it in provider messages.
func (p *ProviderSpec) String() string { return p.Source }

// ConfigAddr is the provider configuration address used in state and in
// apply-time messages: provider["SOURCE"].
func (p *ProviderSpec) ConfigAddr() string { return fmt.Sprintf("provider[%q]", p.Source) }

// ForDisplay drops the default registry host.
func (p *ProviderSpec) ForDisplay() string {
	return strings.TrimPrefix(p.Source, "registry.terraform.io/")
}

// NormalizeSource expands a short source address the way the host does.
func NormalizeSource(s string) string {
	switch strings.Count(s, "/") {
	case 0:
		return "registry.terraform.io/hashicorp/" + s
	case 1:
		return "registry.terraform.io/" + s
	}
	return s
}

type Options struct {
	Dir       string
	StatePath string
	Providers []*ProviderSpec
	// Protocol restricts the offered protocol versions to one; 0 offers
	// 5 and 6 as the host does.
	Protocol    int
	LogPath     string
	RPCLogPath  string
	Parallelism int
	NoRefresh   bool
	Replace     []string
	// DetailedExitCode makes plan return 2 when there are changes.
	DetailedExitCode bool
	// ClientCertFile shares the AutoMTLS client certificate with other
	// host processes (launch.ClientCert.File); none when empty.
	ClientCertFile string
	Stdout, Stderr io.Writer
}

type Host struct {
	opts   Options
	log    *launch.LogSink
	rpclog *rpcLog
	cfg    *config.Config
	// One AutoMTLS certificate for every plug-in this host starts.
	clientCert launch.ClientCert

	schemas map[string]*provider.Schemas // by source address

	outMu sync.Mutex
	diags diag.Diagnostics
	crash []string
	live  map[*walk]bool
}

// New prepares a host; Close releases its log files.
func New(opts Options) (*Host, error) {
	if opts.Parallelism <= 0 {
		opts.Parallelism = 10
	}
	if opts.Stdout == nil {
		opts.Stdout = os.Stdout
	}
	if opts.Stderr == nil {
		opts.Stderr = os.Stderr
	}
	h := &Host{opts: opts, schemas: map[string]*provider.Schemas{}, live: map[*walk]bool{}}
	h.clientCert.File = opts.ClientCertFile
	if opts.LogPath != "" {
		f, err := os.OpenFile(opts.LogPath, os.O_CREATE|os.O_WRONLY|os.O_APPEND, 0o644)
		if err != nil {
			return nil, err
		}
		h.log = launch.NewLogSink(f)
	}
	if opts.RPCLogPath != "" {
		rl, err := newRPCLog(opts.RPCLogPath)
		if err != nil {
			return nil, err
		}
		h.rpclog = rl
	}
	return h, nil
}

func (h *Host) printf(format string, args ...interface{}) {
	h.outMu.Lock()
	defer h.outMu.Unlock()
	fmt.Fprintf(h.opts.Stdout, format, args...)
}

func (h *Host) addDiags(ds diag.Diagnostics) {
	h.outMu.Lock()
	defer h.outMu.Unlock()
	h.diags = append(h.diags, ds...)
}

func (h *Host) hasErrors() bool {
	h.outMu.Lock()
	defer h.outMu.Unlock()
	return h.diags.HasErrors()
}

// Finish prints the collected diagnostics and any plug-in crash and
// returns the exit status.
func (h *Host) Finish(status int) int {
	h.outMu.Lock()
	ds := append(diag.Diagnostics(nil), h.diags...)
	crash := h.crash
	h.outMu.Unlock()
	w := h.opts.Stderr
	for _, d := range dedupe(ds) {
		printDiag(w, d)
	}
	if len(crash) > 0 {
		fmt.Fprint(w, strings.Join(crash, "\n"))
		fmt.Fprintln(w)
	}
	if h.rpclog != nil {
		h.rpclog.close()
	}
	if ds.HasErrors() || len(crash) > 0 {
		return 1
	}
	return status
}

// dedupe drops repeats, which the host shows once.
func dedupe(ds diag.Diagnostics) diag.Diagnostics {
	seen := map[string]bool{}
	var out diag.Diagnostics
	for _, d := range ds {
		k := fmt.Sprintf("%d\x00%s\x00%s\x00%s\x00%s", d.Severity, d.Summary, d.Detail, d.Addr, diag.FormatCtyPath(d.Path))
		if seen[k] {
			continue
		}
		seen[k] = true
		out = append(out, d)
	}
	return out
}

func printDiag(w io.Writer, d diag.Diagnostic) {
	sev := "Error"
	switch d.Severity {
	case diag.Warning:
		sev = "Warning"
	case diag.Invalid:
		sev = "Invalid"
	}
	fmt.Fprintf(w, "%s: %s\n", sev, d.Summary)
	var loc []string
	if d.Addr != "" {
		loc = append(loc, "  with "+d.Addr+diag.FormatCtyPath(d.Path))
	}
	if d.Subject != "" {
		loc = append(loc, "  on "+d.Subject)
	}
	if len(loc) > 0 {
		fmt.Fprintf(w, "\n%s\n", strings.Join(loc, "\n"))
	}
	if d.Detail != "" {
		fmt.Fprintf(w, "\n%s\n", d.Detail)
	}
	fmt.Fprintln(w)
}

// loadConfig reads the configuration directory once.
func (h *Host) loadConfig() bool {
	cfg, hds := config.Load(h.opts.Dir)
	h.addDiags(fromHCL(hds))
	if hds.HasErrors() {
		return false
	}
	h.cfg = cfg
	return true
}

// providerFor resolves a local provider name to a given binary.
func (h *Host) providerFor(local string) (*ProviderSpec, diag.Diagnostics) {
	if src, ok := h.cfg.RequiredProviders[local]; ok {
		src = NormalizeSource(src)
		for _, p := range h.opts.Providers {
			if p.Source == src {
				return p, nil
			}
		}
		return nil, diag.Diagnostics{diag.Errorf("Missing required provider",
			"This configuration requires provider %s, but no -provider option gives a binary for it.", src)}
	}
	for _, p := range h.opts.Providers {
		if p.Type() == local {
			return p, nil
		}
	}
	return nil, diag.Diagnostics{diag.Errorf("Missing required provider",
		"This configuration requires a provider with local name %q, but no -provider option gives one.", local)}
}

// providerBySource finds the -provider entry that serves a state object's provider address.
func (h *Host) providerBySource(configAddr string) *ProviderSpec {
	for _, p := range h.opts.Providers {
		if p.ConfigAddr() == configAddr {
			return p
		}
	}
	return nil
}

func sortedKeys(m map[string]bool) []string {
	out := make([]string, 0, len(m))
	for k := range m {
		out = append(out, k)
	}
	sort.Strings(out)
	return out
}

// loadState reads the state file.
func (h *Host) loadState() (*state.State, bool) {
	st, err := state.Load(h.opts.StatePath)
	if err != nil {
		h.addDiags(diag.Diagnostics{diag.Errorf("Failed to load state", "%s", err)})
		return nil, false
	}
	return st, true
}

func (h *Host) saveState(st *state.State) {
	if err := st.Save(h.opts.StatePath); err != nil {
		h.addDiags(diag.Diagnostics{diag.Errorf("Failed to save state", "%s", err)})
	}
}

// Interrupt is the host's answer to a first Ctrl-C: every running
// provider gets StopProvider, and the walk carries on until its calls
// return.
func (h *Host) Interrupt() {
	fmt.Fprintf(h.opts.Stderr, "\nInterrupt received.\nPlease wait for Terraform to exit or data loss may occur.\nGracefully shutting down...\n")
	h.outMu.Lock()
	var clients []provider.Client
	for w := range h.live {
		for _, wp := range w.providers {
			clients = append(clients, wp.client)
		}
	}
	h.outMu.Unlock()
	for _, c := range clients {
		go func(c provider.Client) {
			// The host only logs a failed stop.
			if msg, ds := c.StopProvider(); msg != "" || ds.HasErrors() {
				h.log.Notef("[WARN] failed to stop provider: %s %s", msg, errorText(ds))
			}
		}(c)
	}
}

// Abort ends every running provider at once, after a second Ctrl-C.
func (h *Host) Abort() {
	h.outMu.Lock()
	var walks []*walk
	for w := range h.live {
		walks = append(walks, w)
	}
	h.outMu.Unlock()
	for _, w := range walks {
		for _, wp := range w.providers {
			wp.plugin.Kill()
		}
	}
}
