package main

import (
	"encoding/base64"
	"sort"
	"strings"
	"testing"
)

// Which certificates each command that takes them off a host or service
// revokes (reason 4), which it leaves valid, and what the entries hold
// afterwards. The fixture: web1 holds two certificates its CA issued
// ("issued", "second"), one revoked by hand before ("revoked", reason 1),
// one issued for web2 and added to web1 too ("web2s"), and one another CA
// issued ("foreign"); HTTP/web1 holds "service"; web3 holds only "foreign".
func TestCertificatesTakenOffHostsAndServices(t *testing.T) {
	const (
		web1    = "web1.example.test"
		http1   = "HTTP/web1.example.test@EXAMPLE.TEST"
		valid   = ""
		revoked = "1"
		super   = "4"
	)
	all := func(c ...string) []string { return c }
	for _, tc := range []struct {
		name    string
		version string
		method  string
		args    kw
		// labels to certificate values, filled in once the fixture exists
		certOpts map[string][]string
		errName  string
		reasons  map[string]string   // label → revocation reason, "" valid
		holds    map[string][]string // host or service → labels it holds
	}{
		{name: "host_mod keeps only one", method: "host_mod", args: kw{"fqdn": web1},
			certOpts: map[string][]string{"usercertificate": all("second")},
			reasons:  map[string]string{"issued": super, "second": valid, "revoked": revoked, "web2s": super, "service": valid},
			holds:    map[string][]string{web1: all("second")}},
		{name: "host_mod clears the list", method: "host_mod", args: kw{"fqdn": web1, "usercertificate": nil},
			reasons: map[string]string{"issued": super, "second": super, "revoked": revoked, "web2s": super},
			holds:   map[string][]string{web1: nil}},
		{name: "host_mod in capitals", method: "host_mod", args: kw{"fqdn": "WEB1.example.test."},
			certOpts: map[string][]string{"usercertificate": all("second", "revoked", "web2s", "foreign")},
			reasons:  map[string]string{"issued": super, "second": valid},
			holds:    map[string][]string{web1: all("second", "revoked", "web2s", "foreign")}},
		// FreeIPA searches by the name as given: a short name finds no holder.
		{name: "host_mod by short name", method: "host_mod", args: kw{"fqdn": "web1"},
			certOpts: map[string][]string{"usercertificate": all("second")},
			reasons:  map[string]string{"issued": valid, "web2s": valid},
			holds:    map[string][]string{web1: all("second")}},
		// 4.9 and 4.10 ask the CA by the holder's name in the subject.
		{name: "host_mod at 4.9 skips a subject of another host", version: "2.251", method: "host_mod",
			args: kw{"fqdn": web1}, certOpts: map[string][]string{"usercertificate": all("second")},
			reasons: map[string]string{"issued": super, "web2s": valid},
			holds:   map[string][]string{web1: all("second")}},
		{name: "setattr does not revoke", method: "host_mod", args: kw{"fqdn": web1},
			certOpts: map[string][]string{"setattr": all("second")},
			reasons:  map[string]string{"issued": valid, "second": valid, "web2s": valid},
			holds:    map[string][]string{web1: all("second")}},
		{name: "host_mod without certificates", method: "host_mod", args: kw{"fqdn": web1, "description": "d"},
			reasons: map[string]string{"issued": valid, "second": valid},
			holds:   map[string][]string{web1: all("issued", "second", "revoked", "web2s", "foreign")}},
		// The search runs after the removal and finds no holder.
		{name: "host_remove_cert", method: "host_remove_cert", args: kw{"fqdn": web1},
			certOpts: map[string][]string{"usercertificate": all("issued", "web2s")},
			reasons:  map[string]string{"issued": valid, "web2s": valid},
			holds:    map[string][]string{web1: all("second", "revoked", "foreign")}},
		{name: "host_disable takes its services along", method: "host_disable", args: kw{"fqdn": web1},
			reasons: map[string]string{"issued": super, "second": super, "revoked": revoked, "web2s": super, "service": super},
			holds:   map[string][]string{web1: nil, http1: nil}},
		{name: "host_disable at 4.9", version: "2.251", method: "host_disable", args: kw{"fqdn": web1},
			reasons: map[string]string{"issued": super, "web2s": valid, "service": super},
			holds:   map[string][]string{web1: nil, http1: nil}},
		{name: "host_disable by short name keeps the host's", method: "host_disable", args: kw{"fqdn": "web1"},
			reasons: map[string]string{"issued": valid, "service": super},
			holds:   map[string][]string{web1: all("issued", "second", "revoked", "web2s", "foreign"), http1: nil}},
		// In 4.12 the search leaves out what the CA does not know.
		{name: "host_disable of another CA's certificate", method: "host_disable", args: kw{"fqdn": "web3.example.test"},
			errName: "AlreadyInactive", holds: map[string][]string{"web3.example.test": all("foreign")}},
		{name: "host_disable of another CA's certificate at 4.9", version: "2.251", method: "host_disable",
			args: kw{"fqdn": "web3.example.test"}, holds: map[string][]string{"web3.example.test": nil}},
		{name: "host_del", method: "host_del", args: kw{"fqdn": web1},
			reasons: map[string]string{"issued": super, "second": super, "revoked": revoked, "web2s": super, "service": super}},
		{name: "host_del by short name", method: "host_del", args: kw{"fqdn": "web1"},
			reasons: map[string]string{"issued": valid, "second": valid, "service": super}},
		{name: "service_mod clears the list", method: "service_mod", args: kw{"krbcanonicalname": "HTTP/web1.example.test", "usercertificate": []interface{}{}},
			reasons: map[string]string{"service": super, "issued": valid}, holds: map[string][]string{http1: nil}},
		{name: "service_remove_cert", method: "service_remove_cert", args: kw{"krbcanonicalname": "HTTP/web1.example.test"},
			certOpts: map[string][]string{"usercertificate": all("service")},
			reasons:  map[string]string{"service": valid}, holds: map[string][]string{http1: nil}},
		{name: "service_disable", method: "service_disable", args: kw{"krbcanonicalname": "HTTP/web1.example.test"},
			reasons: map[string]string{"service": super, "issued": valid},
			holds:   map[string][]string{http1: nil, web1: all("issued", "second", "revoked", "web2s", "foreign")}},
		{name: "service_disable with nothing to disable", method: "service_disable",
			args: kw{"krbcanonicalname": "HTTP/web3.example.test"}, errName: "AlreadyInactive"},
		{name: "service_del", method: "service_del", args: kw{"krbcanonicalname": "HTTP/web1.example.test"},
			reasons: map[string]string{"service": super, "issued": valid}},
	} {
		t.Run(tc.name, func(t *testing.T) {
			f := newFixture(t)
			certs := revocationFixture(t, f)
			opts := kw{}
			for k, v := range tc.args {
				opts[k] = v
			}
			for opt, labels := range tc.certOpts {
				var vals []interface{}
				for _, l := range labels {
					if opt == "setattr" {
						vals = append(vals, "usercertificate="+certs[l])
					} else {
						vals = append(vals, map[string]interface{}{"__base64__": certs[l]})
					}
				}
				opts[opt] = vals
			}
			if tc.version != "" {
				opts["version"] = tc.version
			}
			if tc.errName != "" {
				f.fails(tc.method, nil, opts, tc.errName, "")
			} else {
				f.ok(tc.method, nil, opts)
			}
			for label, reason := range tc.reasons {
				shown := entryOf(f.ok("cert_show", nil, kw{"serial_number": certs[label+" serial"]}))
				if got := mustJSON(shown["revocation_reason"]); (reason == valid) != (shown["revoked"] == false) ||
					(reason != valid && got != reason) {
					t.Errorf("%s: revoked %v, reason %s; want reason %q", label, shown["revoked"], got, reason)
				}
			}
			for holder, labels := range tc.holds {
				method, key := "host_show", "fqdn"
				if strings.Contains(holder, "/") {
					method, key = "service_show", "krbcanonicalname"
				}
				var want, got []string
				for _, l := range labels {
					want = append(want, certs[l])
				}
				held, _ := entryOf(f.ok(method, nil, kw{key: holder}))["usercertificate"].([]interface{})
				for _, v := range held {
					got = append(got, v.(map[string]interface{})["__base64__"].(string))
				}
				sort.Strings(want)
				sort.Strings(got)
				if strings.Join(got, ",") != strings.Join(want, ",") {
					t.Errorf("%s holds %d certificates, want %v", holder, len(got), labels)
				}
			}
		})
	}
}

