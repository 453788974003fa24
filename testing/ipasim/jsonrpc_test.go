package main

import (
	"encoding/json"
	"fmt"
	"strings"
	"testing"
)

func TestEnvelopeErrors(t *testing.T) {
	f := newFixture(t)
	cases := []struct {
		body, name, message string
		id                  interface{}
	}{
		{``, "JSONError", "Invalid JSON-RPC request: Expecting value: line 1 column 1 (char 0)", nil},
		{`[]`, "JSONError", "Invalid JSON-RPC request: Request must be a dict", nil},
		{`{"params":[[],{}],"id":7}`, "JSONError", `Invalid JSON-RPC request: Request is missing "method"`, nil},
		{`{"method":"ping","id":7}`, "JSONError", `Invalid JSON-RPC request: Request is missing "params"`, nil},
		{`{"method":"ping","params":{},"id":7}`, "JSONError", "Invalid JSON-RPC request: params must be a list", nil},
		{`{"method":"ping","params":[[]],"id":7}`, "JSONError", "Invalid JSON-RPC request: params must contain [args, options]", nil},
		{`{"method":"ping","params":[{},{}],"id":7}`, "JSONError", "Invalid JSON-RPC request: params[0] (aka args) must be a list", nil},
		{`{"method":"ping","params":[[],[]],"id":7}`, "JSONError", "Invalid JSON-RPC request: params[1] (aka options) must be a dict", nil},
		{`{"method":"nosuch","params":[[],{}],"id":"abc"}`, "CommandError", "unknown command 'nosuch'", "abc"},
		{`{"method":"ping","params":[[],{"version":"3.0"}],"id":1}`, "VersionError",
			"3.0 client incompatible with 2.254 server at 'https://ipa.example.test/ipa/xml'", json.Number("1")},
		{`{"method":"ping","params":[[],{"version":"2"}]}`, "VersionError",
			"2 client incompatible with 2.254 server at 'https://ipa.example.test/ipa/xml'", nil},
		{`{"method":"user_show","params":[["admin"],{"bogus":1,"version":"2.254"}]}`, "OptionError", "Unknown option: bogus", nil},
		{`{"method":"user_show","params":[["a","b"],{"version":"2.254"}]}`, "MaxArgumentError", "command 'user_show' takes at most 1 argument", nil},
		{`{"method":"user_show","params":[[],{"version":"2.254"}]}`, "RequirementError", "'uid' is required", nil},
	}
	for _, tc := range cases {
		status, reply := f.rawRPC(tc.body)
		if status != 200 {
			t.Errorf("%s: HTTP %d", tc.body, status)
			continue
		}
		errObj, _ := reply["error"].(map[string]interface{})
		if errObj == nil || errObj["name"] != tc.name || errObj["message"] != tc.message {
			t.Errorf("%s: error %v, want %s %q", tc.body, errObj, tc.name, tc.message)
		}
		if reply["id"] != tc.id {
			t.Errorf("%s: id %v, want %v", tc.body, reply["id"], tc.id)
		}
		for _, k := range []string{"result", "error", "id", "principal", "version"} {
			if _, ok := reply[k]; !ok {
				t.Errorf("%s: reply lacks %q", tc.body, k)
			}
		}
		if reply["version"] != serverVersion || reply["principal"] != "admin@EXAMPLE.TEST" {
			t.Errorf("%s: version/principal %v %v", tc.body, reply["version"], reply["principal"])
		}
	}
}

func TestWrongContentTypeIsNotAJSONCall(t *testing.T) {
	f := newFixture(t)
	status, _, text := f.post("/ipa/session/json", "text/plain", f.base()+"/ipa/ui", `{"method":"ping","params":[[],{}]}`)
	if status != 200 || !strings.Contains(text, `"CommandError"`) {
		t.Fatalf("text/plain body: %d %s", status, text)
	}
}

