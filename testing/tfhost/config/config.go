// Package config reads a directory of .tf files: provider blocks and
// managed and data resources with literal values and references.
package config

import (
	"fmt"
	"os"
	"path/filepath"
	"sort"
	"strings"

	"github.com/hashicorp/hcl/v2"
	"github.com/hashicorp/hcl/v2/hclparse"
)

type Mode int

const (
	Managed Mode = iota
	Data
)

type Config struct {
	Providers map[string]*Provider // by local name
	// RequiredProviders maps local names to source addresses.
	RequiredProviders map[string]string
	Resources         []*Resource
	byAddr            map[string]*Resource
}

type Provider struct {
	Name      string
	Body      hcl.Body
	HasConfig bool
	DeclRange hcl.Range
}

type Resource struct {
	Mode          Mode
	Type, Name    string
	ProviderLocal string
	Body          hcl.Body
	DependsOn     []string
	Lifecycle     Lifecycle
	DeclRange     hcl.Range
}

type Lifecycle struct {
	CreateBeforeDestroy bool
	PreventDestroy      bool
	IgnoreChanges       []hcl.Traversal
	IgnoreAll           bool
}

// Addr is the resource's address: TYPE.NAME or data.TYPE.NAME.
func (r *Resource) Addr() string {
	if r.Mode == Data {
		return "data." + r.Type + "." + r.Name
	}
	return r.Type + "." + r.Name
}

func (c *Config) Resource(addr string) *Resource { return c.byAddr[addr] }

var topSchema = &hcl.BodySchema{
	Blocks: []hcl.BlockHeaderSchema{
		{Type: "terraform"},
		{Type: "provider", LabelNames: []string{"name"}},
		{Type: "resource", LabelNames: []string{"type", "name"}},
		{Type: "data", LabelNames: []string{"type", "name"}},
	},
}

var resourceMeta = &hcl.BodySchema{
	Attributes: []hcl.AttributeSchema{{Name: "count"}, {Name: "for_each"}, {Name: "provider"}, {Name: "depends_on"}},
	Blocks:     []hcl.BlockHeaderSchema{{Type: "lifecycle"}, {Type: "connection"}, {Type: "provisioner", LabelNames: []string{"type"}}},
}

var lifecycleSchema = &hcl.BodySchema{
	Attributes: []hcl.AttributeSchema{{Name: "create_before_destroy"}, {Name: "prevent_destroy"}, {Name: "ignore_changes"}, {Name: "replace_triggered_by"}},
	Blocks:     []hcl.BlockHeaderSchema{{Type: "precondition"}, {Type: "postcondition"}},
}

var providerMeta = &hcl.BodySchema{
	Attributes: []hcl.AttributeSchema{{Name: "alias"}, {Name: "version"}},
}

// Load parses every .tf file in dir.
func Load(dir string) (*Config, hcl.Diagnostics) {
	entries, err := os.ReadDir(dir)
	if err != nil {
		return nil, hcl.Diagnostics{{Severity: hcl.DiagError, Summary: "Failed to read configuration directory", Detail: err.Error()}}
	}
	var files []string
	for _, e := range entries {
		if !e.IsDir() && strings.HasSuffix(e.Name(), ".tf") {
			files = append(files, filepath.Join(dir, e.Name()))
		}
	}
	sort.Strings(files)
	parser := hclparse.NewParser()
	cfg := &Config{Providers: map[string]*Provider{}, RequiredProviders: map[string]string{}, byAddr: map[string]*Resource{}}
	var diags hcl.Diagnostics
	for _, f := range files {
		file, ds := parser.ParseHCLFile(f)
		diags = append(diags, ds...)
		if file == nil {
			continue
		}
		content, ds := file.Body.Content(topSchema)
		diags = append(diags, ds...)
		for _, b := range content.Blocks {
			diags = append(diags, cfg.addBlock(b)...)
		}
	}
	return cfg, diags
}

