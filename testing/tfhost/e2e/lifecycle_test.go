package e2e

import (
	"fmt"
	"os"
	"path/filepath"
	"strings"
	"testing"
)

func thingConfig(name, value, lifecycle string) string {
	return fmt.Sprintf(`
provider "goprovider" {
  endpoint = "http://example"
}

resource "goprovider_thing" "a" {
  name  = %q
  value = %q
  tags  = ["x", "y"]
  %s
}

resource "goprovider_thing" "b" {
  name  = "beta"
  value = goprovider_thing.a.id
}

data "goprovider_thing" "d" {
  name = goprovider_thing.a.name
}
`, name, value, lifecycle)
}

// TestLifecycle drives one configuration through create, an empty plan,
// update, replace, import, refresh and destroy, over each protocol.
func TestLifecycle(t *testing.T) {
	for _, proto := range protocols() {
		t.Run(fmt.Sprintf("protocol%d", proto), func(t *testing.T) {
			e := newEnv(t, proto)

			e.writeConfig(thingConfig("alpha", "one", ""))
			r := e.must("apply")
			contains(t, r, "Plan: 2 to add, 0 to change, 0 to destroy.", "Apply complete! Resources: 2 added, 0 changed, 0 destroyed.")
			if got := e.attrs("goprovider_thing.b")["value"]; got != "alpha" {
				t.Errorf("b.value = %v, want the id of a", got)
			}
			if got := e.attrs("data.goprovider_thing.d")["value"]; got != "one" {
				t.Errorf("data source read %v, want one", got)
			}
			for _, r := range e.rpcs("") {
				if r.str("rpc") == "GetProviderSchema" {
					continue
				}
				if p := r.str("provider"); p != "registry.terraform.io/example/goprovider" {
					t.Errorf("provider address %q", p)
				}
			}

			r = e.run(nil, "plan", "-detailed-exitcode")
			if r.code != 0 || !strings.Contains(r.stdout, "No changes.") {
				t.Fatalf("plan after apply is not empty:\n%s", r)
			}

			e.writeConfig(thingConfig("alpha", "two", ""))
			e.resetRPCLog()
			r = e.must("apply")
			contains(t, r, "# goprovider_thing.a will be updated in-place", `~ value    = "one" -> "two"`, "0 added, 1 changed, 0 destroyed")
			if got := e.attrs("goprovider_thing.a")["revision"]; got != float64(2) {
				t.Errorf("revision after update = %v, want 2", got)
			}
			// The update is re-planned at apply time with the stored object
			// as prior, after the state upgrade.
			calls := e.calls("apply")
			if i, j := index(calls, "UpgradeResourceState goprovider_thing.a"), index(calls, "PlanResourceChange goprovider_thing.a"); i < 0 || j < i {
				t.Errorf("apply walk calls %v", calls)
			}

			e.writeConfig(thingConfig("alpha2", "two", ""))
			e.resetRPCLog()
			r = e.must("apply")
			contains(t, r, "# goprovider_thing.a must be replaced", "# forces replacement", "1 added, 1 changed, 1 destroyed")
			if got := e.attrs("goprovider_thing.a")["id"]; got != "alpha2" {
				t.Errorf("id after replace = %v", got)
			}
			// A replace is planned twice: once against the prior object,
			// once from nothing for the new one.
			var priors []interface{}
			for _, c := range e.rpcs("plan") {
				if c.str("rpc") == "PlanResourceChange" && c.str("addr") == "goprovider_thing.a" {
					priors = append(priors, c["prior_state"])
				}
			}
			if len(priors) != 2 || priors[0] == nil || priors[1] != nil {
				t.Errorf("replace planned with priors %v, want the object then null", priors)
			}
			calls = e.calls("apply")
			if i, j := index(calls, "ApplyResourceChange goprovider_thing.a"), index(calls, "PlanResourceChange goprovider_thing.a"); i < 0 || j < i {
				t.Errorf("delete-then-create order wrong: %v", calls)
			}

			e.editState(func(m map[string]interface{}) {
				var kept []interface{}
				for _, r := range m["resources"].([]interface{}) {
					if r.(map[string]interface{})["name"] != "b" {
						kept = append(kept, r)
					}
				}
				m["resources"] = kept
			})
			e.resetRPCLog()
			r = e.must("import", "goprovider_thing.b", "beta")
			contains(t, r, "Import successful!")
			if calls := e.calls("import"); strings.Join(calls, "; ") != "ValidateProviderConfig; ConfigureProvider; UpgradeResourceState goprovider_thing.a; ImportResourceState goprovider_thing.b; ReadResource goprovider_thing.b" {
				t.Errorf("import walk calls %v", calls)
			}
			if r := e.run(nil, "plan", "-detailed-exitcode"); r.code != 0 {
				t.Fatalf("plan after import is not empty:\n%s", r)
			}
			r = e.run(nil, "import", "goprovider_thing.b", "beta")
			if r.code != 1 {
				t.Errorf("second import succeeded:\n%s", r)
			}
			contains(t, r, "Error: Resource already managed by Terraform")

			// A change behind the host's back shows up on refresh and is
			// planned away again.
			store := filepath.Join(e.root, "store", "beta.json")
			b, err := os.ReadFile(store)
			if err != nil {
				t.Fatal(err)
			}
			if err := os.WriteFile(store, []byte(strings.Replace(string(b), `"value":"alpha2"`, `"value":"changed"`, 1)), 0o644); err != nil {
				t.Fatal(err)
			}
			e.must("refresh")
			if got := e.attrs("goprovider_thing.b")["value"]; got != "changed" {
				t.Errorf("refresh kept %v", got)
			}
			r = e.run(nil, "plan", "-detailed-exitcode")
			if r.code != 2 {
				t.Errorf("plan after drift: want exit 2\n%s", r)
			}
			contains(t, r, `~ value    = "changed" -> "alpha2"`)
			e.must("apply")

			e.resetRPCLog()
			r = e.must("destroy")
			contains(t, r, "Plan: 0 to add, 0 to change, 2 to destroy.", "Destroy complete! Resources: 2 destroyed.")
			if s := e.state(); len(s.Resources) != 0 {
				t.Errorf("state after destroy: %+v", s.Resources)
			}
			calls = e.calls("apply")
			if i, j := index(calls, "ApplyResourceChange goprovider_thing.b"), index(calls, "ApplyResourceChange goprovider_thing.a"); i < 0 || j < i {
				t.Errorf("b depends on a, so goes first: %v", calls)
			}
			// The provider asks for destroy plans, so each gets one.
			if calls := e.calls("destroy-plan"); index(calls, "PlanResourceChange goprovider_thing.a") < 0 {
				t.Errorf("destroy-plan walk calls %v", calls)
			}
		})
	}
}

