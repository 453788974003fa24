package e2e

import (
	"os"
	"strings"
	"testing"
)

// A protocol-5 provider that multiplexes a legacy-SDK half beside a modern
// one: goprovider_legacything answers with legacy_type_system, while
// goprovider_thing, served by the same process, stays strict.
const legacyConfig = `
resource "goprovider_thing" "a" {
  name = "alpha"
}

resource "goprovider_legacything" "l" {
  name  = "lambda"
  value = "one"
}
`

// TestLegacyTypeSystem checks that the legacy flag relaxes only the plan
// validity and apply consistency checks, each to a [WARN] log line.
func TestLegacyTypeSystem(t *testing.T) {
	cases := []struct {
		name    string
		faults  string
		command string
		code    int
		want    []string
		// wantLog: a line the host writes to the -log file.
		wantLog string
	}{
		{name: "plan departs from the configuration", faults: "plan-invalid", command: "plan", code: 0,
			want:    []string{`+ value    = "planned-by-provider"`, "Plan: 1 to add"},
			wantLog: `[WARN] Provider "registry.terraform.io/example/goprovider" produced an invalid plan for goprovider_legacything.l, but we are tolerating it because it is using the legacy plugin SDK.`},
		{name: "result departs from the plan", faults: "apply-inconsistent", command: "apply", code: 0,
			want:    []string{"Apply complete! Resources: 1 added"},
			wantLog: `produced an unexpected new value for goprovider_legacything.l, but we are tolerating it because it is using the legacy plugin SDK.`},
		{name: "re-plan changes a known value", faults: "replan-inconsistent", command: "apply", code: 1,
			want: []string{"Error: Provider produced inconsistent final plan", "goprovider_legacything.l", "produced an invalid new value for .revision"}},
		{name: "unknown left after apply", faults: "apply-unknown", command: "apply", code: 1,
			want: []string{"Error: Provider returned invalid result object after apply", "still indicated an unknown value for goprovider_legacything.l.id"}},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			e := newEnv(t, 5)
			e.writeConfig(`
resource "goprovider_legacything" "l" {
  name  = "lambda"
  value = "one"
}
`)
			r := e.run([]string{"GOPROVIDER_BREAK=legacy-half," + tc.faults}, tc.command)
			if r.code != tc.code {
				t.Fatalf("want exit %d\n%s", tc.code, r)
			}
			contains(t, r, tc.want...)
			if tc.wantLog != "" && !strings.Contains(e.log(), tc.wantLog) {
				t.Errorf("provider log lacks %q:\n%s", tc.wantLog, e.log())
			}
		})
	}

	// The same faults on the strict type of the same provider stay errors.
	t.Run("strict half", func(t *testing.T) {
		e := newEnv(t, 5)
		e.writeConfig(`
resource "goprovider_thing" "a" {
  name  = "alpha"
  value = "one"
}
`)
		r := e.run([]string{"GOPROVIDER_BREAK=legacy-half,plan-invalid"}, "apply")
		if r.code != 1 {
			t.Fatalf("want exit 1\n%s", r)
		}
		contains(t, r, "Error: Provider produced invalid plan", "goprovider_thing.a.value")
	})
}

// TestLegacyMultiplexedLifecycle drives both halves of one provider through
// apply, import and destroy, and checks that an import's private data
// reaches the read that follows it.
func TestLegacyMultiplexedLifecycle(t *testing.T) {
	e := newEnv(t, 5)
	e.extraEnv = []string{"GOPROVIDER_BREAK=legacy-half"}
	e.writeConfig(legacyConfig)
	r := e.must("apply")
	contains(t, r, "Apply complete! Resources: 2 added")
	for _, rc := range e.rpcs("apply") {
		if rc.str("rpc") != "PlanResourceChange" && rc.str("rpc") != "ApplyResourceChange" {
			continue
		}
		legacy, _ := rc["legacy_type_system"].(bool)
		if want := rc.str("type_name") == "goprovider_legacything"; legacy != want {
			t.Errorf("%s %s: legacy_type_system %v", rc.str("rpc"), rc.str("type_name"), legacy)
		}
	}

	e.writeConfig(legacyConfig + `
resource "goprovider_legacything" "m" {
  name = "mu"
}
`)
	e.must("apply")
	e.editState(func(m map[string]interface{}) {
		var kept []interface{}
		for _, res := range m["resources"].([]interface{}) {
			if res.(map[string]interface{})["name"] != "m" {
				kept = append(kept, res)
			}
		}
		m["resources"] = kept
	})
	e.resetRPCLog()
	e.must("import", "goprovider_legacything.m", "mu")
	var read rpc
	for _, rc := range e.rpcs("import") {
		if rc.str("rpc") == "ReadResource" && rc.str("addr") == "goprovider_legacything.m" {
			read = rc
		}
	}
	if read == nil {
		t.Fatalf("no ReadResource after the import: %v", e.calls("import"))
	}
	if got := read.str("private"); got != `{".import_before_read":true,"schema_version":"0"}` {
		t.Errorf("ReadResource after import got private %q", got)
	}
	if r := e.run(nil, "plan", "-detailed-exitcode"); r.code != 0 {
		t.Errorf("plan after import is not empty:\n%s", r)
	}

	contains(t, e.must("destroy"), "Destroy complete! Resources: 3 destroyed.")
}

// TestLegacyIgnoreAllChanges: with ignore_changes = all, whatever a legacy
// provider plans for an existing object is replaced by the prior object.
func TestLegacyIgnoreAllChanges(t *testing.T) {
	e := newEnv(t, 5)
	e.extraEnv = []string{"GOPROVIDER_BREAK=legacy-half"}
	e.writeConfig(legacyConfig)
	e.must("apply")
	e.writeConfig(strings.Replace(legacyConfig, `value = "one"`, `value = "two"
  lifecycle {
    ignore_changes = all
  }`, 1))
	r := e.run([]string{"GOPROVIDER_BREAK=legacy-half,plan-invalid"}, "plan", "-detailed-exitcode")
	if r.code != 0 {
		t.Fatalf("want an empty plan\n%s", r)
	}
	contains(t, r, "No changes.")
}

func (e *env) log() string {
	b, _ := os.ReadFile(e.path("provider.log"))
	return string(b)
}
