package main

import "testing"

func TestDNSZones(t *testing.T) {
	f := newFixture(t)
	added := f.ok("dnszone_add", nil, kw{"idnsname": "Example.ORG", "dnsttl": 600})
	e := entryOf(added)
	if mustJSON(added["value"]) != `{"__dns_name__":"example.org."}` || added["summary"] != nil ||
		mustJSON(e["idnsname"]) != `[{"__dns_name__":"example.org."}]` ||
		mustJSON(e["idnssoarname"]) != `[{"__dns_name__":"hostmaster"}]` ||
		mustJSON(e["idnszoneactive"]) != `[true]` || mustJSON(e["idnssoarefresh"]) != `["3600"]` ||
		mustJSON(e["nsrecord"]) != `["ipa.example.test."]` || mustJSON(e["dnsttl"]) != `["600"]` {
		t.Fatalf("add: %v", added)
	}
	f.fails("dnszone_add", nil, kw{"idnsname": "example.org."}, "DuplicateEntry", `DNS zone with name "example.org." already exists`)
	f.fails("dnszone_add", nil, kw{"idnsname": "other.org", "idnssoamname": "ns1.other.org."}, "NotFound",
		"Nameserver 'ns1.other.org.' does not have a corresponding A/AAAA record")
	f.ok("dnszone_add", nil, kw{"idnsname": "other.org", "idnssoamname": "ns1.other.org.", "skip_nameserver_check": true})
	f.fails("dnszone_add", nil, nil, "RequirementError", "'idnsname' is required")
	// The serial is FreeIPA's own: a deprecated parameter, refused however
	// it is sent.
	f.fails("dnszone_add", nil, kw{"idnsname": "serial.org", "idnssoaserial": 7}, "ValidationError",
		"invalid 'serial': this option is deprecated")
	f.ok("dnszone_add", nil, kw{"idnsname": "serial.org"})
	f.fails("dnszone_mod", nil, kw{"idnsname": "serial.org", "idnssoaserial": 7}, "ValidationError",
		"invalid 'serial': this option is deprecated")
	f.fails("dnszone_mod", nil, kw{"idnsname": "serial.org", "setattr": "idnssoaserial=7"}, "ValidationError",
		"invalid 'idnssoaserial': this option is deprecated")

	reverse := f.ok("dnszone_add", nil, kw{"name_from_ip": "192.0.2.0/24"})
	if mustJSON(reverse["value"]) != `{"__dns_name__":"2.0.192.in-addr.arpa."}` ||
		mustJSON(entryOf(reverse)["idnsupdatepolicy"]) != `["grant EXAMPLE.TEST krb5-subdomain 2.0.192.in-addr.arpa. PTR;"]` {
		t.Fatalf("reverse zone: %v", reverse)
	}

	f.fails("dnszone_mod", nil, kw{"idnsname": "example.org", "dnsttl": 600}, "EmptyModlist", "")
	mod := entryOf(f.ok("dnszone_mod", nil, kw{"idnsname": "example.org", "idnsallowsyncptr": false, "idnsforwarders": nil}))
	if mustJSON(mod["idnsallowsyncptr"]) != `[false]` || mod["dn"] != nil || mustJSON(mod["dnsttl"]) != `["600"]` {
		t.Fatalf("mod: %v", mod)
	}
	// Enabling and disabling never complain about the current state.
	for _, cmd := range []string{"dnszone_disable", "dnszone_disable", "dnszone_enable"} {
		got := f.ok(cmd, nil, kw{"idnsname": "EXAMPLE.org"})
		if got["result"] != true || mustJSON(got["value"]) != `{"__dns_name__":"example.org."}` {
			t.Fatalf("%s: %v", cmd, got)
		}
	}

	// Callers below API 2.88 get DNS names as plain text.
	old := f.ok("dnszone_show", nil, kw{"idnsname": "example.org", "version": "2.51"})
	if old["value"] != "example.org." || mustJSON(entryOf(old)["idnsname"]) != `["example.org."]` {
		t.Fatalf("old client: %v", old)
	}

	f.ok("dnsrecord_add", nil, kw{"dnszoneidnsname": "example.org", "idnsname": "www", "arecord": "192.0.2.1"})
	del := f.ok("dnszone_del", nil, kw{"idnsname": []interface{}{"example.org"}})
	if del["summary"] != `Deleted DNS zone "example.org."` {
		t.Fatalf("del: %v", del)
	}
	f.fails("dnsrecord_show", nil, kw{"dnszoneidnsname": "example.org", "idnsname": "www"}, "NotFound",
		"example.org.: DNS zone not found")
	// The zone's records went with it.
	f.ok("dnszone_add", nil, kw{"idnsname": "example.org"})
	f.fails("dnsrecord_show", nil, kw{"dnszoneidnsname": "example.org", "idnsname": "www"}, "NotFound",
		"www: DNS resource record not found")
}

