// Package diag holds the host's diagnostics: what a provider or the host
// itself reports, bound to a resource address and an attribute path.
package diag

import (
	"fmt"
	"math/big"
	"strings"

	"github.com/zclconf/go-cty/cty"
)

type Severity int

const (
	// Invalid is neither error nor warning: the host never fails on it.
	Invalid Severity = iota
	Error
	Warning
)

type Diagnostic struct {
	Severity Severity
	Summary  string
	Detail   string
	// Addr is the resource instance the diagnostic belongs to, if any.
	Addr string
	// Path points into the instance's attributes; nil for the whole block.
	Path cty.Path
	// Subject is a "file line N" location in the configuration, if known.
	Subject string
}

type Diagnostics []Diagnostic

func Errorf(summary, detailFormat string, args ...interface{}) Diagnostic {
	return Diagnostic{Severity: Error, Summary: summary, Detail: fmt.Sprintf(detailFormat, args...)}
}

func Warningf(summary, detailFormat string, args ...interface{}) Diagnostic {
	return Diagnostic{Severity: Warning, Summary: summary, Detail: fmt.Sprintf(detailFormat, args...)}
}

// FromError turns a plain error into a diagnostic the way the host's own
// conversion does: the error text (with its path, for path errors) becomes
// the summary.
func FromError(err error) Diagnostic {
	return Diagnostic{Severity: Error, Summary: FormatError(err)}
}

func (ds Diagnostics) HasErrors() bool {
	for _, d := range ds {
		if d.Severity == Error {
			return true
		}
	}
	return false
}

func (ds Diagnostics) Errors() Diagnostics {
	var out Diagnostics
	for _, d := range ds {
		if d.Severity == Error {
			out = append(out, d)
		}
	}
	return out
}

// WithAddr binds every diagnostic that has no address yet to addr.
func (ds Diagnostics) WithAddr(addr string) Diagnostics {
	out := make(Diagnostics, len(ds))
	for i, d := range ds {
		if d.Addr == "" {
			d.Addr = addr
		}
		out[i] = d
	}
	return out
}

// FormatCtyPath renders a path as the host does in messages: .name[0]["k"].
func FormatCtyPath(path cty.Path) string {
	var b strings.Builder
	for _, step := range path {
		switch s := step.(type) {
		case cty.GetAttrStep:
			b.WriteString("." + s.Name)
		case cty.IndexStep:
			b.WriteString(formatIndexKey(s.Key))
		}
	}
	return b.String()
}

func formatIndexKey(key cty.Value) string {
	if !key.IsKnown() || key.IsNull() {
		return "[...]"
	}
	switch key.Type() {
	case cty.String:
		return fmt.Sprintf("[%q]", key.AsString())
	case cty.Number:
		bf := key.AsBigFloat()
		if bf.IsInt() {
			i, _ := bf.Int(new(big.Int))
			return "[" + i.String() + "]"
		}
		return "[" + bf.Text('g', -1) + "]"
	}
	return "[...]"
}

// FormatError renders an error, prefixing path errors with their path.
func FormatError(err error) string {
	if perr, ok := err.(cty.PathError); ok && len(perr.Path) > 0 {
		return fmt.Sprintf("%s: %s", FormatCtyPath(perr.Path), perr.Error())
	}
	return err.Error()
}

// FormatErrorPrefixed renders an error after a prefix such as an address:
// "addr.path: message" or "addr: message".
func FormatErrorPrefixed(err error, prefix string) string {
	if perr, ok := err.(cty.PathError); ok && len(perr.Path) > 0 {
		return fmt.Sprintf("%s%s: %s", prefix, FormatCtyPath(perr.Path), perr.Error())
	}
	return fmt.Sprintf("%s: %s", prefix, err.Error())
}

// BugSentence ends every message that blames the provider.
const BugSentence = "This is a bug in the provider, which should be reported in the provider's own issue tracker."
