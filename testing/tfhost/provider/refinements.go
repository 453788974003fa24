package provider

import (
	"encoding/binary"
	"errors"
	"fmt"
	"math"
	"math/big"

	"github.com/zclconf/go-cty/cty"
	ctyjson "github.com/zclconf/go-cty/cty/json"

	"tfhost/diag"
	"tfhost/objchange"
)

// The linked cty release reads every msgpack extension as a plain unknown.
// This walker reads the value again, guided by its type, and collects the
// refinements of type-12 extensions by path.

const (
	extUnknown        = 0
	extRefinedUnknown = 12
	maxRefinementSize = 1024
)

type mpReader struct {
	b   []byte
	pos int
}

var errShort = errors.New("msgpack value ends early")

func (r *mpReader) byte() (byte, error) {
	if r.pos >= len(r.b) {
		return 0, errShort
	}
	c := r.b[r.pos]
	r.pos++
	return c, nil
}

func (r *mpReader) n(k int) ([]byte, error) {
	if k < 0 || r.pos+k > len(r.b) {
		return nil, errShort
	}
	out := r.b[r.pos : r.pos+k]
	r.pos += k
	return out, nil
}

func (r *mpReader) uintN(k int) (uint64, error) {
	b, err := r.n(k)
	if err != nil {
		return 0, err
	}
	var u uint64
	for _, c := range b {
		u = u<<8 | uint64(c)
	}
	return u, nil
}

// mpKind classifies the next item without consuming more than its header.
type mpHeader struct {
	kind   byte // 'n' nil, 'b' bool, 'i' int, 'f' float, 's' str, 'x' bin, 'a' array, 'm' map, 'e' ext
	length int  // for str/bin/array/map/ext
	extTyp int8
	ival   int64
	uval   uint64
	isUint bool
	fval   float64
	bval   bool
}

func (r *mpReader) header() (mpHeader, error) {
	c, err := r.byte()
	if err != nil {
		return mpHeader{}, err
	}
	lenOf := func(k int) (int, error) {
		u, err := r.uintN(k)
		return int(u), err
	}
	var h mpHeader
	switch {
	case c <= 0x7f:
		return mpHeader{kind: 'i', ival: int64(c)}, nil
	case c >= 0xe0:
		return mpHeader{kind: 'i', ival: int64(int8(c))}, nil
	case c >= 0x80 && c <= 0x8f:
		return mpHeader{kind: 'm', length: int(c & 0x0f)}, nil
	case c >= 0x90 && c <= 0x9f:
		return mpHeader{kind: 'a', length: int(c & 0x0f)}, nil
	case c >= 0xa0 && c <= 0xbf:
		return mpHeader{kind: 's', length: int(c & 0x1f)}, nil
	}
	switch c {
	case 0xc0:
		h.kind = 'n'
	case 0xc2, 0xc3:
		h.kind, h.bval = 'b', c == 0xc3
	case 0xc4, 0xc5, 0xc6:
		h.kind = 'x'
		h.length, err = lenOf(1 << (c - 0xc4))
	case 0xd9, 0xda, 0xdb:
		h.kind = 's'
		h.length, err = lenOf(1 << (c - 0xd9))
	case 0xdc, 0xdd:
		h.kind = 'a'
		h.length, err = lenOf(2 << (c - 0xdc))
	case 0xde, 0xdf:
		h.kind = 'm'
		h.length, err = lenOf(2 << (c - 0xde))
	case 0xcc, 0xcd, 0xce, 0xcf:
		h.kind, h.isUint = 'i', true
		h.uval, err = r.uintN(1 << (c - 0xcc))
	case 0xd0, 0xd1, 0xd2, 0xd3:
		h.kind = 'i'
		var u uint64
		k := 1 << (c - 0xd0)
		u, err = r.uintN(k)
		shift := uint(64 - 8*k)
		h.ival = int64(u<<shift) >> shift
	case 0xca:
		h.kind = 'f'
		var u uint64
		u, err = r.uintN(4)
		h.fval = float64(math.Float32frombits(uint32(u)))
	case 0xcb:
		h.kind = 'f'
		var b []byte
		b, err = r.n(8)
		if err == nil {
			h.fval = math.Float64frombits(binary.BigEndian.Uint64(b))
		}
	case 0xd4, 0xd5, 0xd6, 0xd7, 0xd8:
		h.kind, h.length = 'e', 1<<(c-0xd4)
		var t byte
		t, err = r.byte()
		h.extTyp = int8(t)
	case 0xc7, 0xc8, 0xc9:
		h.kind = 'e'
		h.length, err = lenOf(1 << (c - 0xc7))
		if err == nil {
			var t byte
			t, err = r.byte()
			h.extTyp = int8(t)
		}
	default:
		err = fmt.Errorf("unsupported msgpack code 0x%02x", c)
	}
	return h, err
}

