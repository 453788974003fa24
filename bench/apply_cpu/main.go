// Command apply_cpu_bench applies, plans and destroys N FreeIPA users and
// groups through the host harness against the simulator, once with one of
// our programs (brackenfold over protocol 6, quillmoss over 5) and once with
// the minimal Go provider serving that program's schemas over the same
// protocol with the same FreeIPA calls, alternating, and prints the
// provider's CPU per resource for each phase with the ratio of the medians.
//
// Whose CPU: the user and system time that wait4 reports for every plug-in
// process the harness starts during a command (schema, validate, plan,
// apply and check walks), all threads included; the harness's own CPU and
// the simulator's are not counted.
package main

import (
	"bufio"
	"bytes"
	"crypto/tls"
	"encoding/json"
	"errors"
	"flag"
	"fmt"
	"io"
	"net/http"
	"os"
	"os/exec"
	"path/filepath"
	"regexp"
	"sort"
	"strconv"
	"strings"
	"time"
)

// Set at build time to the build tree's binaries.
var (
	defaultTfhost      string
	defaultSim         string
	defaultBrackenfold string
	defaultQuillmoss   string
	defaultBaseline    string
)

var phases = []string{"apply", "plan", "destroy"}

// program is one of ours as Terraform drives it.
type program struct {
	name     string
	addr     string
	protocol int
	// env reaches both the program and the Go provider mirroring it.
	env func(sim *simulator) []string
	// The bodies of a user's and a group's block: formats of the index
	// and, for a group, a number of its own.
	userBody, groupBody string
}

var programs = []*program{
	{
		name: "brackenfold", addr: "orlenbay/freeipa", protocol: 6,
		env:       func(sim *simulator) []string { return []string{"FREEIPA_CA_CERT=" + sim.ca} },
		userBody:  benchUser,
		groupBody: "name        = \"benchgroup%05[1]d\"\n  description = \"Benchmark group %[1]d\"",
	},
	{
		// quillmoss has no CA setting; both sides skip verification.
		name: "quillmoss", addr: "tarnwick/freeipa", protocol: 5,
		env:      func(*simulator) []string { return []string{"FREEIPA_INSECURE=true"} },
		userBody: benchUser,
		// A group's number is configured: quillmoss plans a number the
		// server assigned away, so the plan after apply would not be empty.
		groupBody: "cn          = \"benchgroup%05[1]d\"\n  description = \"Benchmark group %[1]d\"\n  gidnumber   = %[2]d",
	},
}

const benchUser = "name       = \"bench%05[1]d\"\n  first_name = \"Bench\"\n  last_name  = \"User %[1]d\""

type options struct {
	tfhost, sim, baseline string
	bins                  map[string]string // program name to binary
	run                   []*program
	sizes                 []int
	rounds                int
	parallelism           int
	keep                  bool
	removals              int           // members the removals measure takes off; 0: not run
	rtt                   time.Duration // the round trip it gives every FreeIPA request
}

// sample is what one harness command cost.
type sample struct {
	cpu       time.Duration // all plug-in processes, user + system
	wall      time.Duration
	processes int
	logins    int
	conns     int
	rpcs      int
	// calls counts the FreeIPA requests by command, option names and version.
	calls map[string]int
}

func main() {
	opt, err := parseFlags()
	if err != nil {
		fmt.Fprintln(os.Stderr, "apply_cpu_bench:", err)
		os.Exit(2)
	}
	if err := run(opt); err != nil {
		fmt.Fprintln(os.Stderr, "apply_cpu_bench:", err)
		os.Exit(1)
	}
}

