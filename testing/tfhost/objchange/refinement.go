package objchange

import (
	"fmt"
	"math/big"
	"strings"

	"github.com/zclconf/go-cty/cty"

	"tfhost/diag"
)

// Refinement narrows what an unknown value may become. The cty release the
// host links drops refinements when decoding, so they travel beside the
// value, keyed by the unknown's path.
type Refinement struct {
	NotNull      bool
	StringPrefix *string
	NumLower     *big.Float
	NumLowerIncl bool
	NumUpper     *big.Float
	NumUpperIncl bool
	LenLower     *int64
	LenUpper     *int64
}

// Refinements maps FormatCtyPath of an unknown to its refinement.
type Refinements map[string]Refinement

func (rs Refinements) At(path cty.Path) (Refinement, bool) {
	if rs == nil {
		return Refinement{}, false
	}
	r, ok := rs[diag.FormatCtyPath(path)]
	return r, ok
}

// Includes reports whether a known actual value satisfies the refinement.
func (r Refinement) Includes(actual cty.Value) bool {
	if !actual.IsKnown() {
		return true
	}
	if actual.IsNull() {
		return !r.NotNull
	}
	ty := actual.Type()
	switch {
	case ty == cty.String:
		if r.StringPrefix != nil && !strings.HasPrefix(actual.AsString(), *r.StringPrefix) {
			return false
		}
	case ty == cty.Number:
		n := actual.AsBigFloat()
		if r.NumLower != nil {
			c := n.Cmp(r.NumLower)
			if c < 0 || (c == 0 && !r.NumLowerIncl) {
				return false
			}
		}
		if r.NumUpper != nil {
			c := n.Cmp(r.NumUpper)
			if c > 0 || (c == 0 && !r.NumUpperIncl) {
				return false
			}
		}
	case ty.IsCollectionType():
		if !actual.IsWhollyKnown() && ty.IsSetType() {
			return true
		}
		l := int64(actual.LengthInt())
		if r.LenLower != nil && l < *r.LenLower {
			return false
		}
		if r.LenUpper != nil && l > *r.LenUpper {
			return false
		}
	}
	return true
}

// GoString renders an unknown with its refinement the way newer cty
// releases print it in the host's messages.
func (r Refinement) GoString(ty cty.Type) string {
	base := fmt.Sprintf("cty.UnknownVal(%#v)", ty)
	var calls strings.Builder
	if r.NotNull {
		calls.WriteString(".NotNull()")
	}
	if r.StringPrefix != nil {
		fmt.Fprintf(&calls, ".StringPrefixFull(%q)", *r.StringPrefix)
	}
	if r.NumLower != nil {
		fmt.Fprintf(&calls, ".NumberRangeLowerBound(%#v, %t)", cty.NumberVal(r.NumLower), r.NumLowerIncl)
	}
	if r.NumUpper != nil {
		fmt.Fprintf(&calls, ".NumberRangeUpperBound(%#v, %t)", cty.NumberVal(r.NumUpper), r.NumUpperIncl)
	}
	if r.LenLower != nil {
		fmt.Fprintf(&calls, ".CollectionLengthLowerBound(%d)", *r.LenLower)
	}
	if r.LenUpper != nil {
		fmt.Fprintf(&calls, ".CollectionLengthUpperBound(%d)", *r.LenUpper)
	}
	switch calls.String() {
	case "":
		return base
	case ".NotNull()":
		return base + ".RefineNotNull()"
	}
	return base + ".Refine()" + calls.String() + ".NewValue()"
}