func TestDNSRecordValues(t *testing.T) {
	zone := "example.org."
	steps := []struct {
		name    string
		method  string
		opts    kw
		errName string
		// wantA and wantTTL are the name's A values and TTL afterwards (JSON).
		wantA, wantTTL string
		deleted        bool
	}{
		{name: "add creates", method: "dnsrecord_add", opts: kw{"arecord": []interface{}{"192.0.2.1"}, "dnsttl": 300},
			wantA: `["192.0.2.1"]`, wantTTL: `["300"]`},
		{name: "add merges", method: "dnsrecord_add", opts: kw{"arecord": []interface{}{"192.0.2.2", "192.0.2.1"}},
			wantA: `["192.0.2.1","192.0.2.2"]`, wantTTL: `["300"]`},
		{name: "add of known values only", method: "dnsrecord_add", opts: kw{"arecord": "192.0.2.2"},
			errName: "EmptyModlist", wantA: `["192.0.2.1","192.0.2.2"]`, wantTTL: `["300"]`},
		{name: "add without values", method: "dnsrecord_add", opts: kw{}, errName: "OptionError",
			wantA: `["192.0.2.1","192.0.2.2"]`, wantTTL: `["300"]`},
		{name: "add with an empty list", method: "dnsrecord_add", opts: kw{"arecord": []interface{}{}},
			errName: "OptionError", wantA: `["192.0.2.1","192.0.2.2"]`, wantTTL: `["300"]`},
		{name: "a repeated value to delete", method: "dnsrecord_del",
			opts: kw{"arecord": []interface{}{"192.0.2.2", "192.0.2.2"}}, errName: "AttrValueNotFound",
			wantA: `["192.0.2.1","192.0.2.2"]`, wantTTL: `["300"]`},
		{name: "bad address", method: "dnsrecord_add", opts: kw{"arecord": "2001:db8::1"}, errName: "ValidationError",
			wantA: `["192.0.2.1","192.0.2.2"]`, wantTTL: `["300"]`},
		{name: "cname beside an address", method: "dnsrecord_add", opts: kw{"cnamerecord": "web"},
			errName: "ValidationError", wantA: `["192.0.2.1","192.0.2.2"]`, wantTTL: `["300"]`},
		{name: "mod replaces the type and sets the TTL", method: "dnsrecord_mod",
			opts: kw{"arecord": []interface{}{"192.0.2.9"}, "dnsttl": 0}, wantA: `["192.0.2.9"]`, wantTTL: `["0"]`},
		{name: "mod with the same values", method: "dnsrecord_mod", opts: kw{"arecord": "192.0.2.9"},
			errName: "EmptyModlist", wantA: `["192.0.2.9"]`, wantTTL: `["0"]`},
		{name: "mod without options", method: "dnsrecord_mod", opts: kw{}, errName: "OptionError",
			wantA: `["192.0.2.9"]`, wantTTL: `["0"]`},
		{name: "add another type", method: "dnsrecord_add", opts: kw{"txtrecord": "hello world"},
			wantA: `["192.0.2.9"]`, wantTTL: `["0"]`},
		{name: "del of a missing value", method: "dnsrecord_del", opts: kw{"arecord": "192.0.2.1"},
			errName: "AttrValueNotFound", wantA: `["192.0.2.9"]`, wantTTL: `["0"]`},
		{name: "del keeps the other values", method: "dnsrecord_del", opts: kw{"arecord": "192.0.2.9"},
			wantA: `null`, wantTTL: `["0"]`},
		{name: "del of the last value drops the name", method: "dnsrecord_del", opts: kw{"txtrecord": "hello world"},
			deleted: true},
	}
	f := newFixture(t)
	f.ok("dnszone_add", nil, kw{"idnsname": zone})
	for _, s := range steps {
		opts := kw{"dnszoneidnsname": zone, "idnsname": "WWW"}
		for k, v := range s.opts {
			opts[k] = v
		}
		res, errObj := f.call(s.method, nil, opts)
		if s.errName != "" {
			if errObj == nil || errObj["name"] != s.errName {
				t.Fatalf("%s: got %v %v, want %s", s.name, res, errObj, s.errName)
			}
		} else if errObj != nil {
			t.Fatalf("%s: %v", s.name, errObj)
		}
		shown, showErr := f.call("dnsrecord_show", nil, kw{"dnszoneidnsname": zone, "idnsname": "www", "all": true})
		if s.deleted {
			if showErr == nil || showErr["name"] != "NotFound" {
				t.Fatalf("%s: name still there: %v", s.name, shown)
			}
			if res["summary"] != `Deleted record "WWW"` || mustJSON(res["value"]) != `[{"__dns_name__":"WWW"}]` {
				t.Fatalf("%s: reply %v", s.name, res)
			}
			continue
		}
		e := entryOf(shown)
		if mustJSON(e["arecord"]) != s.wantA || mustJSON(e["dnsttl"]) != s.wantTTL {
			t.Fatalf("%s: A %s TTL %s, want %s %s", s.name, mustJSON(e["arecord"]), mustJSON(e["dnsttl"]), s.wantA, s.wantTTL)
		}
	}
}

