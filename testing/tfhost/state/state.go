// Package state reads and writes the host's JSON state file (format
// version 4) and holds the objects it records.
package state

import (
	"bytes"
	"crypto/rand"
	"encoding/base64"
	"encoding/json"
	"fmt"
	"os"
	"sort"

	"github.com/zclconf/go-cty/cty"
	ctyjson "github.com/zclconf/go-cty/cty/json"
)

const (
	ModeManaged = "managed"
	ModeData    = "data"
)

// Object is one resource instance object: current or deposed.
type Object struct {
	Mode, Type, Name string
	Provider         string
	// Deposed is set for the old object of a create-before-destroy
	// replacement that has not been destroyed yet.
	Deposed       string
	SchemaVersion int64
	// Raw is the attributes JSON as stored; Value is set once decoded
	// against the current schema.
	Raw                 json.RawMessage
	Value               cty.Value
	Private             []byte
	Dependencies        []string
	Tainted             bool
	CreateBeforeDestroy bool
}

// Addr is TYPE.NAME or data.TYPE.NAME.
func (o *Object) Addr() string {
	if o.Mode == ModeData {
		return "data." + o.Type + "." + o.Name
	}
	return o.Type + "." + o.Name
}

// Key names the object uniquely: the address, plus the deposed key.
func (o *Object) Key() string {
	if o.Deposed != "" {
		return o.Addr() + " (deposed object " + o.Deposed + ")"
	}
	return o.Addr()
}

func (o *Object) Clone() *Object {
	c := *o
	c.Dependencies = append([]string(nil), o.Dependencies...)
	return &c
}

// State is the whole file.
type State struct {
	Serial  int64
	Lineage string
	Objects []*Object
}

type fileState struct {
	Version          int                    `json:"version"`
	TerraformVersion string                 `json:"terraform_version"`
	Serial           int64                  `json:"serial"`
	Lineage          string                 `json:"lineage"`
	Outputs          map[string]interface{} `json:"outputs"`
	Resources        []*fileResource        `json:"resources"`
	CheckResults     interface{}            `json:"check_results"`
}

type fileResource struct {
	Mode      string          `json:"mode"`
	Type      string          `json:"type"`
	Name      string          `json:"name"`
	Provider  string          `json:"provider"`
	Instances []*fileInstance `json:"instances"`
}

type fileInstance struct {
	Deposed             string          `json:"deposed,omitempty"`
	Status              string          `json:"status,omitempty"`
	SchemaVersion       int64           `json:"schema_version"`
	Attributes          json.RawMessage `json:"attributes"`
	SensitiveAttributes []interface{}   `json:"sensitive_attributes"`
	Private             string          `json:"private,omitempty"`
	Dependencies        []string        `json:"dependencies,omitempty"`
	CreateBeforeDestroy bool            `json:"create_before_destroy,omitempty"`
}

// Load reads a state file; a missing file is an empty state.
func Load(path string) (*State, error) {
	b, err := os.ReadFile(path)
	if os.IsNotExist(err) {
		return &State{Lineage: newLineage()}, nil
	}
	if err != nil {
		return nil, err
	}
	if len(bytes.TrimSpace(b)) == 0 {
		return &State{Lineage: newLineage()}, nil
	}
	var fs fileState
	if err := json.Unmarshal(b, &fs); err != nil {
		return nil, fmt.Errorf("state file %s is not valid JSON: %w", path, err)
	}
	if fs.Version != 4 {
		return nil, fmt.Errorf("state file %s has format version %d; only version 4 is supported", path, fs.Version)
	}
	s := &State{Serial: fs.Serial, Lineage: fs.Lineage}
	for _, r := range fs.Resources {
		for _, in := range r.Instances {
			o := &Object{
				Mode: r.Mode, Type: r.Type, Name: r.Name, Provider: r.Provider,
				Deposed: in.Deposed, SchemaVersion: in.SchemaVersion, Raw: in.Attributes,
				Dependencies: in.Dependencies, Tainted: in.Status == "tainted",
				CreateBeforeDestroy: in.CreateBeforeDestroy,
			}
			if in.Private != "" {
				o.Private, err = base64.StdEncoding.DecodeString(in.Private)
				if err != nil {
					return nil, fmt.Errorf("state file %s: private data of %s is not base64: %w", path, o.Key(), err)
				}
			}
			s.Objects = append(s.Objects, o)
		}
	}
	return s, nil
}

// Save writes the state with its serial increased.
func (s *State) Save(path string) error {
	s.Serial++
	fs := fileState{Version: 4, TerraformVersion: "1.15.9", Serial: s.Serial, Lineage: s.Lineage, Outputs: map[string]interface{}{}}
	if fs.Lineage == "" {
		fs.Lineage = newLineage()
		s.Lineage = fs.Lineage
	}
	byRes := map[string]*fileResource{}
	var order []string
	objs := append([]*Object(nil), s.Objects...)
	sort.SliceStable(objs, func(i, j int) bool {
		if objs[i].Addr() != objs[j].Addr() {
			return objs[i].Mode+objs[i].Type+"."+objs[i].Name < objs[j].Mode+objs[j].Type+"."+objs[j].Name
		}
		return objs[i].Deposed < objs[j].Deposed
	})
	for _, o := range objs {
		key := o.Addr()
		r := byRes[key]
		if r == nil {
			r = &fileResource{Mode: o.Mode, Type: o.Type, Name: o.Name, Provider: o.Provider}
			byRes[key] = r
			order = append(order, key)
		}
		in := &fileInstance{
			Deposed: o.Deposed, SchemaVersion: o.SchemaVersion, Attributes: o.Raw,
			SensitiveAttributes: []interface{}{}, Dependencies: o.Dependencies,
			CreateBeforeDestroy: o.CreateBeforeDestroy,
		}
		if o.Tainted {
			in.Status = "tainted"
		}
		if len(o.Private) > 0 {
			in.Private = base64.StdEncoding.EncodeToString(o.Private)
		}
		r.Instances = append(r.Instances, in)
	}
	fs.Resources = []*fileResource{}
	for _, k := range order {
		fs.Resources = append(fs.Resources, byRes[k])
	}
	b, err := json.MarshalIndent(fs, "", "  ")
	if err != nil {
		return err
	}
	tmp := path + ".tmp"
	if err := os.WriteFile(tmp, append(b, '\n'), 0o644); err != nil {
		return err
	}
	return os.Rename(tmp, path)
}

// SetValue records a value as the object's attributes.
func (o *Object) SetValue(v cty.Value) error {
	raw, err := ctyjson.Marshal(v, v.Type())
	if err != nil {
		return err
	}
	o.Raw = raw
	o.Value = v
	return nil
}

func newLineage() string {
	var b [16]byte
	_, _ = rand.Read(b[:])
	return fmt.Sprintf("%x-%x-%x-%x-%x", b[0:4], b[4:6], b[6:8], b[8:10], b[10:16])
}

// NewDeposedKey makes the eight-hex-digit key of a deposed object.
func NewDeposedKey() string {
	var b [4]byte
	_, _ = rand.Read(b[:])
	return fmt.Sprintf("%x", b[:])
}
