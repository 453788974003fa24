package engine

import (
	"encoding/json"
	"os"
	"sync"

	"github.com/zclconf/go-cty/cty"

	"tfhost/diag"
	"tfhost/provider"
)

// rpcLog writes one JSON object per RPC so tests can assert what the host
// sent and what came back.
type rpcLog struct {
	mu  sync.Mutex
	f   *os.File
	enc *json.Encoder
}

func newRPCLog(path string) (*rpcLog, error) {
	f, err := os.OpenFile(path, os.O_CREATE|os.O_WRONLY|os.O_APPEND, 0o644)
	if err != nil {
		return nil, err
	}
	return &rpcLog{f: f, enc: json.NewEncoder(f)}, nil
}

func (l *rpcLog) close() {
	if l != nil {
		_ = l.f.Close()
	}
}

func (l *rpcLog) record(walkName, source string, e provider.Event) {
	if l == nil {
		return
	}
	rec := map[string]interface{}{"walk": walkName, "provider": source, "rpc": e.RPC}
	if e.TypeName != "" {
		rec["type_name"] = e.TypeName
	}
	if e.Addr != "" {
		rec["addr"] = e.Addr
	}
	for k, v := range e.Fields {
		rec[k] = jsonable(v)
	}
	if len(e.Diags) > 0 {
		rec["diagnostics"] = jsonable(e.Diags)
	}
	l.mu.Lock()
	defer l.mu.Unlock()
	_ = l.enc.Encode(rec)
}

// Unknown values render as this marker string.
const unknownMarker = "<unknown>"

func jsonable(v interface{}) interface{} {
	switch x := v.(type) {
	case cty.Value:
		return valueJSON(x)
	case []byte:
		if x == nil {
			return nil
		}
		return string(x)
	case cty.Path:
		return diag.FormatCtyPath(x)
	case []cty.Path:
		out := []interface{}{}
		for _, p := range x {
			out = append(out, diag.FormatCtyPath(p))
		}
		return out
	case diag.Diagnostics:
		out := []interface{}{}
		for _, d := range x {
			sev := "error"
			switch d.Severity {
			case diag.Warning:
				sev = "warning"
			case diag.Invalid:
				sev = "invalid"
			}
			m := map[string]interface{}{"severity": sev, "summary": d.Summary, "detail": d.Detail}
			if len(d.Path) > 0 {
				m["path"] = diag.FormatCtyPath(d.Path)
			}
			out = append(out, m)
		}
		return out
	case []interface{}:
		out := make([]interface{}, len(x))
		for i, e := range x {
			out[i] = jsonable(e)
		}
		return out
	case map[string]interface{}:
		out := map[string]interface{}{}
		for k, e := range x {
			out[k] = jsonable(e)
		}
		return out
	}
	return v
}

func valueJSON(v cty.Value) interface{} {
	if v == cty.NilVal || v.IsNull() {
		return nil
	}
	if !v.IsKnown() {
		return unknownMarker
	}
	ty := v.Type()
	switch {
	case ty == cty.String:
		return v.AsString()
	case ty == cty.Bool:
		return v.True()
	case ty == cty.Number:
		return json.Number(v.AsBigFloat().Text('f', -1))
	case ty.IsListType() || ty.IsSetType() || ty.IsTupleType():
		out := []interface{}{}
		for it := v.ElementIterator(); it.Next(); {
			_, ev := it.Element()
			out = append(out, valueJSON(ev))
		}
		return out
	case ty.IsMapType() || ty.IsObjectType():
		out := map[string]interface{}{}
		for it := v.ElementIterator(); it.Next(); {
			k, ev := it.Element()
			out[k.AsString()] = valueJSON(ev)
		}
		return out
	}
	return nil
}
