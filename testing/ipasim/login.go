package main

import (
	"net/http"
	"net/url"
	"strings"
	"time"
)

// checkReferer is FreeIPA's rule: the header must start with the server's
// own https URL followed by /ipa.
func checkReferer(r *http.Request) bool {
	return strings.HasPrefix(r.Header.Get("Referer"), "https://"+r.Host+"/ipa")
}

// handleLogin serves /ipa/session/login_password, checking in FreeIPA's order.
func (s *simulator) handleLogin(w http.ResponseWriter, r *http.Request, body []byte) {
	if f := s.faults.takeLogin(); f != nil {
		if f.Kind == "login_refuse" {
			writeUnauthorized(w, "", *f.Reason)
		} else if f.Status == http.StatusUnauthorized {
			writeUnauthorized(w, "", "")
		} else if f.Status == http.StatusOK {
			w.WriteHeader(http.StatusOK)
		} else {
			writeBareStatus(w, f.Status)
		}
		return
	}
	if !checkReferer(r) {
		writeBadRequest(w, "denied")
		return
	}
	if !strings.HasPrefix(r.Header.Get("Content-Type"), "application/x-www-form-urlencoded") {
		writeBadRequest(w, "Content-Type must be application/x-www-form-urlencoded")
		return
	}
	if r.Method != http.MethodPost {
		writeBadRequest(w, "HTTP request method must be POST")
		return
	}
	form, err := url.ParseQuery(string(body))
	if err != nil {
		writeBadRequest(w, "cannot parse query data")
		return
	}
	users, passwords := nonBlank(form["user"]), nonBlank(form["password"])
	switch {
	case len(users) == 0:
		writeBadRequest(w, "no user specified")
		return
	case len(users) > 1:
		writeBadRequest(w, "more than one user parameter")
		return
	}
	name, ok := parseUserPrincipal(users[0])
	if !ok {
		writeUnauthorized(w, "", "denied")
		return
	}
	switch {
	case len(passwords) == 0:
		writeBadRequest(w, "no password specified")
		return
	case len(passwords) > 1:
		writeBadRequest(w, "more than one password parameter")
		return
	}
	uid, reason, message := s.kinit(name, passwords[0])
	if reason != "" {
		writeUnauthorized(w, message, reason)
		return
	}
	setSessionCookie(w, s.sessions.issue(uid, s.random))
	w.WriteHeader(http.StatusOK)
}

// nonBlank drops empty values, as Python's query parsing does by default.
func nonBlank(values []string) []string {
	var out []string
	for _, v := range values {
		if v != "" {
			out = append(out, v)
		}
	}
	return out
}

// parseUserPrincipal accepts name or name@REALM; another realm is kept as an
// enterprise name to look up among principal aliases.
func parseUserPrincipal(p string) (string, bool) {
	parts := strings.Split(p, "@")
	if len(parts) > 2 || parts[0] == "" || (len(parts) == 2 && parts[1] == "") {
		return "", false
	}
	if len(parts) == 2 && parts[1] != realm {
		return p, true
	}
	return parts[0], true
}

// kinit checks a password the way the KDC would and names FreeIPA's
// rejection reason on failure.
func (s *simulator) kinit(name, password string) (uid, reason, message string) {
	s.dir.mu.Lock()
	defer s.dir.mu.Unlock()
	e := s.findLoginUser(name)
	if e == nil {
		return "", "invalid-password", "kinit: Client not found in Kerberos database while getting initial credentials"
	}
	now := time.Now().UTC()
	if t, ok := attrTime(e, "krbprincipalexpiration"); ok && !t.After(now) {
		return "", "krbprincipal-expired", "kinit: Client's entry in database has expired while getting initial credentials"
	}
	if e.first("nsaccountlock") == "TRUE" {
		return "", "user-locked", "kinit: Client's credentials have been revoked while getting initial credentials"
	}
	if !e.has("userpassword") || e.first("userpassword") != password {
		return "", "invalid-password", "kinit: Password incorrect while getting initial credentials"
	}
	if t, ok := attrTime(e, "krbpasswordexpiration"); ok && !t.After(now) {
		return "", "password-expired", "kinit: Password has expired while getting initial credentials"
	}
	return e.key, "", ""
}

func (s *simulator) findLoginUser(name string) *entry {
	if !strings.Contains(name, "@") {
		if e := s.dir.get("user", name); e != nil && !e.preserved {
			return e
		}
		return nil
	}
	for _, e := range s.dir.all("user") {
		if !e.preserved && containsFold(e.attrs["krbprincipalname"], name) {
			return e
		}
	}
	return nil
}

func attrTime(e *entry, attr string) (time.Time, bool) {
	v := e.first(attr)
	if v == "" {
		return time.Time{}, false
	}
	t, err := time.Parse(generalizedTime, v)
	return t, err == nil
}