// revocationFixture builds the hosts, service and certificates the table
// describes and returns each certificate's base64 text by label and its
// serial under "<label> serial".
func revocationFixture(t *testing.T, f *fixture) map[string]string {
	t.Helper()
	for _, h := range []string{"web1", "web2", "web3"} {
		f.ok("host_add", nil, kw{"fqdn": h + ".example.test", "force": true})
	}
	f.ok("service_add", nil, kw{"krbcanonicalname": "HTTP/web3.example.test", "force": true})
	certs := map[string]string{}
	request := func(label, principal, cn string) {
		res := entryOf(f.ok("cert_request", nil, kw{"csr": newCSR(t, cn), "principal": principal, "add": true}))
		certs[label] = res["certificate"].(string)
		certs[label+" serial"] = res["serial_number"].(string)
	}
	request("issued", "host/web1.example.test", "web1.example.test")
	request("second", "host/web1.example.test", "web1.example.test")
	request("revoked", "host/web1.example.test", "web1.example.test")
	request("web2s", "host/web2.example.test", "web2.example.test")
	request("service", "HTTP/web1.example.test", "web1.example.test")
	f.ok("cert_revoke", nil, kw{"serial_number": certs["revoked serial"], "revocation_reason": 1})
	certs["foreign"] = base64.StdEncoding.EncodeToString(testCertificate(t))
	for _, h := range []string{"web1", "web3"} {
		add := []interface{}{map[string]interface{}{"__base64__": certs["foreign"]}}
		if h == "web1" {
			add = append(add, map[string]interface{}{"__base64__": certs["web2s"]})
		}
		f.ok("host_add_cert", nil, kw{"fqdn": h + ".example.test", "usercertificate": add})
	}
	return certs
}
