package e2e

import (
	"bufio"
	"encoding/json"
	"fmt"
	"os"
	"os/exec"
	"strings"
	"syscall"
	"testing"
	"time"
)

// TestLaunchProbe checks what the host's client sees of the baseline: the
// negotiated protocol, health, side streams and a clean shutdown.
func TestLaunchProbe(t *testing.T) {
	for _, tc := range []struct {
		protocol int
		env      []string
		want     int
	}{
		{protocol: 0, want: 6},
		{protocol: 5, want: 5},
		{protocol: 6, env: []string{"TF_DISABLE_PLUGIN_TLS=1"}, want: 6},
	} {
		t.Run(fmt.Sprintf("offer%d%s", tc.protocol, strings.Join(tc.env, "")), func(t *testing.T) {
			e := newEnv(t, tc.protocol)
			r := e.run(tc.env, "probe")
			if r.code != 0 {
				t.Fatalf("probe failed\n%s", r)
			}
			var rep struct {
				Protocol int     `json:"protocol"`
				Health   string  `json:"health"`
				Stdio    string  `json:"stdio"`
				Broker   string  `json:"broker"`
				Graceful bool    `json:"shutdown_graceful"`
				Refuses  string  `json:"refuses_client_without_cert"`
				Schema   float64 `json:"schema_ms"`
				RSS      int64   `json:"peak_rss_kib"`
			}
			if err := json.Unmarshal([]byte(r.stdout), &rep); err != nil {
				t.Fatalf("%v\n%s", err, r)
			}
			// The library the baseline uses predates the stdio service.
			if rep.Protocol != tc.want || rep.Health != "SERVING" || rep.Broker != "open" || rep.Stdio != "unimplemented" || !rep.Graceful {
				t.Errorf("probe report %+v", rep)
			}
			wantRefuses := "yes"
			if len(tc.env) > 0 {
				wantRefuses = "n/a"
			}
			if rep.Refuses != wantRefuses {
				t.Errorf("client without certificate: %q, want %q", rep.Refuses, wantRefuses)
			}
			if rep.Schema <= 0 || rep.RSS <= 0 {
				t.Errorf("probe measured nothing: %+v", rep)
			}
		})
	}
}

// TestLaunchReattach serves the baseline by hand, without TLS, and lets
// the host attach to it through TF_REATTACH_PROVIDERS; a test-mode
// provider is left running.
func TestLaunchReattach(t *testing.T) {
	_, goprovider := binaries(t)
	e := newEnv(t, 0)
	cmd := exec.Command(goprovider)
	cmd.Env = append(os.Environ(),
		"TF_PLUGIN_MAGIC_COOKIE=d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2",
		"PLUGIN_PROTOCOL_VERSIONS=6", "GOPROVIDER_STORE="+e.path("store"))
	stdout, err := cmd.StdoutPipe()
	if err != nil {
		t.Fatal(err)
	}
	if err := cmd.Start(); err != nil {
		t.Fatal(err)
	}
	defer func() {
		_ = cmd.Process.Kill()
		_ = cmd.Wait()
	}()
	line, err := bufio.NewReader(stdout).ReadString('\n')
	if err != nil {
		t.Fatal(err)
	}
	parts := strings.Split(strings.TrimSpace(line), "|")
	if len(parts) < 6 || parts[5] != "" {
		t.Fatalf("handshake without a client certificate: %q", line)
	}
	reattach := fmt.Sprintf(`{"registry.terraform.io/example/goprovider":{"Protocol":"grpc","ProtocolVersion":6,"Pid":%d,"Test":true,"Addr":{"Network":%q,"String":%q}}}`,
		cmd.Process.Pid, parts[2], parts[3])
	e.extraEnv = []string{"TF_REATTACH_PROVIDERS=" + reattach}
	e.writeConfig(`resource "goprovider_thing" "a" {
  name = "alpha"
}`)
	e.must("apply")
	if err := cmd.Process.Signal(syscall.Signal(0)); err != nil {
		t.Errorf("test-mode provider was stopped: %v", err)
	}
	if e.attrs("goprovider_thing.a")["id"] != "alpha" {
		t.Errorf("reattached apply left %v", e.attrs("goprovider_thing.a"))
	}
}