func TestDNSRecordApexAndStructure(t *testing.T) {
	f := newFixture(t)
	zone := "example.org."
	f.ok("dnszone_add", nil, kw{"idnsname": zone})
	// An absolute name inside the zone is the same record; the zone itself is "@".
	f.ok("dnsrecord_add", nil, kw{"dnszoneidnsname": zone, "idnsname": "mail.example.org.",
		"mxrecord": "10 mx1.example.org."})
	f.ok("dnsrecord_add", nil, kw{"dnszoneidnsname": zone, "idnsname": "example.org.", "txtrecord": "v=spf1 -all"})
	shown := f.ok("dnsrecord_show", nil, kw{"dnszoneidnsname": zone, "idnsname": "mail", "structured": true})
	want := `[{"dnsdata":"10 mx1.example.org.","dnstype":"MX","mx_part_exchanger":"mx1.example.org.","mx_part_preference":"10"}]`
	if got := mustJSON(entryOf(shown)["dnsrecords"]); got != want || entryOf(shown)["mxrecord"] != nil {
		t.Fatalf("structured: %s", got)
	}
	found := f.ok("dnsrecord_find", args(zone), nil)
	list := found["result"].([]interface{})
	apex := list[0].(map[string]interface{})
	if mustJSON(found["count"]) != "2" || mustJSON(apex["idnsname"]) != `[{"__dns_name__":"@"}]` ||
		mustJSON(apex["txtrecord"]) != `["v=spf1 -all"]` || mustJSON(apex["nsrecord"]) != `["ipa.example.test."]` {
		t.Fatalf("find: %v", found)
	}
	f.fails("dnsrecord_del", nil, kw{"dnszoneidnsname": zone, "idnsname": "@", "del_all": true}, "ValidationError",
		"invalid 'del_all': Zone record '@' cannot be deleted")
	// Removing the apex's last own value keeps the zone.
	f.ok("dnsrecord_del", nil, kw{"dnszoneidnsname": zone, "idnsname": "@", "txtrecord": "v=spf1 -all"})
	f.ok("dnszone_show", nil, kw{"idnsname": zone})
	f.fails("dnsrecord_add", nil, kw{"dnszoneidnsname": zone, "idnsname": "www.other.org.", "arecord": "192.0.2.1"},
		"ValidationError", "")
	// Parts build one value.
	got := entryOf(f.ok("dnsrecord_add", nil, kw{"dnszoneidnsname": zone, "idnsname": "_ldap._tcp",
		"srv_part_priority": 0, "srv_part_weight": 100, "srv_part_port": 389, "srv_part_target": "ipa.example.test."}))
	if mustJSON(got["srvrecord"]) != `["0 100 389 ipa.example.test."]` {
		t.Fatalf("parts: %v", got)
	}
	// The reverse flag adds a PTR record in the address's reverse zone.
	f.fails("dnsrecord_add", nil, kw{"dnszoneidnsname": zone, "idnsname": "host", "arecord": "192.0.2.10",
		"a_extra_create_reverse": true}, "NotFound", "DNS reverse zone for IP address 192.0.2.10 not found")
	f.ok("dnszone_add", nil, kw{"name_from_ip": "192.0.2.0/24"})
	f.ok("dnsrecord_add", nil, kw{"dnszoneidnsname": zone, "idnsname": "host", "arecord": "192.0.2.10",
		"a_extra_create_reverse": true})
	ptr := entryOf(f.ok("dnsrecord_show", nil, kw{"dnszoneidnsname": "2.0.192.in-addr.arpa.", "idnsname": "10"}))
	if mustJSON(ptr["ptrrecord"]) != `["host.example.org."]` {
		t.Fatalf("reverse record: %v", ptr)
	}
	// A modify that leaves a name without records deletes it.
	res := f.ok("dnsrecord_mod", nil, kw{"dnszoneidnsname": zone, "idnsname": "mail", "mxrecord": nil})
	if res["summary"] != `Deleted record "mail"` || mustJSON(res["value"]) != `{"__dns_name__":"mail"}` {
		t.Fatalf("emptying mod: %v", res)
	}
}