func TestVersionDecidesEncoding(t *testing.T) {
	f := newFixture(t)
	f.ok("user_add", nil, kw{"uid": "jdoe", "givenname": "J", "sn": "Doe", "krbprincipalexpiration": "20300101000000Z"})
	cases := []struct {
		version  interface{}
		want     interface{}
		messages bool
	}{
		{"2.254", map[string]interface{}{"__datetime__": "20300101000000Z"}, false},
		{"2.84", map[string]interface{}{"__datetime__": "20300101000000Z"}, false},
		{"2.83", "20300101000000Z", false},
		{nil, "20300101000000Z", true},
	}
	for _, tc := range cases {
		opts := kw{}
		if tc.version != nil {
			opts["version"] = tc.version
		}
		body, _ := json.Marshal(kw{"method": "user_show", "params": args(args("jdoe"), opts)})
		_, reply := f.rawRPC(string(body))
		res := reply["result"].(map[string]interface{})
		got := entryOf(res)["krbprincipalexpiration"].([]interface{})[0]
		if b1, _ := json.Marshal(got); string(b1) != mustJSON(tc.want) {
			t.Errorf("version %v: got %s, want %s", tc.version, b1, mustJSON(tc.want))
		}
		msgs, has := res["messages"].([]interface{})
		if has != tc.messages {
			t.Errorf("version %v: messages %v", tc.version, res["messages"])
		}
		if has && msgs[0].(map[string]interface{})["name"] != "VersionMissing" {
			t.Errorf("version missing: %v", msgs)
		}
	}
}

func mustJSON(v interface{}) string {
	b, _ := json.Marshal(v)
	return string(b)
}

func TestParamConversion(t *testing.T) {
	f := newFixture(t)
	cases := []struct {
		opts          kw
		name, message string
	}{
		{kw{"uidnumber": "abc"}, "ConversionError", "invalid 'uid': must be an integer"},
		{kw{"uidnumber": 0}, "ValidationError", "invalid 'uid': must be at least 1"},
		{kw{"description": true}, "OptionError", "Unknown option: description"},
		{kw{"title": true}, "ConversionError", "invalid 'title': must be Unicode text"},
		{kw{"title": []interface{}{"a", "b"}}, "ConversionError", "invalid 'title': Only one value is allowed"},
		{kw{"title": " padded"}, "ValidationError", "invalid 'title': Leading and trailing spaces are not allowed"},
		{kw{"nsaccountlock": "maybe"}, "ConversionError", "invalid 'disabled': must be True or False"},
		{kw{"krbprincipalexpiration": "tomorrow"}, "ConversionError", ""},
		{kw{"mail": "not an address@"}, "ValidationError", "invalid 'email': invalid e-mail format: not an address@"},
	}
	for _, tc := range cases {
		opts := kw{"givenname": "J", "sn": "Doe", "uid": "conv"}
		for k, v := range tc.opts {
			opts[k] = v
		}
		_, errObj := f.call("user_add", nil, opts)
		if errObj == nil || errObj["name"] != tc.name || (tc.message != "" && errObj["message"] != tc.message) {
			t.Errorf("%v: got %v, want %s %q", tc.opts, errObj, tc.name, tc.message)
		}
	}
	// A number given for a text becomes its decimal text.
	res := f.ok("user_add", nil, kw{"givenname": "J", "sn": "Doe", "uid": "num", "title": 42})
	if got := strList(entryOf(res)["title"]); len(got) != 1 || got[0] != "42" {
		t.Fatalf("title from number: %v", got)
	}
}

func TestIPAJSONEndpointReportsRefererInReply(t *testing.T) {
	f := newFixture(t)
	status, _, text := f.post("/ipa/json", "application/json", "", `{"method":"ping","params":[[],{}]}`)
	if status != 200 || !strings.Contains(text, `"RefererError"`) || !strings.Contains(text, "Missing or invalid HTTP Referer, missing") {
		t.Fatalf("/ipa/json without referer: %d %s", status, text)
	}
}

func TestBatchCollectsFailures(t *testing.T) {
	f := newFixture(t)
	res := f.ok("batch", args(
		kw{"method": "user_show", "params": args(args("admin"), kw{})},
		kw{"method": "user_show", "params": args(args("ghost"), kw{})},
	), nil)
	results := res["results"].([]interface{})
	first, second := results[0].(map[string]interface{}), results[1].(map[string]interface{})
	if first["error"] != nil || second["error_name"] != "NotFound" || second["error"] != "ghost: user not found" {
		t.Fatalf("batch results: %v", results)
	}
}

