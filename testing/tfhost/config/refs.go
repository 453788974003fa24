package config

import (
	"fmt"

	"github.com/hashicorp/hcl/v2"
	"github.com/hashicorp/hcl/v2/hcldec"
)

// Ref is a reference from a block to a resource.
type Ref struct {
	Addr      string // TYPE.NAME or data.TYPE.NAME
	Mode      Mode
	Type      string
	Name      string
	Traversal hcl.Traversal
	// Attr is the first attribute named after the resource, if any.
	Attr string
}

// References lists the resources a body refers to, checked against the
// configuration.
func (c *Config) References(body hcl.Body, spec hcldec.Spec) ([]*Ref, hcl.Diagnostics) {
	var refs []*Ref
	var diags hcl.Diagnostics
	for _, trav := range hcldec.Variables(body, spec) {
		ref, ds := parseRef(trav)
		diags = append(diags, ds...)
		if ref == nil {
			continue
		}
		if c.byAddr[ref.Addr] == nil {
			kind := "managed resource"
			if ref.Mode == Data {
				kind = "data resource"
			}
			diags = append(diags, &hcl.Diagnostic{Severity: hcl.DiagError, Summary: "Reference to undeclared resource",
				Detail: fmt.Sprintf("A %s %q %q has not been declared in the root module.", kind, ref.Type, ref.Name), Subject: trav.SourceRange().Ptr()})
			continue
		}
		refs = append(refs, ref)
	}
	return refs, diags
}

func parseRef(trav hcl.Traversal) (*Ref, hcl.Diagnostics) {
	root := trav.RootName()
	steps := trav[1:]
	names := func(ss hcl.Traversal, n int) ([]string, bool) {
		var out []string
		for i := 0; i < n; i++ {
			if i >= len(ss) {
				return nil, false
			}
			a, ok := ss[i].(hcl.TraverseAttr)
			if !ok {
				return nil, false
			}
			out = append(out, a.Name)
		}
		return out, true
	}
	attrAfter := func(ss hcl.Traversal, i int) string {
		if i < len(ss) {
			if a, ok := ss[i].(hcl.TraverseAttr); ok {
				return a.Name
			}
		}
		return ""
	}
	switch root {
	case "var", "local", "module", "path", "count", "each", "self", "terraform", "resource", "ephemeral":
		return nil, hcl.Diagnostics{{Severity: hcl.DiagError, Summary: "Unsupported reference",
			Detail: fmt.Sprintf("References to %q are not supported by this host; only resources and data sources can be referenced.", root), Subject: trav.SourceRange().Ptr()}}
	case "data":
		n, ok := names(steps, 2)
		if !ok {
			return nil, hcl.Diagnostics{{Severity: hcl.DiagError, Summary: "Invalid reference",
				Detail: "The \"data\" object must be followed by two attribute names: the data source type and the resource name.", Subject: trav.SourceRange().Ptr()}}
		}
		return &Ref{Addr: "data." + n[0] + "." + n[1], Mode: Data, Type: n[0], Name: n[1], Traversal: trav, Attr: attrAfter(steps, 2)}, nil
	}
	n, ok := names(steps, 1)
	if !ok {
		return nil, hcl.Diagnostics{{Severity: hcl.DiagError, Summary: "Invalid reference",
			Detail: "A reference to a resource type must be followed by at least one attribute access, specifying the resource name.", Subject: trav.SourceRange().Ptr()}}
	}
	return &Ref{Addr: root + "." + n[0], Mode: Managed, Type: root, Name: n[0], Traversal: trav, Attr: attrAfter(steps, 1)}, nil
}