// TestLaunchLogLevels passes the host's log variables through and
// collects the provider's JSON log lines.
func TestLaunchLogLevels(t *testing.T) {
	for _, tc := range []struct {
		env  []string
		want bool
	}{
		{env: nil, want: false},
		{env: []string{"TF_LOG=DEBUG"}, want: true},
		{env: []string{"TF_LOG=ERROR", "TF_LOG_PROVIDER=DEBUG"}, want: true},
	} {
		t.Run(strings.Join(tc.env, ","), func(t *testing.T) {
			e := newEnv(t, 0)
			e.writeConfig(`resource "goprovider_thing" "a" {
  name = "alpha"
}`)
			e.extraEnv = append([]string{"TF_LOG=", "TF_LOG_PROVIDER="}, tc.env...)
			e.must("validate")
			b, err := os.ReadFile(e.path("provider.log"))
			if err != nil {
				t.Fatal(err)
			}
			got := strings.Contains(string(b), `"@message":"GetProviderSchema"`)
			if got != tc.want {
				t.Errorf("debug line present = %v, want %v\n%s", got, tc.want, b)
			}
		})
	}
}

// The process must be gone once the host is done with it.
func TestLaunchNoStragglers(t *testing.T) {
	e := newEnv(t, 0)
	e.writeConfig(`resource "goprovider_thing" "a" {
  name = "alpha"
}`)
	e.must("apply")
	time.Sleep(50 * time.Millisecond)
	b, err := os.ReadFile(e.path("provider.log"))
	if err != nil {
		t.Fatal(err)
	}
	if strings.Contains(string(b), "failed to exit gracefully") {
		t.Errorf("a provider process needed SIGKILL:\n%s", b)
	}
	starts := strings.Count(string(b), "starting plugin")
	exits := strings.Count(string(b), "plugin process exited")
	if starts == 0 || starts != exits {
		t.Errorf("%d processes started, %d exited", starts, exits)
	}
}

// TestLaunchInterrupt sends the host a Ctrl-C during a slow apply: the
// provider gets StopProvider and the host exits with its error.
func TestLaunchInterrupt(t *testing.T) {
	tfhost, goprovider := binaries(t)
	e := newEnv(t, 0)
	e.writeConfig(`resource "goprovider_thing" "a" {
  name = "alpha"
}`)
	cmd := exec.Command(tfhost, "-dir", e.path("cfg"), "-state", e.path("state.json"),
		"-provider", "example/goprovider="+goprovider, "-log", e.path("provider.log"), "-rpclog", e.path("rpc.jsonl"), "apply")
	cmd.Env = append(os.Environ(), "GOPROVIDER_STORE="+e.path("store"), "GOPROVIDER_BREAK=slow-apply", "TF_LOG=INFO")
	var out strings.Builder
	cmd.Stdout, cmd.Stderr = &out, &out
	if err := cmd.Start(); err != nil {
		t.Fatal(err)
	}
	deadline := time.Now().Add(20 * time.Second)
	for {
		b, _ := os.ReadFile(e.path("provider.log"))
		if strings.Contains(string(b), "apply waiting for StopProvider") {
			break
		}
		if time.Now().After(deadline) {
			_ = cmd.Process.Kill()
			t.Fatalf("apply never started\n%s", out.String())
		}
		time.Sleep(20 * time.Millisecond)
	}
	_ = cmd.Process.Signal(os.Interrupt)
	err := cmd.Wait()
	if ee, ok := err.(*exec.ExitError); !ok || ee.ExitCode() != 1 {
		t.Errorf("exit %v\n%s", err, out.String())
	}
	for _, want := range []string{"Interrupt received.", "Error: Apply stopped"} {
		if !strings.Contains(out.String(), want) {
			t.Errorf("output lacks %q\n%s", want, out.String())
		}
	}
	if index(e.calls("apply"), "StopProvider") < 0 {
		t.Errorf("no StopProvider in %v", e.calls("apply"))
	}
}
