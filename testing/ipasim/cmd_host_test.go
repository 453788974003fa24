package main

import (
	"crypto/ecdsa"
	"crypto/elliptic"
	"crypto/rand"
	"crypto/x509"
	"crypto/x509/pkix"
	"encoding/base64"
	"math/big"
	"testing"
	"time"
)

func TestHostAddRules(t *testing.T) {
	f := newFixture(t)
	f.fails("host_add", nil, kw{"fqdn": "web1.example.test"}, "DNSNotARecordError",
		"Host 'web1.example.test' does not have corresponding DNS A/AAAA record")
	f.fails("host_add", nil, kw{"fqdn": "web1", "force": true}, "ValidationError",
		"invalid 'hostname': invalid domain-name: not fully qualified")
	f.fails("host_add", nil, kw{"fqdn": "web1.example.test", "ip_address": "300.1.1.1"}, "ValidationError",
		"invalid 'ip_address': invalid IP address format")

	res := f.ok("host_add", nil, kw{"fqdn": "Web1.Example.Test.", "ip_address": "192.0.2.10", "description": "web"})
	e := entryOf(res)
	if res["value"] != "web1.example.test" || res["summary"] != `Added host "web1.example.test"` {
		t.Fatalf("add: %v %v", res["value"], res["summary"])
	}
	if mustJSON(e["managedby_host"]) != `["web1.example.test"]` ||
		mustJSON(e["krbcanonicalname"]) != `["host/web1.example.test@EXAMPLE.TEST"]` ||
		e["has_keytab"] != false || e["has_password"] != false || e["objectclass"] == nil || e["cn"] != nil {
		t.Fatalf("add entry: %v", e)
	}
	f.fails("host_add", nil, kw{"fqdn": "WEB1.example.test", "force": true}, "DuplicateEntry",
		`host with name "web1.example.test" already exists`)

	random := entryOf(f.ok("host_add", nil, kw{"fqdn": "web2.example.test", "force": true, "random": true}))
	if pw, _ := random["randompassword"].(string); pw == "" || random["has_password"] != true || random["krbprincipalname"] != nil {
		t.Fatalf("random host: %v", random)
	}
	show := entryOf(f.ok("host_show", args("web2.example.test"), kw{"all": true}))
	if show["randompassword"] != nil || show["ipakrbrequirespreauth"] != true || show["ipakrbokasdelegate"] != false ||
		mustJSON(show["managing_host"]) != `["web2.example.test"]` {
		t.Fatalf("show all: %v", show)
	}
}

func TestHostModAndFind(t *testing.T) {
	f := newFixture(t)
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true, "macaddress": []interface{}{"aa:bb:cc:dd:ee:ff"}})
	f.fails("host_mod", nil, kw{"fqdn": "web1.example.test", "macaddress": "AA:BB:CC:DD:EE:FF"}, "EmptyModlist", "")
	mod := entryOf(f.ok("host_mod", nil, kw{"fqdn": "web1.example.test", "macaddress": nil, "ipakrbokasdelegate": true,
		"description": "new"}))
	if mod["macaddress"] != nil || mod["ipakrbokasdelegate"] != true || mustJSON(mod["description"]) != `["new"]` {
		t.Fatalf("mod: %v", mod)
	}
	f.fails("host_mod", nil, kw{"fqdn": "web1.example.test", "ipakrbokasdelegate": true}, "EmptyModlist", "")
	f.fails("host_mod", nil, kw{"fqdn": "web1.example.test", "krbprincipalname": "host/x@EXAMPLE.TEST"},
		"ACIError", "Insufficient access: Principal name already set, it is unchangeable.")
	f.fails("host_mod", nil, kw{"fqdn": "web1.example.test", "macaddress": "zz"}, "ValidationError", "")
	if pw, _ := entryOf(f.ok("host_mod", nil, kw{"fqdn": "web1.example.test", "random": true}))["randompassword"].(string); pw == "" {
		t.Fatal("mod with random returned no password")
	}

	found := f.ok("host_find", args("web"), nil)
	entry := found["result"].([]interface{})[0].(map[string]interface{})
	if found["summary"] != "1 host matched" || entry["has_keytab"] != nil || entry["managedby_host"] != nil {
		t.Fatalf("find: %v", found)
	}
	if got := f.ok("host_del", args("web1.example.test"), kw{"updatedns": true})["summary"]; got != `Deleted host "web1.example.test"` {
		t.Fatalf("del: %v", got)
	}
	f.fails("host_del", args("web1.example.test"), kw{"updatedns": true}, "NotFound", "web1.example.test: host not found")
}