func parseFlags() (*options, error) {
	o := &options{}
	sizes := flag.String("n", "100,1000", "resource counts, comma-separated (half users, half groups)")
	which := flag.String("programs", "brackenfold,quillmoss", "our programs to measure, comma-separated")
	brackenfold := flag.String("brackenfold", defaultBrackenfold, "brackenfold binary")
	quillmoss := flag.String("quillmoss", defaultQuillmoss, "quillmoss binary")
	flag.StringVar(&o.tfhost, "tfhost", defaultTfhost, "host harness binary")
	flag.StringVar(&o.sim, "ipasim", defaultSim, "FreeIPA simulator binary")
	flag.StringVar(&o.baseline, "baseline", defaultBaseline, "the minimal Go provider binary")
	flag.IntVar(&o.rounds, "rounds", 3, "alternated rounds per size")
	flag.IntVar(&o.parallelism, "parallelism", 10, "the harness's -parallelism")
	flag.BoolVar(&o.keep, "keep", false, "keep the scratch directory")
	flag.IntVar(&o.removals, "removals", 0, "instead of the CPU measure: time N removals from one group (see removals.go)")
	flag.DurationVar(&o.rtt, "rtt", 100*time.Millisecond, "the round trip of each FreeIPA request in the removals measure")
	flag.Parse()
	for _, s := range strings.Split(*sizes, ",") {
		n, err := strconv.Atoi(strings.TrimSpace(s))
		if err != nil || n < 2 {
			return nil, fmt.Errorf("bad -n %q: want counts of at least 2", s)
		}
		o.sizes = append(o.sizes, n)
	}
	if o.rounds < 1 {
		return nil, errors.New("-rounds must be at least 1")
	}
	o.bins = map[string]string{"brackenfold": *brackenfold, "quillmoss": *quillmoss}
	paths := map[string]string{"-tfhost": o.tfhost, "-ipasim": o.sim, "-baseline": o.baseline}
	for _, name := range strings.Split(*which, ",") {
		p := programByName(strings.TrimSpace(name))
		if p == nil {
			return nil, fmt.Errorf("bad -programs %q: want brackenfold or quillmoss", name)
		}
		o.run = append(o.run, p)
		paths["-"+p.name] = o.bins[p.name]
	}
	for name, p := range paths {
		if p == "" {
			return nil, fmt.Errorf("%s is not set", name)
		}
		if _, err := os.Stat(p); err != nil {
			return nil, fmt.Errorf("%s: %w", name, err)
		}
	}
	return o, nil
}

func programByName(name string) *program {
	for _, p := range programs {
		if p.name == name {
			return p
		}
	}
	return nil
}

func run(o *options) error {
	work, err := os.MkdirTemp("", "apply-cpu-*")
	if err != nil {
		return err
	}
	if o.keep {
		fmt.Println("scratch directory:", work)
	} else {
		defer os.RemoveAll(work)
	}
	sim, err := startSim(o.sim, work)
	if err != nil {
		return err
	}
	defer sim.stop()

	if o.removals > 0 {
		for _, p := range o.run {
			if err := measureRemovals(o, sim, p, filepath.Join(work, p.name+"-removals")); err != nil {
				return err
			}
		}
		return nil
	}
	fmt.Printf("provider CPU per resource (user+system of every plug-in process, from wait4), medians of %d alternated rounds, parallelism %d\n",
		o.rounds, o.parallelism)
	for _, p := range o.run {
		fmt.Printf("%-12s %s (protocol %d)\n", p.name+":", o.bins[p.name], p.protocol)
	}
	fmt.Printf("%-12s %s, mirroring each\n\n", "Go:", o.baseline)
	for _, n := range o.sizes {
		for _, p := range o.run {
			if err := measure(o, sim, p, filepath.Join(work, fmt.Sprintf("%s-n%d", p.name, n)), n); err != nil {
				return err
			}
		}
	}
	return nil
}

// measure alternates rounds of a program and the Go provider mirroring it.
func measure(o *options, sim *simulator, p *program, dir string, n int) error {
	if err := os.MkdirAll(dir, 0o755); err != nil {
		return err
	}
	if err := os.WriteFile(filepath.Join(dir, "main.tf"), []byte(configOf(p, n)), 0o644); err != nil {
		return err
	}
	results := map[string]map[string][]sample{"ours": {}, "go": {}}
	for r := 0; r < o.rounds; r++ {
		order := []string{"ours", "go"}
		if r%2 == 1 {
			order = []string{"go", "ours"}
		}
		for _, who := range order {
			bin := o.bins[p.name]
			if who == "go" {
				bin = o.baseline
			}
			byPhase, err := lifecycle(o, sim, p, dir, bin)
			if err != nil {
				return fmt.Errorf("%s (%s), %d resources, round %d: %w", p.name, who, n, r+1, err)
			}
			for ph, s := range byPhase {
				results[who][ph] = append(results[who][ph], s)
			}
		}
	}
	report(p.name, n, results)
	return nil
}

// lifecycle runs apply, plan and destroy from a fresh directory.
func lifecycle(o *options, sim *simulator, p *program, dir, bin string) (map[string]sample, error) {
	if err := sim.post("/_sim/reset"); err != nil {
		return nil, err
	}
	state := filepath.Join(dir, "terraform.tfstate")
	_ = os.Remove(state)
	out := map[string]sample{}
	for _, ph := range phases {
		s, err := harness(o, sim, p, dir, state, bin, ph)
		if err != nil {
			return nil, err
		}
		out[ph] = s
	}
	return out, nil
}

var usageLine = regexp.MustCompile(`plugin process usage: pid \d+ user_us (\d+) sys_us (\d+)`)