// What a zone modify clears, what it refuses to clear, and the rights that
// show and mod add when asked with all.
func TestDNSZoneClearingAndRights(t *testing.T) {
	f := newFixture(t)
	f.ok("dnszone_add", nil, kw{"idnsname": "example.org", "dnsttl": 600, "dnsdefaultttl": 300,
		"nsec3paramrecord": "1 0 10 -", "idnsforwarders": []interface{}{"192.0.2.53"}, "idnsallowsyncptr": true})
	zone := func() map[string]interface{} {
		return entryOf(f.ok("dnszone_show", nil, kw{"idnsname": "example.org", "all": true}))
	}
	for _, tc := range []struct {
		attr  string
		clear interface{}
	}{
		{"dnsttl", nil}, {"dnsdefaultttl", ""}, {"nsec3paramrecord", ""}, {"idnsupdatepolicy", nil},
		{"idnsforwarders", nil}, {"idnsallowsyncptr", ""},
	} {
		if zone()[tc.attr] == nil {
			t.Fatalf("%s missing before the clearing", tc.attr)
		}
		f.ok("dnszone_mod", nil, kw{"idnsname": "example.org", tc.attr: tc.clear})
		if got := zone()[tc.attr]; got != nil {
			t.Fatalf("%s cleared with %#v still shows %v", tc.attr, tc.clear, got)
		}
		f.fails("dnszone_mod", nil, kw{"idnsname": "example.org", tc.attr: tc.clear}, "EmptyModlist",
			"no modifications to be performed")
	}
	// The SOA timers are required: no modify removes them, checked before the
	// zone is looked up.
	for _, attr := range []string{"idnssoarefresh", "idnssoaretry", "idnssoaexpire", "idnssoaminimum"} {
		for _, zoneName := range []string{"example.org", "missing.org"} {
			f.fails("dnszone_mod", nil, kw{"idnsname": zoneName, attr: nil}, "RequirementError", "'"+attr+"' is required")
			f.fails("dnszone_mod", nil, kw{"idnsname": zoneName, attr: ""}, "RequirementError", "'"+attr+"' is required")
		}
	}
	// The SOA names are required too: the name server by its parameter, the
	// mailbox by the object class.
	for _, clear := range []interface{}{nil, ""} {
		f.fails("dnszone_mod", nil, kw{"idnsname": "missing.org", "idnssoamname": clear}, "ValidationError",
			"invalid 'name_server': is required")
		f.fails("dnszone_mod", nil, kw{"idnsname": "example.org", "idnssoarname": clear}, "ObjectclassViolation",
			`missing attribute "idnsSOArName" required by object class "idnsZone"`)
	}
	f.fails("dnszone_mod", nil, kw{"idnsname": "example.org", "setattr": "idnssoamname="}, "ObjectclassViolation",
		`missing attribute "idnsSOAmName" required by object class "idnsZone"`)
	if got := zone(); mustJSON(got["idnssoamname"]) != `[{"__dns_name__":"ipa.example.test."}]` ||
		mustJSON(got["idnssoarname"]) != `[{"__dns_name__":"hostmaster"}]` {
		t.Fatalf("SOA names lost: %v", got)
	}
	if mustJSON(zone()["idnssoarefresh"]) != `["3600"]` {
		t.Fatalf("timer lost: %v", zone())
	}

	rights := func(res map[string]interface{}) map[string]interface{} {
		r, _ := entryOf(res)["attributelevelrights"].(map[string]interface{})
		return r
	}
	shown := f.ok("dnszone_show", nil, kw{"idnsname": "example.org", "rights": true, "all": true})
	if r := rights(shown); r["idnsname"] != "rscwo" || r["idnssoarefresh"] != "rscwo" {
		t.Fatalf("show rights: %v", entryOf(shown)["attributelevelrights"])
	}
	if r := rights(f.ok("dnszone_show", nil, kw{"idnsname": "example.org", "rights": true})); r != nil {
		t.Fatalf("rights without all: %v", r)
	}
	modded := f.ok("dnszone_mod", nil, kw{"idnsname": "example.org", "dnsttl": 60, "rights": true, "all": true})
	if rights(modded)["dnsttl"] != "rscwo" {
		t.Fatalf("mod rights: %v", modded)
	}
}