func (r *mpReader) skip() error {
	h, err := r.header()
	if err != nil {
		return err
	}
	switch h.kind {
	case 's', 'x', 'e':
		_, err = r.n(h.length)
	case 'a':
		for i := 0; i < h.length && err == nil; i++ {
			err = r.skip()
		}
	case 'm':
		for i := 0; i < 2*h.length && err == nil; i++ {
			err = r.skip()
		}
	}
	return err
}

func extractRefinements(b []byte, ty cty.Type) (objchange.Refinements, error) {
	r := &mpReader{b: b}
	out := objchange.Refinements{}
	if err := walkRefinements(r, ty, nil, false, out); err != nil {
		return nil, err
	}
	if len(out) == 0 {
		return nil, nil
	}
	return out, nil
}

func walkRefinements(r *mpReader, ty cty.Type, path cty.Path, inSet bool, out objchange.Refinements) error {
	start := r.pos
	h, err := r.header()
	if err != nil {
		return err
	}
	if h.kind == 'e' {
		payload, err := r.n(h.length)
		if err != nil {
			return err
		}
		if h.length <= 1 {
			return nil
		}
		if h.extTyp != extRefinedUnknown {
			return path.NewErrorf("unsupported msgpack extension type %d", h.extTyp)
		}
		if h.length > maxRefinementSize {
			return path.NewErrorf("unknown value refinement is too large")
		}
		ref, err := parseRefinement(payload)
		if err != nil {
			return path.NewErrorf("invalid unknown value refinement: %s", err)
		}
		// Set elements have no stable path; their refinements are dropped.
		if !inSet {
			out[diag.FormatCtyPath(path)] = ref
		}
		return nil
	}
	if h.kind == 'n' {
		return nil
	}
	switch {
	case ty.Equals(cty.DynamicPseudoType):
		if h.kind != 'a' || h.length != 2 {
			r.pos = start
			return r.skip()
		}
		th, err := r.header()
		if err != nil {
			return err
		}
		tb, err := r.n(th.length)
		if err != nil {
			return err
		}
		realTy, err := ctyjson.UnmarshalType(tb)
		if err != nil {
			return path.NewErrorf("failed to decode dynamic type: %s", err)
		}
		return walkRefinements(r, realTy, path, inSet, out)
	case ty.IsListType(), ty.IsSetType(), ty.IsTupleType():
		if h.kind != 'a' {
			r.pos = start
			return r.skip()
		}
		for i := 0; i < h.length; i++ {
			ety := cty.DynamicPseudoType
			switch {
			case ty.IsTupleType():
				if i < len(ty.TupleElementTypes()) {
					ety = ty.TupleElementType(i)
				}
			default:
				ety = ty.ElementType()
			}
			p := appendStep(path, cty.IndexStep{Key: cty.NumberIntVal(int64(i))})
			if err := walkRefinements(r, ety, p, inSet || ty.IsSetType(), out); err != nil {
				return err
			}
		}
		return nil
	case ty.IsMapType(), ty.IsObjectType():
		if h.kind != 'm' {
			r.pos = start
			return r.skip()
		}
		for i := 0; i < h.length; i++ {
			kh, err := r.header()
			if err != nil {
				return err
			}
			if kh.kind != 's' && kh.kind != 'x' {
				return path.NewErrorf("map key is not a string")
			}
			kb, err := r.n(kh.length)
			if err != nil {
				return err
			}
			key := string(kb)
			var p cty.Path
			ety := cty.DynamicPseudoType
			if ty.IsMapType() {
				ety = ty.ElementType()
				p = appendStep(path, cty.IndexStep{Key: cty.StringVal(key)})
			} else {
				if ty.HasAttribute(key) {
					ety = ty.AttributeType(key)
				}
				p = appendStep(path, cty.GetAttrStep{Name: key})
			}
			if err := walkRefinements(r, ety, p, inSet, out); err != nil {
				return err
			}
		}
		return nil
	}
	r.pos = start
	return r.skip()
}

