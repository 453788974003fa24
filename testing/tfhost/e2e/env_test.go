package e2e

import (
	"bytes"
	"encoding/json"
	"fmt"
	"os"
	"os/exec"
	"path/filepath"
	"strings"
	"testing"
)

// env is one scratch directory with a configuration, a state file and the
// baseline provider's object store.
type env struct {
	t        *testing.T
	root     string
	protocol int
	extraEnv []string
}

type result struct {
	stdout, stderr string
	code           int
}

func (r result) String() string {
	return fmt.Sprintf("exit %d\n--- stdout\n%s--- stderr\n%s", r.code, r.stdout, r.stderr)
}

func binaries(t *testing.T) (tfhost, goprovider string) {
	t.Helper()
	tfhost, goprovider = os.Getenv("TFHOST"), os.Getenv("GOPROVIDER")
	if tfhost == "" || goprovider == "" {
		t.Fatal("TFHOST and GOPROVIDER must name the built binaries")
	}
	return tfhost, goprovider
}

func newEnv(t *testing.T, protocol int) *env {
	e := &env{t: t, root: t.TempDir(), protocol: protocol}
	if err := os.MkdirAll(e.path("cfg"), 0o755); err != nil {
		t.Fatal(err)
	}
	return e
}

func (e *env) path(name string) string { return filepath.Join(e.root, name) }

func (e *env) writeConfig(tf string) {
	e.t.Helper()
	if err := os.WriteFile(e.path("cfg/main.tf"), []byte(tf), 0o644); err != nil {
		e.t.Fatal(err)
	}
}

// run invokes tfhost with the standard options; extra environment entries
// such as GOPROVIDER_BREAK go to the provider through the host.
func (e *env) run(env []string, args ...string) result {
	e.t.Helper()
	tfhost, goprovider := binaries(e.t)
	base := []string{"-dir", e.path("cfg"), "-state", e.path("state.json"),
		"-provider", "example/goprovider=" + goprovider, "-log", e.path("provider.log"), "-rpclog", e.path("rpc.jsonl")}
	if e.protocol != 0 {
		base = append(base, "-protocol", fmt.Sprint(e.protocol))
	}
	cmd := exec.Command(tfhost, append(base, args...)...)
	cmd.Env = append(append(os.Environ(), "GOPROVIDER_STORE="+e.path("store")), e.extraEnv...)
	cmd.Env = append(cmd.Env, env...)
	var out, errb bytes.Buffer
	cmd.Stdout, cmd.Stderr = &out, &errb
	err := cmd.Run()
	code := 0
	if ee, ok := err.(*exec.ExitError); ok {
		code = ee.ExitCode()
	} else if err != nil {
		e.t.Fatal(err)
	}
	return result{stdout: out.String(), stderr: errb.String(), code: code}
}

// must runs a command that has to succeed.
func (e *env) must(args ...string) result {
	e.t.Helper()
	r := e.run(nil, args...)
	if r.code != 0 {
		e.t.Fatalf("tfhost %s failed:\n%s", strings.Join(args, " "), r)
	}
	return r
}

type stateFile struct {
	Version   int `json:"version"`
	Serial    int `json:"serial"`
	Resources []struct {
		Mode      string `json:"mode"`
		Type      string `json:"type"`
		Name      string `json:"name"`
		Provider  string `json:"provider"`
		Instances []struct {
			SchemaVersion int                    `json:"schema_version"`
			Attributes    map[string]interface{} `json:"attributes"`
			Status        string                 `json:"status"`
			Deposed       string                 `json:"deposed"`
			Dependencies  []string               `json:"dependencies"`
		} `json:"instances"`
	} `json:"resources"`
}

func (e *env) state() stateFile {
	e.t.Helper()
	var s stateFile
	b, err := os.ReadFile(e.path("state.json"))
	if err != nil {
		e.t.Fatal(err)
	}
	if err := json.Unmarshal(b, &s); err != nil {
		e.t.Fatal(err)
	}
	return s
}

// attrs returns the attributes of the current object at addr, or nil.
func (e *env) attrs(addr string) map[string]interface{} {
	e.t.Helper()
	for _, r := range e.state().Resources {
		a := r.Type + "." + r.Name
		if r.Mode == "data" {
			a = "data." + a
		}
		if a != addr {
			continue
		}
		for _, in := range r.Instances {
			if in.Deposed == "" {
				return in.Attributes
			}
		}
	}
	return nil
}

// editState rewrites the state file through f.
func (e *env) editState(f func(map[string]interface{})) {
	e.t.Helper()
	b, err := os.ReadFile(e.path("state.json"))
	if err != nil {
		e.t.Fatal(err)
	}
	var m map[string]interface{}
	if err := json.Unmarshal(b, &m); err != nil {
		e.t.Fatal(err)
	}
	f(m)
	b, _ = json.Marshal(m)
	if err := os.WriteFile(e.path("state.json"), b, 0o644); err != nil {
		e.t.Fatal(err)
	}
}

type rpc map[string]interface{}

func (r rpc) str(k string) string { s, _ := r[k].(string); return s }

// rpcs reads the RPC log, optionally only one walk's calls, leaving out
// the calls every process starts with.
func (e *env) rpcs(walk string) []rpc {
	e.t.Helper()
	b, err := os.ReadFile(e.path("rpc.jsonl"))
	if err != nil {
		e.t.Fatal(err)
	}
	var out []rpc
	for _, line := range strings.Split(strings.TrimSpace(string(b)), "\n") {
		var r rpc
		if err := json.Unmarshal([]byte(line), &r); err != nil {
			e.t.Fatal(err)
		}
		if walk != "" && r.str("walk") != walk {
			continue
		}
		out = append(out, r)
	}
	return out
}

// calls renders a walk's RPCs as "RPC addr" lines, without the schema
// calls every process begins with.
func (e *env) calls(walk string) []string {
	var out []string
	for _, r := range e.rpcs(walk) {
		switch r.str("rpc") {
		case "GetProviderSchema", "GetResourceIdentitySchemas":
			continue
		}
		out = append(out, strings.TrimSpace(r.str("rpc")+" "+r.str("addr")))
	}
	return out
}

func (e *env) resetRPCLog() {
	_ = os.Remove(e.path("rpc.jsonl"))
}

func contains(t *testing.T, r result, want ...string) {
	t.Helper()
	all := r.stdout + r.stderr
	for _, w := range want {
		if !strings.Contains(all, w) {
			t.Errorf("output lacks %q\n%s", w, r)
		}
	}
}

// index finds the first call equal to want, or -1.
func index(calls []string, want string) int {
	for i, c := range calls {
		if c == want {
			return i
		}
	}
	return -1
}

func protocols() []int { return []int{5, 6} }