func harness(o *options, sim *simulator, p *program, dir, state, bin, command string, flags ...string) (sample, error) {
	var s sample
	if err := sim.post("/_sim/log/clear"); err != nil {
		return s, err
	}
	logFile := filepath.Join(dir, "plugins.log")
	_ = os.Remove(logFile)
	args := append([]string{"-dir", dir, "-state", state, "-protocol", strconv.Itoa(p.protocol),
		"-parallelism", strconv.Itoa(o.parallelism), "-log", logFile,
		"-provider", p.addr + "=" + bin}, flags...)
	cmd := exec.Command(o.tfhost, append(args, command)...)
	cmd.Env = append(os.Environ(), "FREEIPA_HOST="+sim.addr, "FREEIPA_USERNAME=admin",
		"FREEIPA_PASSWORD=Secret123", "GOPROVIDER_FREEIPA=1")
	cmd.Env = append(cmd.Env, p.env(sim)...)
	var output bytes.Buffer
	cmd.Stdout, cmd.Stderr = &output, &output
	start := time.Now()
	err := cmd.Run()
	s.wall = time.Since(start)
	if err != nil {
		tail := output.String()
		if len(tail) > 2000 {
			tail = tail[len(tail)-2000:]
		}
		return s, fmt.Errorf("tfhost %s: %v\n%s", command, err, tail)
	}
	logText, err := os.ReadFile(logFile)
	if err != nil {
		return s, err
	}
	for _, m := range usageLine.FindAllStringSubmatch(string(logText), -1) {
		u, _ := strconv.ParseInt(m[1], 10, 64)
		sy, _ := strconv.ParseInt(m[2], 10, 64)
		s.cpu += time.Duration(u+sy) * time.Microsecond
		s.processes++
	}
	if s.processes == 0 {
		return s, errors.New("the harness logged no plug-in usage")
	}
	st, err := sim.stats()
	if err != nil {
		return s, err
	}
	s.logins, s.conns, s.rpcs = st["logins"], st["connections"], st["rpc_requests"]
	if s.calls, err = sim.calls(); err != nil {
		return s, err
	}
	return s, nil
}

// configOf is a program's configuration of n/2 users and the rest groups.
func configOf(p *program, n int) string {
	var b strings.Builder
	fmt.Fprintf(&b, "terraform {\n  required_providers {\n    freeipa = { source = %q }\n  }\n}\n\nprovider \"freeipa\" {}\n", p.addr)
	users := n / 2
	for i := 0; i < users; i++ {
		fmt.Fprintf(&b, "\nresource \"freeipa_user\" \"u%d\" {\n  %s\n}\n", i, fmt.Sprintf(p.userBody, i))
	}
	for i := 0; i < n-users; i++ {
		fmt.Fprintf(&b, "\nresource \"freeipa_group\" \"g%d\" {\n  %s\n}\n", i, fmt.Sprintf(p.groupBody, i, 700000+i))
	}
	return b.String()
}

func median(xs []float64) float64 {
	s := append([]float64(nil), xs...)
	sort.Float64s(s)
	if len(s)%2 == 1 {
		return s[len(s)/2]
	}
	return (s[len(s)/2-1] + s[len(s)/2]) / 2
}

func medianOf(ss []sample, f func(sample) float64) float64 {
	xs := make([]float64, len(ss))
	for i, s := range ss {
		xs[i] = f(s)
	}
	return median(xs)
}

func report(name string, n int, results map[string]map[string][]sample) {
	fmt.Printf("%s, %d resources (%d users, %d groups)\n", name, n, n/2, n-n/2)
	fmt.Printf("  %-8s %14s %14s %7s   %-24s %-24s\n", "phase", "ours µs/res", "Go µs/res", "ratio", "ours login/conn/rpc/proc", "Go login/conn/rpc/proc")
	for _, ph := range phases {
		perRes := func(s sample) float64 { return float64(s.cpu.Microseconds()) / float64(n) }
		ours, theirs := medianOf(results["ours"][ph], perRes), medianOf(results["go"][ph], perRes)
		counts := func(ss []sample) string {
			s := ss[len(ss)-1]
			return fmt.Sprintf("%d/%d/%d/%d", s.logins, s.conns, s.rpcs, s.processes)
		}
		fmt.Printf("  %-8s %14.1f %14.1f %6.2fx   %-24s %-24s\n", ph, ours, theirs, ours/theirs,
			counts(results["ours"][ph]), counts(results["go"][ph]))
	}
	for _, ph := range phases {
		ours, theirs := results["ours"][ph], results["go"][ph]
		if d := callsDiffer(ours[len(ours)-1].calls, theirs[len(theirs)-1].calls); d != "" {
			fmt.Printf("  warning: in %s the Go provider's FreeIPA requests differ from %s's: %s\n", ph, name, d)
		}
	}
	wall := func(ss []sample) float64 { return medianOf(ss, func(s sample) float64 { return s.wall.Seconds() }) }
	fmt.Printf("  wall (s, median): ours %.2f/%.2f/%.2f, Go %.2f/%.2f/%.2f\n\n",
		wall(results["ours"]["apply"]), wall(results["ours"]["plan"]), wall(results["ours"]["destroy"]),
		wall(results["go"]["apply"]), wall(results["go"]["plan"]), wall(results["go"]["destroy"]))
}

