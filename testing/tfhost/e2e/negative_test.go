package e2e

import (
	"fmt"
	"testing"
)

// TestNegativeProvider breaks the baseline provider one way at a time and
// expects the host's own error for it, over both protocols.
func TestNegativeProvider(t *testing.T) {
	cases := []struct {
		name  string
		fault string
		// setup runs without the fault; the command then runs with it.
		setup   []string
		command []string
		want    []string
	}{
		{name: "result differs from plan", fault: "apply-inconsistent", command: []string{"apply"},
			want: []string{"Error: Provider produced inconsistent result after apply",
				`produced an unexpected new value: .value: was cty.StringVal("one"), but now cty.StringVal("one-changed").`}},
		{name: "unknown left after apply", fault: "apply-unknown", command: []string{"apply"},
			want: []string{"Error: Provider returned invalid result object after apply", "still indicated an unknown value for goprovider_thing.a.id"}},
		{name: "plan overrides configuration", fault: "plan-invalid", command: []string{"plan"},
			want: []string{"Error: Provider produced invalid plan",
				`planned an invalid value for goprovider_thing.a.value: planned value cty.StringVal("planned-by-provider") does not match config value cty.StringVal("one").`}},
		{name: "plan of the wrong type", fault: "plan-wrong-type", command: []string{"plan"},
			want: []string{"Error: Provider produced invalid plan", "planned an invalid value for goprovider_thing.a"}},
		{name: "re-plan changes a known value", fault: "replan-inconsistent", command: []string{"apply"},
			want: []string{"Error: Provider produced inconsistent final plan", "produced an invalid new value for .revision"}},
		{name: "unknown after refresh", fault: "refresh-unknown", setup: []string{"apply"}, command: []string{"plan"},
			want: []string{"Error: Provider produced invalid object", "during refresh: The returned state contains unknown values"}},
		{name: "upgrade returns unknown", fault: "upgrade-unknown", setup: []string{"apply"}, command: []string{"plan"},
			want: []string{"Error: Invalid resource state upgrade", "The returned state contains unknown values"}},
		{name: "replace on missing attribute", fault: "bad-requires-replace", setup: []string{"apply"}, command: []string{"plan"},
			want: []string{"Error: Provider produced invalid plan", `"requires replacement" on goprovider_thing.a for a non-existent attribute path`}},
		{name: "drift after apply", fault: "drift", command: []string{"apply"},
			want: []string{"Error: plan not empty after apply", "goprovider_thing.a: Update"}},
		{name: "import finds nothing", fault: "import-none", setup: []string{"apply"}, command: []string{"import", "goprovider_thing.c", "alpha"},
			want: []string{"Error: Import returned no resources"}},
		{name: "destroy leaves an object", fault: "destroy-nonnull", setup: []string{"apply"}, command: []string{"destroy"},
			want: []string{"Error: Provider returned invalid result object after apply", "After applying a Delete plan, the provider returned a non-null object"}},
		{name: "null data source", fault: "data-null", command: []string{"apply"},
			want: []string{"Error: Provider produced null object"}},
		{name: "invalid schema", fault: "schema-invalid", command: []string{"validate"},
			want: []string{"Error: Failed to obtain provider schema", "cannot set both Optional and Required"}},
		{name: "crash", fault: "panic-apply", command: []string{"apply"},
			want: []string{"Error: Plugin did not respond", "panic: deliberate fault", "Error: The goprovider_baseline plugin crashed!"}},
		{name: "log line the host cannot read", fault: "log-bad", command: []string{"validate"},
			want: []string{"Error: Provider log would crash the host", "@message is not a JSON string"}},
	}
	const config = `
resource "goprovider_thing" "a" {
  name  = "alpha"
  value = "one"
}

resource "goprovider_thing" "c" {
  name = "gamma"
}

data "goprovider_thing" "d" {
  name = "alpha"
  depends_on = [goprovider_thing.a]
}
`
	for _, proto := range protocols() {
		for _, tc := range cases {
			t.Run(fmt.Sprintf("protocol%d/%s", proto, tc.name), func(t *testing.T) {
				e := newEnv(t, proto)
				e.writeConfig(config)
				for _, s := range tc.setup {
					e.must(s)
				}
				if tc.fault == "import-none" {
					e.editState(func(m map[string]interface{}) {
						var kept []interface{}
						for _, r := range m["resources"].([]interface{}) {
							if r.(map[string]interface{})["name"] != "c" {
								kept = append(kept, r)
							}
						}
						m["resources"] = kept
					})
				}
				r := e.run([]string{"GOPROVIDER_BREAK=" + tc.fault}, tc.command...)
				if r.code != 1 {
					t.Errorf("want exit 1\n%s", r)
				}
				contains(t, r, tc.want...)
			})
		}
	}
}