func TestHostManagedBy(t *testing.T) {
	f := newFixture(t)
	f.ok("host_add", nil, kw{"fqdn": "a.example.test", "force": true})
	f.ok("host_add", nil, kw{"fqdn": "b.example.test", "force": true})
	res := f.ok("host_add_managedby", nil, kw{"fqdn": "a.example.test", "host": []interface{}{"B.example.test", "c.example.test"}, "all": true})
	if mustJSON(res["completed"]) != "1" ||
		mustJSON(res["failed"]) != `{"managedby":{"host":[["c.example.test","no such entry"]]}}` ||
		mustJSON(entryOf(res)["managedby_host"]) != `["a.example.test","b.example.test"]` {
		t.Fatalf("add managedby: %v", res)
	}
	res = f.ok("host_remove_managedby", nil, kw{"fqdn": "a.example.test", "host": "b.example.test"})
	if mustJSON(entryOf(res)["managedby_host"]) != `["a.example.test"]` {
		t.Fatalf("remove managedby: %v", res)
	}
}

func TestHostCertificateSummary(t *testing.T) {
	f := newFixture(t)
	der := testCertificate(t)
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true,
		"usercertificate": []interface{}{map[string]interface{}{"__base64__": base64.StdEncoding.EncodeToString(der)}}})
	e := entryOf(f.ok("host_show", args("web1.example.test"), nil))
	cert := e["usercertificate"].([]interface{})[0].(map[string]interface{})
	if cert["__base64__"] != base64.StdEncoding.EncodeToString(der) || e["serial_number"] != "4242" ||
		e["serial_number_hex"] != "0x1092" || e["subject"] != "CN=web1.example.test,O=EXAMPLE.TEST" {
		t.Fatalf("certificate fields: %v", e)
	}
	f.fails("host_mod", nil, kw{"fqdn": "web1.example.test", "usercertificate": "bm90IGEgY2VydA=="}, "ValidationError", "")
}

func testCertificate(t *testing.T) []byte {
	key, _ := ecdsa.GenerateKey(elliptic.P256(), rand.Reader)
	tmpl := &x509.Certificate{SerialNumber: big.NewInt(4242),
		Subject:   pkix.Name{CommonName: "web1.example.test", Organization: []string{"EXAMPLE.TEST"}},
		NotBefore: time.Now(), NotAfter: time.Now().Add(time.Hour)}
	der, err := x509.CreateCertificate(rand.Reader, tmpl, tmpl, &key.PublicKey, key)
	if err != nil {
		t.Fatal(err)
	}
	return der
}

func TestHostgroupMembers(t *testing.T) {
	f := newFixture(t)
	add := entryOf(f.ok("hostgroup_add", nil, kw{"cn": "Web", "description": "web servers"}))
	if mustJSON(add["cn"]) != `["web"]` || add["mepmanagedentry"] == nil || add["objectclass"] == nil {
		t.Fatalf("hostgroup add: %v", add)
	}
	f.fails("hostgroup_add", nil, kw{"cn": "WEB"}, "DuplicateEntry", `host group with name "web" already exists`)
	f.ok("hostgroup_add", nil, kw{"cn": "all"})
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true})
	res := f.ok("hostgroup_add_member", nil, kw{"cn": "web", "host": []interface{}{"WEB1.example.test", "nope.example.test"},
		"hostgroup": []interface{}{"web"}})
	want := `{"member":{"host":[["nope.example.test","no such entry"]],"hostgroup":[["web","A group may not be added as a member of itself"]]}}`
	if mustJSON(res["completed"]) != "1" || mustJSON(res["failed"]) != want {
		t.Fatalf("hostgroup add member: %v", res)
	}
	f.ok("hostgroup_add_member", nil, kw{"cn": "all", "hostgroup": "web"})
	all := entryOf(f.ok("hostgroup_show", args("all"), nil))
	if mustJSON(all["memberindirect_host"]) != `["web1.example.test"]` {
		t.Fatalf("indirect host: %v", all)
	}
	host := entryOf(f.ok("host_show", args("web1.example.test"), nil))
	if mustJSON(host["memberof_hostgroup"]) != `["web"]` || mustJSON(host["memberofindirect_hostgroup"]) != `["all"]` {
		t.Fatalf("host memberships: %v", host)
	}
	if got := f.ok("hostgroup_find", args(""), kw{"cn": "web", "host": []interface{}{"web1.example.test"}})["summary"]; got != "1 hostgroup matched" {
		t.Fatalf("find by host: %v", got)
	}
	f.ok("hostgroup_remove_member", nil, kw{"cn": "web", "host": "web1.example.test"})
	if got := f.ok("hostgroup_find", args(""), kw{"cn": "web", "host": []interface{}{"web1.example.test"}})["summary"]; got != "0 hostgroups matched" {
		t.Fatalf("find after removal: %v", got)
	}
	f.fails("hostgroup_mod", nil, kw{"cn": "web", "description": "web servers"}, "EmptyModlist", "")
	f.fails("hostgroup_mod", nil, kw{"cn": "web"}, "EmptyModlist", "")
	if got := entryOf(f.ok("hostgroup_mod", nil, kw{"cn": "web", "description": ""})); got["description"] != nil {
		t.Fatalf("description not cleared: %v", got)
	}
	f.ok("hostgroup_del", nil, kw{"cn": []interface{}{"web"}})
	if got := entryOf(f.ok("hostgroup_show", args("all"), nil)); got["member_hostgroup"] != nil {
		t.Fatalf("deleted hostgroup still a member: %v", got)
	}
}

