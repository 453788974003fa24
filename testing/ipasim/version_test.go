package main

import "testing"

// FreeIPA accepts any minor version of its own major, older or newer; a
// newer client's options it does not know fail as unknown options.
func TestVersionCheckAcceptsEveryMinor(t *testing.T) {
	f := newFixture(t)
	for _, v := range []string{"2.251", "2.254", "2.300"} {
		res := f.ok("ping", nil, kw{"version": v})
		if res["messages"] != nil {
			t.Errorf("%s: messages %v", v, res["messages"])
		}
	}
	f.ok("host_add", nil, kw{"fqdn": "web1.example.test", "force": true, "version": "2.251"})
	f.fails("host_show", nil, kw{"fqdn": "web1.example.test", "passkey": "x", "version": "2.300"},
		"OptionError", "Unknown option: passkey")
	f.fails("ping", nil, kw{"version": "1.251"},
		"VersionError", "1.251 client incompatible with 2.254 server at 'https://ipa.example.test/ipa/xml'")
}