// FreeIPA's forms: normalized record values and address lists, values
// merged in set order into an existing name and appended by a modify.
func TestDNSNormalizedFormsAndValueOrder(t *testing.T) {
	f := newFixture(t)
	zone := entryOf(f.ok("dnszone_add", nil, kw{"idnsname": "example.org", "idnssoarname": "first.last@example.org",
		"idnsallowquery": "192.0.2.0/24;!2001:DB8::/32; any", "idnsallowtransfer": "2001:DB8::1"}))
	if mustJSON(zone["idnssoarname"]) != `[{"__dns_name__":"first\\.last.example.org"}]` ||
		mustJSON(zone["idnsallowquery"]) != `["192.0.2.0/24;!2001:db8::/32;any;"]` ||
		mustJSON(zone["idnsallowtransfer"]) != `["2001:db8::1;"]` {
		t.Fatalf("zone forms: %v", zone)
	}

	rec := func(opts kw) kw {
		opts["dnszoneidnsname"] = "example.org"
		opts["idnsname"] = "www"
		return opts
	}
	// Python 3 reads a number with a leading zero as octal, and refuses
	// one that is not.
	got := entryOf(f.ok("dnsrecord_add", nil, rec(kw{"mxrecord": []interface{}{"010   mx.example.org."},
		"srvrecord": "0 05 010 ldap.example.org.", "sshfprecord": "01 0x1 AB CD"})))
	if mustJSON(got["mxrecord"]) != `["8 mx.example.org."]` || mustJSON(got["srvrecord"]) != `["0 5 8 ldap.example.org."]` ||
		mustJSON(got["sshfprecord"]) != `["1 1 AB CD"]` {
		t.Fatalf("normalized values: %v", got)
	}
	f.fails("dnsrecord_add", nil, rec(kw{"srvrecord": "0 5 0389 ldap.example.org."}), "ConversionError",
		"invalid 'port': must be an integer")
	got = entryOf(f.ok("dnsrecord_add", nil, rec(kw{"nsrecord": "Bücher.example.org.",
		"ptrrecord": "münchen.example."})))
	if mustJSON(got["nsrecord"]) != `["xn--bcher-kva.example.org."]` || mustJSON(got["ptrrecord"]) != `["xn--mnchen-3ya.example."]` {
		t.Fatalf("IDN names: %v", got)
	}
	f.fails("dnsrecord_add", nil, rec(kw{"mxrecord": "8 mx.example.org."}), "EmptyModlist", "")
	f.ok("dnsrecord_del", nil, rec(kw{"mxrecord": "0010 mx.example.org."}))

	got = entryOf(f.ok("dnsrecord_add", nil, rec(kw{"arecord": []interface{}{"192.0.2.9", "192.0.2.1"}})))
	if mustJSON(got["arecord"]) != `["192.0.2.1","192.0.2.9"]` {
		t.Fatalf("merged into an existing name: %v", got)
	}
	f.fails("dnsrecord_mod", nil, rec(kw{"arecord": []interface{}{"192.0.2.9", "192.0.2.1"}}), "EmptyModlist", "")
	got = entryOf(f.ok("dnsrecord_mod", nil, rec(kw{"arecord": []interface{}{"192.0.2.9", "192.0.2.5", "192.0.2.1"}})))
	if mustJSON(got["arecord"]) != `["192.0.2.1","192.0.2.9","192.0.2.5"]` {
		t.Fatalf("modify appends: %v", got)
	}

	// One TTL per name: a second type's TTL is the first's too.
	f.ok("dnsrecord_mod", nil, rec(kw{"dnsttl": 300}))
	f.ok("dnsrecord_add", nil, rec(kw{"txtrecord": "hello", "dnsttl": 600}))
	got = entryOf(f.ok("dnsrecord_show", nil, rec(kw{"all": true})))
	if mustJSON(got["dnsttl"]) != `["600"]` || mustJSON(got["arecord"]) != `["192.0.2.1","192.0.2.9","192.0.2.5"]` {
		t.Fatalf("shared TTL: %v", got)
	}
}
