package state

import (
	"bytes"
	"encoding/json"
	"os"
	"path/filepath"
	"strings"
	"testing"

	"github.com/zclconf/go-cty/cty"
)

func TestRoundTrip(t *testing.T) {
	path := filepath.Join(t.TempDir(), "s.json")
	s, err := Load(path)
	if err != nil || len(s.Objects) != 0 || s.Lineage == "" {
		t.Fatalf("missing file: %+v %v", s, err)
	}
	cur := &Object{Mode: ModeManaged, Type: "x_thing", Name: "a", Provider: `provider["registry.terraform.io/example/x"]`,
		SchemaVersion: 2, Private: []byte{0, 1, 2}, Dependencies: []string{"x_thing.b"}, Tainted: true}
	if err := cur.SetValue(cty.ObjectVal(map[string]cty.Value{"id": cty.StringVal("1")})); err != nil {
		t.Fatal(err)
	}
	dep := cur.Clone()
	dep.Deposed, dep.Tainted = "0badcafe", false
	s.Objects = []*Object{cur, dep}
	if err := s.Save(path); err != nil {
		t.Fatal(err)
	}
	b, _ := os.ReadFile(path)
	for _, want := range []string{`"version": 4`, `"status": "tainted"`, `"deposed": "0badcafe"`, `"private": "AAEC"`, `"serial": 1`} {
		if !strings.Contains(string(b), want) {
			t.Errorf("state file lacks %s:\n%s", want, b)
		}
	}
	back, err := Load(path)
	if err != nil {
		t.Fatal(err)
	}
	if len(back.Objects) != 2 || back.Lineage != s.Lineage || back.Serial != 1 {
		t.Fatalf("reloaded %+v", back)
	}
	got := back.Objects[0]
	var raw bytes.Buffer
	_ = json.Compact(&raw, got.Raw)
	if got.Key() != "x_thing.a" || !got.Tainted || string(got.Private) != "\x00\x01\x02" || got.SchemaVersion != 2 || raw.String() != `{"id":"1"}` {
		t.Errorf("reloaded object %+v", got)
	}
	if back.Objects[1].Key() != "x_thing.a (deposed object 0badcafe)" {
		t.Errorf("deposed key %q", back.Objects[1].Key())
	}
}

func TestLoadRejectsOtherVersions(t *testing.T) {
	path := filepath.Join(t.TempDir(), "s.json")
	_ = os.WriteFile(path, []byte(`{"version": 3}`), 0o644)
	if _, err := Load(path); err == nil || !strings.Contains(err.Error(), "version 3") {
		t.Errorf("err %v", err)
	}
}
