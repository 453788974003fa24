package main

import (
	"bytes"
	"encoding/json"
	"io"
	"net/http"
	"net/http/cookiejar"
	"net/http/httptest"
	"net/url"
	"strings"
	"testing"
)

// fixture is a simulator behind a real TLS listener with one logged-in client.
type fixture struct {
	t      *testing.T
	sim    *simulator
	srv    *httptest.Server
	client *http.Client
}

func newFixture(t *testing.T) *fixture {
	t.Helper()
	sim := newSimulator("admin", "Secret123")
	srv := httptest.NewUnstartedServer(sim)
	srv.Config.ConnContext = sim.conns.connContext
	srv.StartTLS()
	t.Cleanup(srv.Close)
	jar, _ := cookiejar.New(nil)
	client := &http.Client{Transport: srv.Client().Transport, Jar: jar}
	f := &fixture{t: t, sim: sim, srv: srv, client: client}
	if status := f.login("admin", "Secret123"); status != http.StatusOK {
		t.Fatalf("admin login answered %d", status)
	}
	return f
}

func (f *fixture) base() string { return f.srv.URL }

// post sends a request with the given headers and returns status, headers and body.
func (f *fixture) post(path, contentType, referer, body string) (int, http.Header, string) {
	f.t.Helper()
	req, err := http.NewRequest(http.MethodPost, f.base()+path, strings.NewReader(body))
	if err != nil {
		f.t.Fatal(err)
	}
	if contentType != "" {
		req.Header.Set("Content-Type", contentType)
	}
	if referer != "" {
		req.Header.Set("Referer", referer)
	}
	resp, err := f.client.Do(req)
	if err != nil {
		f.t.Fatal(err)
	}
	defer resp.Body.Close()
	b, _ := io.ReadAll(resp.Body)
	return resp.StatusCode, resp.Header, string(b)
}

func (f *fixture) login(user, password string) int {
	f.t.Helper()
	form := url.Values{"user": {user}, "password": {password}}
	status, _, _ := f.post("/ipa/session/login_password", "application/x-www-form-urlencoded", f.base()+"/ipa", form.Encode())
	return status
}

// rawRPC posts a JSON-RPC body the way the client library does.
func (f *fixture) rawRPC(body string) (int, map[string]interface{}) {
	f.t.Helper()
	status, _, text := f.post("/ipa/session/json", "application/json", f.base()+"/ipa/ui", body)
	var reply map[string]interface{}
	if status == http.StatusOK {
		dec := json.NewDecoder(strings.NewReader(text))
		dec.UseNumber()
		if err := dec.Decode(&reply); err != nil {
			f.t.Fatalf("reply is not JSON: %v: %s", err, text)
		}
	}
	return status, reply
}

// call runs one command at API 2.254 and returns its result and error objects.
func (f *fixture) call(method string, args []interface{}, opts map[string]interface{}) (map[string]interface{}, map[string]interface{}) {
	f.t.Helper()
	if opts == nil {
		opts = map[string]interface{}{}
	}
	if _, ok := opts["version"]; !ok {
		opts["version"] = "2.254"
	}
	if args == nil {
		args = []interface{}{}
	}
	body, _ := json.Marshal(map[string]interface{}{"method": method, "params": []interface{}{args, opts}, "id": 0})
	status, reply := f.rawRPC(string(body))
	if status != http.StatusOK {
		f.t.Fatalf("%s answered HTTP %d", method, status)
	}
	res, _ := reply["result"].(map[string]interface{})
	errObj, _ := reply["error"].(map[string]interface{})
	return res, errObj
}

// ok runs a command that must succeed.
func (f *fixture) ok(method string, args []interface{}, opts map[string]interface{}) map[string]interface{} {
	f.t.Helper()
	res, errObj := f.call(method, args, opts)
	if errObj != nil {
		f.t.Fatalf("%s failed: %v", method, errObj)
	}
	return res
}

// fails runs a command that must fail with the given error name and message.
func (f *fixture) fails(method string, args []interface{}, opts map[string]interface{}, name, message string) {
	f.t.Helper()
	_, errObj := f.call(method, args, opts)
	if errObj == nil {
		f.t.Fatalf("%s succeeded, want %s", method, name)
	}
	if errObj["name"] != name || (message != "" && errObj["message"] != message) {
		f.t.Fatalf("%s: got %v %q, want %s %q", method, errObj["name"], errObj["message"], name, message)
	}
}

func (f *fixture) control(path string, body interface{}) int {
	f.t.Helper()
	b, _ := json.Marshal(body)
	resp, err := f.client.Post(f.base()+path, "application/json", bytes.NewReader(b))
	if err != nil {
		f.t.Fatal(err)
	}
	resp.Body.Close()
	return resp.StatusCode
}

func (f *fixture) fault(body map[string]interface{}) {
	f.t.Helper()
	if status := f.control("/_sim/fault", body); status != http.StatusOK {
		f.t.Fatalf("arming %v answered %d", body, status)
	}
}

func (f *fixture) requestLog() []map[string]interface{} {
	f.t.Helper()
	resp, err := f.client.Get(f.base() + "/_sim/log")
	if err != nil {
		f.t.Fatal(err)
	}
	defer resp.Body.Close()
	var out []map[string]interface{}
	if err := json.NewDecoder(resp.Body).Decode(&out); err != nil {
		f.t.Fatal(err)
	}
	return out
}

func entryOf(res map[string]interface{}) map[string]interface{} {
	e, _ := res["result"].(map[string]interface{})
	return e
}

// strList reads a list of texts out of a reply value.
func strList(v interface{}) []string {
	list, _ := v.([]interface{})
	out := make([]string, 0, len(list))
	for _, x := range list {
		if s, ok := x.(string); ok {
			out = append(out, s)
		}
	}
	return out
}

func args(a ...interface{}) []interface{} { return a }

type kw = map[string]interface{}

// newFixtureClient is a second client of the same simulator with its own cookies.
func newFixtureClient(f *fixture) *fixture {
	jar, _ := cookiejar.New(nil)
	client := &http.Client{Transport: f.srv.Client().Transport, Jar: jar}
	return &fixture{t: f.t, sim: f.sim, srv: f.srv, client: client}
}
