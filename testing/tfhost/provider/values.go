package provider

import (
	"fmt"

	"github.com/zclconf/go-cty/cty"
	ctyjson "github.com/zclconf/go-cty/cty/json"
	"github.com/zclconf/go-cty/cty/msgpack"

	"tfhost/objchange"
)

// encodeValue writes a value as msgpack of the schema's implied type, as
// the host always sends it.
func encodeValue(v cty.Value, ty cty.Type) ([]byte, error) {
	if v == cty.NilVal {
		v = cty.NullVal(ty)
	}
	return msgpack.Marshal(v, ty)
}

// decodeValue reads a provider's value: msgpack if present, else JSON,
// else a typed null.
func decodeValue(mp, js []byte, ty cty.Type) (v cty.Value, rs objchange.Refinements, err error) {
	// Malformed input can make the decoder build impossible values, which
	// panics inside cty.
	defer func() {
		if r := recover(); r != nil {
			v, rs, err = cty.NilVal, nil, fmt.Errorf("failed to decode value: %v", r)
		}
	}()
	switch {
	case len(mp) > 0:
		v, err := msgpack.Unmarshal(mp, ty)
		if err != nil {
			return cty.NilVal, nil, err
		}
		rs, err := extractRefinements(mp, ty)
		if err != nil {
			return cty.NilVal, nil, err
		}
		return v, rs, nil
	case len(js) > 0:
		v, err := ctyjson.Unmarshal(js, ty)
		return v, nil, err
	}
	return cty.NullVal(ty), nil, nil
}

// DecodeMsgpack is decodeValue for callers outside the adapters.
func DecodeMsgpack(mp []byte, ty cty.Type) (cty.Value, objchange.Refinements, error) {
	return decodeValue(mp, nil, ty)
}