func (c *Config) addBlock(b *hcl.Block) hcl.Diagnostics {
	switch b.Type {
	case "terraform":
		return c.addTerraform(b)
	case "provider":
		return c.addProvider(b)
	}
	return c.addResource(b)
}

func (c *Config) addTerraform(b *hcl.Block) hcl.Diagnostics {
	content, _, diags := b.Body.PartialContent(&hcl.BodySchema{Blocks: []hcl.BlockHeaderSchema{{Type: "required_providers"}}})
	for _, rp := range content.Blocks {
		attrs, ds := rp.Body.JustAttributes()
		diags = append(diags, ds...)
		for name, a := range attrs {
			v, ds := a.Expr.Value(nil)
			diags = append(diags, ds...)
			if ds.HasErrors() {
				continue
			}
			switch {
			case v.Type().IsObjectType() && v.Type().HasAttribute("source"):
				c.RequiredProviders[name] = v.GetAttr("source").AsString()
			case v.Type().IsObjectType():
			default:
				diags = append(diags, &hcl.Diagnostic{Severity: hcl.DiagError, Summary: "Invalid required_providers object",
					Detail: "required_providers objects can only contain \"version\", \"source\" and \"configuration_aliases\" attributes.", Subject: a.Expr.Range().Ptr()})
			}
		}
	}
	return diags
}

func (c *Config) addProvider(b *hcl.Block) hcl.Diagnostics {
	name := b.Labels[0]
	if prev, dup := c.Providers[name]; dup {
		return hcl.Diagnostics{{Severity: hcl.DiagError, Summary: "Duplicate provider configuration",
			Detail: fmt.Sprintf("A default (non-aliased) provider configuration for %q was already given at %s. If multiple configurations are required, set the \"alias\" argument for alternative configurations.", name, prev.DeclRange), Subject: &b.DefRange}}
	}
	content, remain, diags := b.Body.PartialContent(providerMeta)
	if _, ok := content.Attributes["alias"]; ok {
		diags = append(diags, &hcl.Diagnostic{Severity: hcl.DiagError, Summary: "Unsupported argument",
			Detail: "Provider aliases are not supported by this host.", Subject: content.Attributes["alias"].NameRange.Ptr()})
	}
	c.Providers[name] = &Provider{Name: name, Body: remain, HasConfig: bodyHasContent(b.Body), DeclRange: b.DefRange}
	return diags
}

// bodyHasContent reports whether a block has any attribute or nested block.
func bodyHasContent(body hcl.Body) bool {
	attrs, diags := body.JustAttributes()
	if len(attrs) > 0 {
		return true
	}
	// JustAttributes complains about nested blocks, which also count.
	return diags.HasErrors()
}

