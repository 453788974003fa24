package main

import (
	"bytes"
	"encoding/base64"
	"encoding/json"
	"errors"
	"fmt"
	"io"
	"strconv"
	"strings"
	"time"
)

const generalizedTime = "20060102150405Z"

// apiVersion is the API version a caller sent; it decides how replies are encoded.
type apiVersion struct{ major, minor int }

var (
	serverAPI        = apiVersion{2, 254}
	defaultEncodeAPI = apiVersion{2, 51}
)

func (v apiVersion) String() string { return strconv.Itoa(v.major) + "." + strconv.Itoa(v.minor) }

func (v apiVersion) atLeast(major, minor int) bool {
	return v.major > major || (v.major == major && v.minor >= minor)
}

// parseAPIVersion accepts what FreeIPA's loose version check accepts: at least
// two dot-separated parts, the first numeric.
func parseAPIVersion(s string) (apiVersion, bool) {
	parts := strings.Split(s, ".")
	if len(parts) < 2 {
		return apiVersion{}, false
	}
	major, err := strconv.Atoi(parts[0])
	if err != nil {
		return apiVersion{}, false
	}
	minor, err := strconv.Atoi(parts[1])
	if err != nil {
		minor = 0
	}
	return apiVersion{major, minor}, true
}

// dnsName marks a value that arrived as a "__dns_name__" object.
type dnsName string

// decodeWire parses one JSON document the way FreeIPA's decoder does, turning
// the "__base64__", "__datetime__" and "__dns_name__" objects into Go values.
func decodeWire(body []byte) (interface{}, error) {
	if len(bytes.TrimSpace(body)) == 0 {
		return nil, errors.New("Expecting value: line 1 column 1 (char 0)")
	}
	dec := json.NewDecoder(bytes.NewReader(body))
	dec.UseNumber()
	var v interface{}
	if err := dec.Decode(&v); err != nil {
		return nil, err
	}
	var rest interface{}
	if err := dec.Decode(&rest); err != io.EOF {
		return nil, fmt.Errorf("Extra data: line 1 column %d (char %d)", dec.InputOffset()+1, dec.InputOffset())
	}
	return unwrapSpecial(v), nil
}

func unwrapSpecial(v interface{}) interface{} {
	switch t := v.(type) {
	case map[string]interface{}:
		if s, ok := t["__base64__"].(string); ok {
			if b, err := base64.StdEncoding.DecodeString(s); err == nil {
				return b
			}
		}
		if s, ok := t["__datetime__"].(string); ok {
			if tm, err := time.Parse(generalizedTime, s); err == nil {
				return tm
			}
		}
		if s, ok := t["__dns_name__"].(string); ok {
			return dnsName(s)
		}
		for k, e := range t {
			t[k] = unwrapSpecial(e)
		}
		return t
	case []interface{}:
		for i, e := range t {
			t[i] = unwrapSpecial(e)
		}
		return t
	}
	return v
}

// encodeJSON writes v without HTML escaping, as Python's json module does.
func encodeJSON(v interface{}) []byte {
	var buf bytes.Buffer
	enc := json.NewEncoder(&buf)
	enc.SetEscapeHTML(false)
	if err := enc.Encode(v); err != nil {
		return []byte(`{"result": null, "error": {"code": 903, "name": "InternalError", "message": "an internal error has occured", "data": {}}, "id": null, "principal": "UNKNOWN", "version": "` + serverVersion + `"}`)
	}
	return buf.Bytes()
}

func encodeTime(t time.Time, ver apiVersion) interface{} {
	s := t.UTC().Format(generalizedTime)
	if ver.atLeast(2, 84) {
		return map[string]interface{}{"__datetime__": s}
	}
	return s
}

// encodeDNSName writes a DNS name as FreeIPA does: an object from API 2.88 on.
func encodeDNSName(name string, ver apiVersion) interface{} {
	if ver.atLeast(2, 88) {
		return map[string]interface{}{"__dns_name__": name}
	}
	return name
}

func encodeBinary(b []byte) interface{} {
	return map[string]interface{}{"__base64__": base64.StdEncoding.EncodeToString(b)}
}

// jsonKind names a decoded JSON value's kind for error texts.
func jsonKind(v interface{}) string {
	switch v.(type) {
	case nil:
		return "null"
	case bool:
		return "bool"
	case json.Number:
		return "number"
	case string:
		return "string"
	case []interface{}:
		return "list"
	case map[string]interface{}:
		return "dict"
	}
	return "value"
}