// simulator is a running ipasim; it lives while its stdin is open.
type simulator struct {
	cmd   *exec.Cmd
	stdin io.WriteCloser
	addr  string
	ca    string
	http  *http.Client
}

func startSim(bin, work string) (*simulator, error) {
	ca := filepath.Join(work, "ca.pem")
	cmd := exec.Command(bin, "-listen", "127.0.0.1:0", "-ca-out", ca)
	stdin, err := cmd.StdinPipe()
	if err != nil {
		return nil, err
	}
	stdout, err := cmd.StdoutPipe()
	if err != nil {
		return nil, err
	}
	cmd.Stderr = os.Stderr
	if err := cmd.Start(); err != nil {
		return nil, err
	}
	line, err := bufio.NewReader(stdout).ReadString('\n')
	if err != nil {
		stdin.Close()
		_ = cmd.Wait()
		return nil, fmt.Errorf("the simulator did not start: %w", err)
	}
	m := regexp.MustCompile(`^IPASIM addr=(\S+) `).FindStringSubmatch(line)
	if m == nil {
		stdin.Close()
		_ = cmd.Wait()
		return nil, fmt.Errorf("the simulator said %q", line)
	}
	// The control endpoints need no trust: they only steer the test server.
	client := &http.Client{Transport: &http.Transport{TLSClientConfig: &tls.Config{InsecureSkipVerify: true}}}
	return &simulator{cmd: cmd, stdin: stdin, addr: m[1], ca: ca, http: client}, nil
}

func (s *simulator) stop() {
	s.stdin.Close()
	_ = s.cmd.Wait()
}

func (s *simulator) post(path string) error { return s.postJSON(path, "{}") }

func (s *simulator) postJSON(path, body string) error {
	resp, err := s.http.Post("https://"+s.addr+path, "application/json", strings.NewReader(body))
	if err != nil {
		return err
	}
	defer resp.Body.Close()
	_, _ = io.Copy(io.Discard, resp.Body)
	if resp.StatusCode != http.StatusOK {
		return fmt.Errorf("%s answered %d", path, resp.StatusCode)
	}
	return nil
}

// calls reads the simulator's request log: logins, and JSON-RPC requests
// by command, option names and API version.
func (s *simulator) calls() (map[string]int, error) {
	resp, err := s.http.Get("https://" + s.addr + "/_sim/log")
	if err != nil {
		return nil, err
	}
	defer resp.Body.Close()
	var entries []struct {
		Path string `json:"path"`
		Body string `json:"body"`
	}
	if err := json.NewDecoder(resp.Body).Decode(&entries); err != nil {
		return nil, fmt.Errorf("the simulator's request log: %w", err)
	}
	out := map[string]int{}
	for _, e := range entries {
		var call struct {
			Method string            `json:"method"`
			Params []json.RawMessage `json:"params"`
		}
		if !strings.HasSuffix(e.Path, "/json") || json.Unmarshal([]byte(e.Body), &call) != nil {
			out[e.Path]++
			continue
		}
		var options map[string]json.RawMessage
		if len(call.Params) == 2 {
			_ = json.Unmarshal(call.Params[1], &options)
		}
		var names []string
		for k := range options {
			names = append(names, k)
		}
		sort.Strings(names)
		out[call.Method+"("+strings.Join(names, ",")+") "+string(options["version"])]++
	}
	return out, nil
}

// callsDiffer names the requests whose counts differ, or says nothing.
func callsDiffer(ours, theirs map[string]int) string {
	keys := map[string]bool{}
	for k := range ours {
		keys[k] = true
	}
	for k := range theirs {
		keys[k] = true
	}
	var diffs []string
	for k := range keys {
		if ours[k] != theirs[k] {
			diffs = append(diffs, fmt.Sprintf("%s %d against %d", k, ours[k], theirs[k]))
		}
	}
	sort.Strings(diffs)
	return strings.Join(diffs, "; ")
}

func (s *simulator) stats() (map[string]int, error) {
	resp, err := s.http.Get("https://" + s.addr + "/_sim/stats")
	if err != nil {
		return nil, err
	}
	defer resp.Body.Close()
	var out map[string]int
	return out, json.NewDecoder(resp.Body).Decode(&out)
}