func (c *Config) addResource(b *hcl.Block) hcl.Diagnostics {
	r := &Resource{Type: b.Labels[0], Name: b.Labels[1], DeclRange: b.DefRange}
	if b.Type == "data" {
		r.Mode = Data
	}
	var diags hcl.Diagnostics
	if !hclValidName(r.Name) {
		diags = append(diags, &hcl.Diagnostic{Severity: hcl.DiagError, Summary: "Invalid resource name",
			Detail: "A name must start with a letter or underscore and may contain only letters, digits, underscores, and dashes.", Subject: b.LabelRanges[1].Ptr()})
	}
	if prev := c.byAddr[r.Addr()]; prev != nil {
		return append(diags, &hcl.Diagnostic{Severity: hcl.DiagError, Summary: "Duplicate resource configuration",
			Detail: fmt.Sprintf("A %s resource named %q was already declared at %s. Resource names must be unique per type in each module.", r.Type, r.Name, prev.DeclRange), Subject: &b.DefRange})
	}
	content, remain, ds := b.Body.PartialContent(resourceMeta)
	diags = append(diags, ds...)
	r.Body = remain
	for _, name := range []string{"count", "for_each"} {
		if a, ok := content.Attributes[name]; ok {
			diags = append(diags, &hcl.Diagnostic{Severity: hcl.DiagError, Summary: "Unsupported argument",
				Detail: fmt.Sprintf("The %q meta-argument is not supported by this host.", name), Subject: a.NameRange.Ptr()})
		}
	}
	r.ProviderLocal = impliedProvider(r.Type)
	if a, ok := content.Attributes["provider"]; ok {
		trav, ds := hcl.AbsTraversalForExpr(a.Expr)
		diags = append(diags, ds...)
		if len(trav) == 1 {
			r.ProviderLocal = trav.RootName()
		} else if !ds.HasErrors() {
			diags = append(diags, &hcl.Diagnostic{Severity: hcl.DiagError, Summary: "Invalid provider reference",
				Detail: "Provider aliases are not supported by this host.", Subject: a.Expr.Range().Ptr()})
		}
	}
	if a, ok := content.Attributes["depends_on"]; ok {
		exprs, ds := hcl.ExprList(a.Expr)
		diags = append(diags, ds...)
		for _, e := range exprs {
			trav, ds := hcl.AbsTraversalForExpr(e)
			diags = append(diags, ds...)
			if ds.HasErrors() {
				continue
			}
			ref, ds := parseRef(trav)
			diags = append(diags, ds...)
			if ref != nil {
				r.DependsOn = append(r.DependsOn, ref.Addr)
			}
		}
	}
	for _, blk := range content.Blocks {
		switch blk.Type {
		case "lifecycle":
			diags = append(diags, r.parseLifecycle(blk)...)
		default:
			diags = append(diags, &hcl.Diagnostic{Severity: hcl.DiagError, Summary: "Unsupported block type",
				Detail: fmt.Sprintf("Blocks of type %q are not supported by this host.", blk.Type), Subject: blk.DefRange.Ptr()})
		}
	}
	c.Resources = append(c.Resources, r)
	c.byAddr[r.Addr()] = r
	return diags
}

func (r *Resource) parseLifecycle(b *hcl.Block) hcl.Diagnostics {
	content, diags := b.Body.Content(lifecycleSchema)
	boolAttr := func(name string, dst *bool) {
		a, ok := content.Attributes[name]
		if !ok {
			return
		}
		v, ds := a.Expr.Value(nil)
		diags = append(diags, ds...)
		if !ds.HasErrors() && v.Type().FriendlyName() == "bool" && v.IsKnown() && !v.IsNull() {
			*dst = v.True()
		}
	}
	boolAttr("create_before_destroy", &r.Lifecycle.CreateBeforeDestroy)
	boolAttr("prevent_destroy", &r.Lifecycle.PreventDestroy)
	if a, ok := content.Attributes["ignore_changes"]; ok {
		if hcl.ExprAsKeyword(a.Expr) == "all" {
			r.Lifecycle.IgnoreAll = true
		} else {
			exprs, ds := hcl.ExprList(a.Expr)
			diags = append(diags, ds...)
			for _, e := range exprs {
				trav, ds := hcl.RelTraversalForExpr(e)
				diags = append(diags, ds...)
				if !ds.HasErrors() {
					r.Lifecycle.IgnoreChanges = append(r.Lifecycle.IgnoreChanges, trav)
				}
			}
		}
	}
	for _, name := range []string{"replace_triggered_by"} {
		if a, ok := content.Attributes[name]; ok {
			diags = append(diags, &hcl.Diagnostic{Severity: hcl.DiagError, Summary: "Unsupported argument",
				Detail: fmt.Sprintf("%q is not supported by this host.", name), Subject: a.NameRange.Ptr()})
		}
	}
	return diags
}

// impliedProvider is the local provider name a resource type implies: the
// part before its first underscore.
func impliedProvider(typeName string) string {
	if i := strings.Index(typeName, "_"); i > 0 {
		return typeName[:i]
	}
	return typeName
}

func hclValidName(s string) bool {
	if s == "" {
		return false
	}
	for i, r := range s {
		switch {
		case r == '_' || (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z'):
		case i > 0 && (r == '-' || (r >= '0' && r <= '9')):
		default:
			return false
		}
	}
	return true
}