func TestDatesOnlyInFreeIPAFormats(t *testing.T) {
	f := newFixture(t)
	const refused = "invalid 'principal_expiration': does not match any of accepted formats: " +
		"%Y%m%d%H%M%SZ, %Y-%m-%dT%H:%M:%SZ, %Y-%m-%dT%H:%MZ, %Y-%m-%dZ, %Y-%m-%d %H:%M:%SZ, %Y-%m-%d %H:%MZ"
	cases := []struct {
		value string
		want  string // the stored value, or "" when refused
	}{
		{"20300102030405Z", "20300102030405Z"},
		{"2030-01-02T03:04:05Z", "20300102030405Z"},
		{"2030-01-02T03:04Z", "20300102030400Z"},
		{"2030-01-02Z", "20300102000000Z"},
		{"2030-01-02 03:04:05Z", "20300102030405Z"},
		{"2030-01-02 03:04Z", "20300102030400Z"},
		{"2030-01-02T03:04:05+00:00", ""},
		{"2030-01-02T05:04:05+02:00", ""},
		{"2030-01-02T03:04:05.5Z", ""},
		{"20300102030405.0Z", ""},
		{"2030-01-02T03:04:05", ""},
	}
	for i, tc := range cases {
		opts := kw{"uid": fmt.Sprintf("d%d", i), "givenname": "D", "sn": "D", "krbprincipalexpiration": tc.value}
		res, errObj := f.call("user_add", nil, opts)
		if tc.want == "" {
			if errObj == nil || errObj["name"] != "ConversionError" || mustJSON(errObj["code"]) != "3008" ||
				errObj["message"] != refused {
				t.Errorf("%s: got %v, want ConversionError %q", tc.value, errObj, refused)
			}
			continue
		}
		if errObj != nil {
			t.Errorf("%s refused: %v", tc.value, errObj)
			continue
		}
		if got := mustJSON(entryOf(res)["krbprincipalexpiration"]); got != `[{"__datetime__":"`+tc.want+`"}]` {
			t.Errorf("%s stored as %s", tc.value, got)
		}
	}
}

// Positional arguments fill the command's arguments in order; naming a
// filled one again is refused, while every argument may go by name alone.
func TestOverlappingArguments(t *testing.T) {
	f := newFixture(t)
	zone := "example.org."
	f.ok("dnszone_add", nil, kw{"idnsname": zone})
	f.ok("dnsrecord_add", nil, kw{"dnszoneidnsname": zone, "idnsname": "www", "arecord": "192.0.2.1"})
	cases := []struct {
		method string
		args   []interface{}
		opts   kw
		names  string // the overlapping names as FreeIPA prints them, or "" for success
	}{
		{"dnsrecord_find", args("www"), kw{"dnszoneidnsname": zone}, "['dnszoneidnsname']"},
		{"dnsrecord_show", args(zone, "www"), kw{"idnsname": "www", "dnszoneidnsname": zone},
			"['dnszoneidnsname', 'idnsname']"},
		{"dnsrecord_find", nil, kw{"dnszoneidnsname": zone, "criteria": "www"}, ""},
		{"dnsrecord_find", args(zone, "www"), nil, ""},
	}
	for _, tc := range cases {
		res, errObj := f.call(tc.method, tc.args, tc.opts)
		if tc.names == "" {
			if errObj != nil || mustJSON(res["count"]) != "1" {
				t.Errorf("%s %v %v: %v %v", tc.method, tc.args, tc.opts, res, errObj)
			}
			continue
		}
		want := "overlapping arguments and options: " + tc.names
		if errObj == nil || errObj["name"] != "OverlapError" || mustJSON(errObj["code"]) != "3006" ||
			errObj["message"] != want {
			t.Errorf("%s %v %v: got %v, want OverlapError %q", tc.method, tc.args, tc.opts, errObj, want)
		}
	}
}
