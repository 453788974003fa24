package main

import (
	"fmt"
	"strconv"
	"testing"
)

// What config_show and idrange_find say is what user_add fills a new user
// from: its shell, home, mail domain and number.
func TestConfigAndRangeAgreeWithUserAdd(t *testing.T) {
	f := newFixture(t)
	config := entryOf(f.ok("config_show", nil, nil))
	user := entryOf(f.ok("user_add", nil, kw{"givenname": "John", "sn": "Doe"}))
	first := func(e map[string]interface{}, k string) string {
		if l := strList(e[k]); len(l) == 1 {
			return l[0]
		}
		t.Fatalf("%s = %v, want one value", k, e[k])
		return ""
	}
	if got, want := first(user, "loginshell"), first(config, "ipadefaultloginshell"); got != want {
		t.Errorf("shell %q, config %q", got, want)
	}
	if got, want := first(user, "homedirectory"), first(config, "ipahomesrootdir")+"/jdoe"; got != want {
		t.Errorf("home %q, want %q", got, want)
	}
	if got, want := first(user, "mail"), "jdoe@"+first(config, "ipadefaultemaildomain"); got != want {
		t.Errorf("mail %q, want %q", got, want)
	}

	found := f.ok("idrange_find", nil, kw{"iparangetype": "ipa-local"})
	ranges, _ := found["result"].([]interface{})
	if len(ranges) != 1 {
		t.Fatalf("ranges: %v", found)
	}
	r, _ := ranges[0].(map[string]interface{})
	base, _ := strconv.ParseInt(first(r, "ipabaseid"), 10, 64)
	size, _ := strconv.ParseInt(first(r, "ipaidrangesize"), 10, 64)
	uid, _ := strconv.ParseInt(first(user, "uidnumber"), 10, 64)
	if uid < base || uid >= base+size {
		t.Errorf("uid %d outside [%d, %d)", uid, base, base+size)
	}
	if got := first(r, "iparangetype"); got != "local domain range" {
		t.Errorf("type %q", got)
	}
	if other := f.ok("idrange_find", nil, kw{"iparangetype": "ipa-ad-trust"}); fmt.Sprint(other["count"]) != "0" {
		t.Errorf("trust ranges: %v", other)
	}
}
