package main

import (
	"net/http"
	"net/url"
	"strings"
	"testing"
)

func TestLoginChecksInFreeIPAOrder(t *testing.T) {
	f := newFixture(t)
	form := "application/x-www-form-urlencoded"
	good := f.base() + "/ipa"
	cases := []struct {
		name, contentType, referer, body string
		status                           int
		reason, message                  string
	}{
		{"referer checked first", "text/plain", "", "", 400, "", "denied"},
		{"referer of another host", form, "https://elsewhere.test/ipa", "user=admin&password=Secret123", 400, "", "denied"},
		{"plain http referer", form, strings.Replace(good, "https://", "http://", 1), "user=admin&password=Secret123", 400, "", "denied"},
		{"content type", "application/json", good, "user=admin", 400, "", "Content-Type must be application/x-www-form-urlencoded"},
		{"no user", form, good, "password=x", 400, "", "no user specified"},
		{"blank user counts as missing", form, good, "user=&password=x", 400, "", "no user specified"},
		{"two users", form, good, "user=a&user=b&password=x", 400, "", "more than one user parameter"},
		{"malformed principal", form, good, "user=a%40b%40c&password=x", 401, "denied", ""},
		{"no password", form, good, "user=admin", 400, "", "no password specified"},
		{"two passwords", form, good, "user=admin&password=a&password=b", 400, "", "more than one password parameter"},
		{"wrong password", form, good, "user=admin&password=nope", 401, "invalid-password", ""},
		{"unknown user", form, good, "user=ghost&password=x", 401, "invalid-password", ""},
		{"referer prefix is enough", form, good + "/ui/", "user=admin&password=Secret123", 200, "", ""},
		{"principal with realm", form, good, "user=admin%40EXAMPLE.TEST&password=Secret123", 200, "", ""},
	}
	for _, tc := range cases {
		status, hdr, body := f.post("/ipa/session/login_password", tc.contentType, tc.referer, tc.body)
		if status != tc.status {
			t.Errorf("%s: status %d, want %d (%s)", tc.name, status, tc.status, body)
			continue
		}
		if got := hdr.Get(rejectionHeader); got != tc.reason {
			t.Errorf("%s: rejection reason %q, want %q", tc.name, got, tc.reason)
		}
		if tc.message != "" && !strings.Contains(body, "<strong>"+tc.message+"</strong>") {
			t.Errorf("%s: body %q lacks %q", tc.name, body, tc.message)
		}
		if status == 200 && (body != "" || !strings.HasPrefix(hdr.Get("Set-Cookie"), "ipa_session=MagBearerToken=")) {
			t.Errorf("%s: success must set the cookie and send no body: %v %q", tc.name, hdr, body)
		}
	}
}

func TestLoginRejectionReasonsFollowAccountState(t *testing.T) {
	f := newFixture(t)
	f.ok("user_add", nil, kw{"uid": "jdoe", "givenname": "J", "sn": "Doe", "userpassword": "pw1"})
	// A password an administrator sets must be changed at first login.
	if status, hdr := loginReason(f, "jdoe", "pw1"); status != 401 || hdr != "password-expired" {
		t.Fatalf("admin-set password: %d %q", status, hdr)
	}
	f.ok("user_mod", nil, kw{"uid": "jdoe", "krbpasswordexpiration": "2099-01-01T00:00:00Z"})
	if status, _ := loginReason(f, "jdoe", "pw1"); status != 200 {
		t.Fatalf("valid password refused: %d", status)
	}
	f.ok("user_disable", args("jdoe"), nil)
	if status, hdr := loginReason(f, "jdoe", "pw1"); status != 401 || hdr != "user-locked" {
		t.Fatalf("disabled user: %d %q", status, hdr)
	}
	f.ok("user_enable", args("jdoe"), nil)
	f.ok("user_mod", nil, kw{"uid": "jdoe", "krbprincipalexpiration": "2001-01-01T00:00:00Z"})
	if status, hdr := loginReason(f, "jdoe", "pw1"); status != 401 || hdr != "krbprincipal-expired" {
		t.Fatalf("expired principal: %d %q", status, hdr)
	}
}

func loginReason(f *fixture, user, password string) (int, string) {
	form := url.Values{"user": {user}, "password": {password}}.Encode()
	status, hdr, _ := newFixtureClient(f).post("/ipa/session/login_password", "application/x-www-form-urlencoded", f.base()+"/ipa", form)
	return status, hdr.Get(rejectionHeader)
}

func TestSessionEndpointAuthentication(t *testing.T) {
	f := newFixture(t)
	body := `{"method":"ping","params":[[],{"version":"2.254"}]}`
	// A valid session without a Referer is refused by FreeIPA itself.
	status, _, text := f.post("/ipa/session/json", "application/json", "", body)
	if status != 400 || !strings.Contains(text, "<strong>denied</strong>") {
		t.Fatalf("missing referer: %d %q", status, text)
	}
	// Without a session Apache answers first, whatever the Referer.
	status, hdr, _ := newFixtureClient(f).post("/ipa/session/json", "application/json", "", body)
	if status != 401 || hdr.Get("WWW-Authenticate") != "Negotiate" {
		t.Fatalf("no session: %d %v", status, hdr)
	}
}

// An expired session gets FreeIPA's own empty 401, whose cookie clears the
// session: the next request carries no session and Apache answers it.
func TestExpiredSessionsAnswerAnEmpty401ThatClearsTheCookie(t *testing.T) {
	f := newFixture(t)
	f.ok("ping", nil, nil)
	f.fault(kw{"kind": "expire_sessions"})
	body := `{"method":"ping","params":[[],{}]}`
	status, hdr, text := f.post("/ipa/session/json", "application/json", f.base()+"/ipa/ui", body)
	if status != http.StatusUnauthorized || text != "" || hdr.Get("Content-Type") != "" ||
		hdr.Get("WWW-Authenticate") != "" {
		t.Fatalf("expired session answered %d %v %q", status, hdr, text)
	}
	if got := hdr.Values("Set-Cookie"); len(got) != 1 || got[0] != "ipa_session=MagBearerToken=;path=/ipa;httponly;secure;" {
		t.Fatalf("expired session's cookie: %q", got)
	}
	status, hdr, _ = f.post("/ipa/session/json", "application/json", f.base()+"/ipa/ui", body)
	if status != http.StatusUnauthorized || hdr.Get("WWW-Authenticate") != "Negotiate" {
		t.Fatalf("cleared session answered %d %v", status, hdr)
	}
	f.login("admin", "Secret123")
	f.ok("ping", nil, nil)
}

func TestDisabledSessionUserIsRejectedWithReason(t *testing.T) {
	f := newFixture(t)
	f.ok("user_add", nil, kw{"uid": "jdoe", "givenname": "J", "sn": "Doe", "userpassword": "pw1"})
	f.ok("user_mod", nil, kw{"uid": "jdoe", "krbpasswordexpiration": "2099-01-01T00:00:00Z"})
	other := newFixtureClient(f)
	if status := other.login("jdoe", "pw1"); status != 200 {
		t.Fatalf("jdoe login: %d", status)
	}
	f.ok("user_disable", args("jdoe"), nil)
	status, hdr, _ := other.post("/ipa/session/json", "application/json", f.base()+"/ipa/ui", `{"method":"ping","params":[[],{}]}`)
	if status != 401 || hdr.Get(rejectionHeader) != "account disabled" {
		t.Fatalf("disabled session user: %d %v", status, hdr)
	}
}