// TestLifecycleCreateBeforeDestroy replaces with the new object first and
// destroys the deposed one afterwards.
func TestLifecycleCreateBeforeDestroy(t *testing.T) {
	e := newEnv(t, 0)
	cbd := "lifecycle {\n    create_before_destroy = true\n  }"
	e.writeConfig(thingConfig("alpha", "one", cbd))
	e.must("apply")
	e.writeConfig(thingConfig("alpha2", "one", cbd))
	e.resetRPCLog()
	r := e.must("apply")
	contains(t, r, "+/- resource", "goprovider_thing.a (deposed object")
	var applies []string
	for _, c := range e.rpcs("apply") {
		if c.str("rpc") == "ApplyResourceChange" && strings.HasPrefix(c.str("addr"), "goprovider_thing.a") {
			if c["planned_state"] == nil {
				applies = append(applies, "delete")
			} else {
				applies = append(applies, "create")
			}
		}
	}
	if strings.Join(applies, ",") != "create,delete" {
		t.Errorf("create_before_destroy applied %v", applies)
	}
	for _, res := range e.state().Resources {
		for _, in := range res.Instances {
			if in.Deposed != "" {
				t.Errorf("deposed object left in state: %s.%s", res.Type, res.Name)
			}
		}
	}
}

// TestLifecycleReplaceRequested forces a replacement the provider did not
// ask for, and a tainted object is replaced on the next apply.
func TestLifecycleReplaceRequested(t *testing.T) {
	e := newEnv(t, 6)
	e.writeConfig(thingConfig("alpha", "one", ""))
	e.must("apply")
	r := e.must("plan", "-replace", "goprovider_thing.b")
	contains(t, r, "# goprovider_thing.b will be replaced, as requested", "Plan: 1 to add, 0 to change, 1 to destroy.")
	// The plan after the apply asks for no replacement: it is empty.
	r = e.must("apply", "-replace", "goprovider_thing.b")
	contains(t, r, "1 added, 0 changed, 1 destroyed")

	e.editState(func(m map[string]interface{}) {
		for _, r := range m["resources"].([]interface{}) {
			rm := r.(map[string]interface{})
			if rm["name"] == "b" {
				rm["instances"].([]interface{})[0].(map[string]interface{})["status"] = "tainted"
			}
		}
	})
	e.resetRPCLog()
	r = e.must("apply")
	contains(t, r, "# goprovider_thing.b is tainted, so must be replaced")
	// A tainted object is planned from nothing.
	for _, c := range e.rpcs("plan") {
		if c.str("rpc") == "PlanResourceChange" && c.str("addr") == "goprovider_thing.b" && c["prior_state"] != nil {
			t.Errorf("tainted object planned with a prior: %v", c["prior_state"])
		}
	}
}

// TestLifecycleStateUpgrade stores a version 0 object and plans without
// refreshing, so only the provider's upgrade can make the plan empty.
func TestLifecycleStateUpgrade(t *testing.T) {
	e := newEnv(t, 5)
	e.writeConfig(`resource "goprovider_thing" "a" {
  name  = "alpha"
  value = "one"
}`)
	e.must("apply")
	e.editState(func(m map[string]interface{}) {
		in := m["resources"].([]interface{})[0].(map[string]interface{})["instances"].([]interface{})[0].(map[string]interface{})
		in["schema_version"] = 0
		attrs := in["attributes"].(map[string]interface{})
		attrs["val"] = attrs["value"]
		delete(attrs, "value")
	})
	e.resetRPCLog()
	if r := e.run(nil, "plan", "-refresh=false", "-detailed-exitcode"); r.code != 0 {
		t.Fatalf("plan after upgrade is not empty:\n%s", r)
	}
	for _, c := range e.rpcs("plan") {
		if c.str("rpc") == "UpgradeResourceState" && c["version"] != float64(0) {
			t.Errorf("upgrade sent version %v", c["version"])
		}
		if c.str("rpc") == "ReadResource" {
			t.Errorf("-refresh=false still read the object")
		}
	}
}