func TestServices(t *testing.T) {
	f := newFixture(t)
	f.fails("service_add", nil, kw{"krbcanonicalname": "HTTP/web1.example.test", "force": true}, "NotFound",
		"The host 'web1.example.test' does not exist to add a service to.")
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true})
	f.fails("service_add", nil, kw{"krbcanonicalname": "HTTP/web1.example.test"}, "DNSNotARecordError", "")
	f.fails("service_add", nil, kw{"krbcanonicalname": "host/web1.example.test"}, "HostService", "")
	f.fails("service_add", nil, kw{"krbcanonicalname": "web1", "force": true}, "ValidationError",
		"invalid 'canonical_principal': Service principal is required")
	res := f.ok("service_add", nil, kw{"krbcanonicalname": "HTTP/web1.example.test", "force": true})
	e := entryOf(res)
	if res["value"] != "HTTP/web1.example.test@EXAMPLE.TEST" || mustJSON(e["managedby_host"]) != `["web1.example.test"]` ||
		e["has_keytab"] != nil || e["ipakrbokasdelegate"] != nil {
		t.Fatalf("service add: %v", res)
	}
	show := entryOf(f.ok("service_show", args("http/web1.example.test"), nil))
	if show["has_keytab"] != false {
		t.Fatalf("service show: %v", show)
	}
	f.fails("service_mod", nil, kw{"krbcanonicalname": "HTTP/web1.example.test"}, "EmptyModlist", "")
	mod := entryOf(f.ok("service_mod", nil, kw{"krbcanonicalname": "HTTP/web1.example.test", "ipakrbokasdelegate": true}))
	if mod["ipakrbokasdelegate"] != true || mod["has_keytab"] != nil {
		t.Fatalf("service mod: %v", mod)
	}
	if got := f.ok("service_find", args("web1"), nil)["summary"]; got != "1 service matched" {
		t.Fatalf("service find: %v", got)
	}
	res = f.ok("service_allow_retrieve_keytab", nil, kw{"krbcanonicalname": "HTTP/web1.example.test", "user": "admin"})
	if mustJSON(entryOf(res)["ipaallowedtoperform_read_keys_user"]) != `["admin"]` {
		t.Fatalf("allow retrieve: %v", res)
	}
	// Deleting the host deletes its services.
	f.ok("host_del", args("web1.example.test"), nil)
	f.fails("service_show", args("HTTP/web1.example.test"), nil, "NotFound", "HTTP/web1.example.test@EXAMPLE.TEST: service not found")
}

func TestStageUsers(t *testing.T) {
	f := newFixture(t)
	add := entryOf(f.ok("stageuser_add", nil, kw{"uid": "new", "givenname": "N", "sn": "U"}))
	if mustJSON(add["uidnumber"]) != `["-1"]` || mustJSON(add["cn"]) != `["N U"]` {
		t.Fatalf("stage add: %v", add)
	}
	f.fails("stageuser_add", nil, kw{"uid": "admin", "givenname": "A", "sn": "D"}, "DuplicateEntry",
		`active user with name "admin" already exists`)
	f.fails("user_show", args("new"), nil, "NotFound", "")
	res := f.ok("stageuser_activate", nil, kw{"uid": "new"})
	if res["summary"] != "Stage user new activated" {
		t.Fatalf("activate: %v", res)
	}
	f.fails("stageuser_show", nil, kw{"uid": "new"}, "NotFound", "new: stage user not found")
	if got := entryOf(f.ok("user_show", args("new"), nil)); mustJSON(got["memberof_group"]) != `["ipausers"]` {
		t.Fatalf("activated user: %v", got)
	}
}

func TestHostAddattrValuesAreNormalizedAndChecked(t *testing.T) {
	f := newFixture(t)
	f.ok("host_add", args("web1.example.test"), kw{"force": true, "macaddress": []interface{}{"aa:00:00:00:00:0a"}})
	f.fails("host_mod", args("web1.example.test"), kw{"addattr": []interface{}{"macaddress=not-a-mac"}}, "ValidationError",
		"invalid 'macaddress': Must be of the form HH:HH:HH:HH:HH:HH, where each H is a hexadecimal character.")
	e := entryOf(f.ok("host_mod", args("web1.example.test"), kw{"addattr": []interface{}{"macaddress=bb:00:00:00:00:0b"}}))
	if mustJSON(e["macaddress"]) != `["AA:00:00:00:00:0A","BB:00:00:00:00:0B"]` {
		t.Fatalf("macaddress after addattr: %v", e["macaddress"])
	}
	e = entryOf(f.ok("host_mod", args("web1.example.test"), kw{"delattr": []interface{}{"macaddress=AA:00:00:00:00:0A"}}))
	if mustJSON(e["macaddress"]) != `["BB:00:00:00:00:0B"]` {
		t.Fatalf("macaddress after delattr: %v", e["macaddress"])
	}
}