// TestNegativeConfig covers what the host rejects before or beside any
// provider fault: configuration errors and state it must not touch.
func TestNegativeConfig(t *testing.T) {
	cases := []struct {
		name, config, command string
		editState             func(map[string]interface{})
		code                  int
		want                  []string
	}{
		{name: "missing required argument", command: "validate", code: 1,
			config: `resource "goprovider_thing" "a" {}`,
			want:   []string{"Error: Missing required argument", `The argument "name" is required`}},
		{name: "unsupported argument", command: "plan", code: 1,
			config: `resource "goprovider_thing" "a" {
  name = "a"
  colour = "red"
}`,
			want: []string{"Error: Unsupported argument"}},
		{name: "undeclared reference", command: "validate", code: 1,
			config: `resource "goprovider_thing" "a" {
  name = goprovider_thing.nope.id
}`,
			want: []string{"Error: Reference to undeclared resource"}},
		{name: "unknown resource type", command: "validate", code: 1,
			config: `resource "goprovider_widget" "a" {}`,
			want:   []string{"Error: Invalid resource type", `does not support resource type "goprovider_widget"`}},
		{name: "deprecated attribute warns through the provider", command: "validate", code: 0,
			config: `resource "goprovider_thing" "a" {
  name   = "a"
  legacy = "x"
}`,
			want: []string{"Warning: Attribute Deprecated", "with goprovider_thing.a.legacy", "Success! The configuration is valid."}},
		{name: "provider error is bound to its attribute", command: "validate", code: 1,
			config: `resource "goprovider_thing" "a" {
  name = ""
}`,
			want: []string{"Error: Invalid name", "with goprovider_thing.a.name"}},
		{name: "import target not configured", command: "import", code: 1,
			config: `resource "goprovider_thing" "a" {
  name = "a"
}`,
			want: []string{`resource address "goprovider_thing.zz" does not exist in the configuration.`}},
		{name: "state from a newer provider", command: "plan", code: 1,
			config: `resource "goprovider_thing" "a" {
  name = "a"
}`,
			editState: func(m map[string]interface{}) {
				in := m["resources"].([]interface{})[0].(map[string]interface{})["instances"].([]interface{})[0].(map[string]interface{})
				in["schema_version"] = 7
			},
			want: []string{"Error: Resource instance managed by newer provider version"}},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			e := newEnv(t, 0)
			e.writeConfig(tc.config)
			if tc.editState != nil {
				e.must("apply")
				e.editState(tc.editState)
			}
			args := []string{tc.command}
			if tc.command == "import" {
				args = append(args, "goprovider_thing.zz", "x")
			}
			r := e.run(nil, args...)
			if r.code != tc.code {
				t.Errorf("want exit %d\n%s", tc.code, r)
			}
			contains(t, r, tc.want...)
		})
	}
}

// TestNegativeFinalPlanOnceKnown: a value the plan gave as a known null
// (here while the configuration referred to an unknown id) must stay null
// once the configuration is known at apply; Terraform refuses the re-plan's
// unknown, and so does the host.
func TestNegativeFinalPlanOnceKnown(t *testing.T) {
	for _, proto := range protocols() {
		t.Run(fmt.Sprintf("protocol%d", proto), func(t *testing.T) {
			e := newEnv(t, proto)
			e.writeConfig(`
resource "goprovider_thing" "a" {
  name  = "alpha"
  value = "one"
}

resource "goprovider_thing" "b" {
  name  = "beta"
  value = goprovider_thing.a.id
}
`)
			r := e.run([]string{"GOPROVIDER_BREAK=null-until-known"}, "apply")
			if r.code != 1 {
				t.Errorf("want exit 1\n%s", r)
			}
			contains(t, r, "Error: Provider produced inconsistent final plan", "goprovider_thing.b",
				"produced an invalid new value for .revision: was null, but now cty.UnknownVal(cty.Number)")
		})
	}
}
