// Command tfhost stands in for Terraform's CLI in tests: it starts
// provider plug-ins exactly as Terraform does and checks their answers
// with Terraform's own rules and messages.
package main

import (
	"flag"
	"fmt"
	"os"
	"os/signal"
	"runtime"
	"runtime/debug"
	"strings"

	"tfhost/engine"
)

type providerFlags []*engine.ProviderSpec

func (p *providerFlags) String() string { return "" }

func (p *providerFlags) Set(s string) error {
	i := strings.Index(s, "=")
	if i <= 0 || i == len(s)-1 {
		return fmt.Errorf("want ADDRESS=BINARY, got %q", s)
	}
	*p = append(*p, &engine.ProviderSpec{Source: engine.NormalizeSource(s[:i]), Binary: s[i+1:]})
	return nil
}

type listFlag []string

func (l *listFlag) String() string     { return strings.Join(*l, ",") }
func (l *listFlag) Set(s string) error { *l = append(*l, s); return nil }

const usage = `Usage: tfhost -dir CONFIGDIR -state STATEFILE -provider ADDRESS=BINARY [options] COMMAND [ARGS]

Commands: validate, plan, apply, refresh, import ADDR ID, destroy, show, probe

Options:
`

func main() {
	// A run lives for seconds and its garbage stays small (a test's run
	// peaks near 22 MiB): collecting it cost more CPU than keeping it. The
	// limit collects in a large run (1000 resources reach 440 MiB without
	// it), so that four runs at once fit a small machine.
	if os.Getenv("GOGC") == "" {
		debug.SetGCPercent(-1)
		debug.SetMemoryLimit(256 << 20)
	}
	// The harness mostly waits on its plug-ins: on one thread its goroutines
	// still keep every call in flight at once, while idle threads looking
	// for work cost a fifth of its CPU.
	if os.Getenv("GOMAXPROCS") == "" {
		runtime.GOMAXPROCS(1)
	}
	os.Exit(run(os.Args[1:]))
}

func run(args []string) int {
	fs := flag.NewFlagSet("tfhost", flag.ContinueOnError)
	fs.Usage = func() {
		fmt.Fprint(fs.Output(), usage)
		fs.PrintDefaults()
	}
	var (
		opts      engine.Options
		providers providerFlags
		replace   listFlag
		refresh   bool
	)
	fs.StringVar(&opts.Dir, "dir", ".", "directory of .tf files")
	fs.StringVar(&opts.StatePath, "state", "terraform.tfstate", "state file")
	fs.Var(&providers, "provider", "ADDRESS=BINARY: a provider source address and the plug-in serving it (repeatable)")
	fs.IntVar(&opts.Protocol, "protocol", 0, "offer only this protocol version (5 or 6); default offers both")
	fs.StringVar(&opts.LogPath, "log", "", "append the plug-ins' stderr lines to this file")
	fs.StringVar(&opts.RPCLogPath, "rpclog", "", "append one JSON line per RPC to this file")
	fs.IntVar(&opts.Parallelism, "parallelism", 10, "resource operations run at once")
	fs.BoolVar(&refresh, "refresh", true, "read managed objects before planning")
	fs.Var(&replace, "replace", "force replacement of this resource address (repeatable)")
	fs.BoolVar(&opts.DetailedExitCode, "detailed-exitcode", false, "plan: exit 2 when there are changes")
	if err := fs.Parse(args); err != nil {
		return 1
	}
	if opts.Protocol != 0 && opts.Protocol != 5 && opts.Protocol != 6 {
		fmt.Fprintln(os.Stderr, "tfhost: -protocol must be 5 or 6")
		return 1
	}
	rest := fs.Args()
	if len(rest) == 0 {
		fs.Usage()
		return 1
	}
	if len(providers) == 0 && rest[0] != "show" {
		fmt.Fprintln(os.Stderr, "tfhost: at least one -provider ADDRESS=BINARY is required")
		return 1
	}
	// Options may also follow the command, before its arguments.
	cmd := rest[0]
	if err := fs.Parse(rest[1:]); err != nil {
		return 1
	}
	cmdArgs := fs.Args()
	opts.Replace = replace
	opts.ClientCertFile = os.Getenv("TFHOST_CLIENT_CERT")
	opts.NoRefresh = !refresh
	wantArgs := map[string]int{"validate": 0, "plan": 0, "apply": 0, "refresh": 0, "import": 2, "destroy": 0, "show": 0, "probe": 0}
	opts.Providers = providers
	n, known := wantArgs[cmd]
	if !known {
		fmt.Fprintf(os.Stderr, "tfhost: unknown command %q\n", cmd)
		return 1
	}
	if len(cmdArgs) != n {
		fmt.Fprintf(os.Stderr, "tfhost: %s takes %d arguments\n", cmd, n)
		return 1
	}
	h, err := engine.New(opts)
	if err != nil {
		fmt.Fprintln(os.Stderr, "tfhost:", err)
		return 1
	}
	interrupts := make(chan os.Signal, 2)
	signal.Notify(interrupts, os.Interrupt)
	go func() {
		<-interrupts
		h.Interrupt()
		<-interrupts
		fmt.Fprintln(os.Stderr, "Two interrupts received. Exiting immediately.")
		h.Abort()
		os.Exit(1)
	}()
	switch cmd {
	case "validate":
		return h.Validate()
	case "plan":
		return h.Plan()
	case "apply":
		return h.Apply()
	case "refresh":
		return h.Refresh()
	case "import":
		return h.Import(cmdArgs[0], cmdArgs[1])
	case "destroy":
		return h.Destroy()
	case "show":
		return h.Show()
	}
	return h.Probe()
}