func parseRefinement(b []byte) (objchange.Refinement, error) {
	var ref objchange.Refinement
	r := &mpReader{b: b}
	h, err := r.header()
	if err != nil {
		return ref, err
	}
	if h.kind != 'm' {
		return ref, errors.New("refinement payload is not a map")
	}
	for i := 0; i < h.length; i++ {
		kh, err := r.header()
		if err != nil {
			return ref, err
		}
		if kh.kind != 'i' {
			if err := r.skip(); err != nil {
				return ref, err
			}
			continue
		}
		key := kh.ival
		if kh.isUint {
			key = int64(kh.uval)
		}
		switch key {
		case 1:
			vh, err := r.header()
			if err != nil {
				return ref, err
			}
			ref.NotNull = vh.kind == 'b' && vh.bval
		case 2:
			vh, err := r.header()
			if err != nil {
				return ref, err
			}
			sb, err := r.n(vh.length)
			if err != nil {
				return ref, err
			}
			s := string(sb)
			ref.StringPrefix = &s
		case 3, 4:
			bound, incl, err := readBound(r)
			if err != nil {
				return ref, err
			}
			if key == 3 {
				ref.NumLower, ref.NumLowerIncl = bound, incl
			} else {
				ref.NumUpper, ref.NumUpperIncl = bound, incl
			}
		case 5, 6:
			vh, err := r.header()
			if err != nil {
				return ref, err
			}
			n := vh.ival
			if vh.isUint {
				n = int64(vh.uval)
			}
			if key == 5 {
				ref.LenLower = &n
			} else {
				ref.LenUpper = &n
			}
		default:
			if err := r.skip(); err != nil {
				return ref, err
			}
		}
	}
	return ref, nil
}

func readBound(r *mpReader) (*big.Float, bool, error) {
	h, err := r.header()
	if err != nil {
		return nil, false, err
	}
	if h.kind != 'a' || h.length != 2 {
		return nil, false, errors.New("number bound is not a two-element array")
	}
	nh, err := r.header()
	if err != nil {
		return nil, false, err
	}
	var f *big.Float
	switch nh.kind {
	case 'i':
		if nh.isUint {
			f = new(big.Float).SetUint64(nh.uval)
		} else {
			f = new(big.Float).SetInt64(nh.ival)
		}
	case 'f':
		f = big.NewFloat(nh.fval)
	case 's':
		sb, err := r.n(nh.length)
		if err != nil {
			return nil, false, err
		}
		f, _, err = big.ParseFloat(string(sb), 10, 512, big.ToNearestEven)
		if err != nil {
			return nil, false, err
		}
	default:
		return nil, false, errors.New("number bound is not a number")
	}
	ih, err := r.header()
	if err != nil {
		return nil, false, err
	}
	return f, ih.kind == 'b' && ih.bval, nil
}

func appendStep(p cty.Path, step cty.PathStep) cty.Path {
	out := make(cty.Path, 0, len(p)+1)
	out = append(out, p...)
	return append(out, step)
}
