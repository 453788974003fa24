package main

import (
	"encoding/hex"
	"net/http"
	"strings"
	"sync"
)

const (
	sessionCookie = "ipa_session"
	bearerPrefix  = "MagBearerToken="
)

type session struct {
	uid string
	// The Kerberos ticket behind the session has expired: Apache still
	// takes the cookie, FreeIPA finds no usable credentials.
	expired bool
}

// sessionStore maps login tokens to the user they belong to.
type sessionStore struct {
	mu     sync.Mutex
	tokens map[string]session
}

func newSessionStore() *sessionStore { return &sessionStore{tokens: map[string]session{}} }

func (s *sessionStore) issue(uid string, random func([]byte)) string {
	b := make([]byte, 24)
	random(b)
	token := hex.EncodeToString(b)
	s.mu.Lock()
	s.tokens[token] = session{uid: uid}
	s.mu.Unlock()
	return token
}

func (s *sessionStore) lookup(token string) (session, bool) {
	s.mu.Lock()
	defer s.mu.Unlock()
	v, ok := s.tokens[token]
	return v, ok
}

func (s *sessionStore) drop(token string) {
	s.mu.Lock()
	delete(s.tokens, token)
	s.mu.Unlock()
}

// expireAll lets the ticket of every session issued so far expire.
func (s *sessionStore) expireAll() {
	s.mu.Lock()
	for token, sess := range s.tokens {
		sess.expired = true
		s.tokens[token] = sess
	}
	s.mu.Unlock()
}

// requestToken takes the bearer token out of the ipa_session cookie.
func requestToken(r *http.Request) string {
	for _, c := range r.Cookies() {
		if c.Name == sessionCookie && strings.HasPrefix(c.Value, bearerPrefix) {
			return strings.TrimPrefix(c.Value, bearerPrefix)
		}
	}
	return ""
}

// writeExpiredSession answers a request whose session's ticket has
// expired as FreeIPA does (rpcserver.py: KerberosSession finds no valid
// credentials and sets context.logout_cookie to 'MagBearerToken=', and
// need_login answers 401 with an empty body and no Content-Type): the
// IPASESSION header carrying that value becomes, through Apache's
// mod_session, a cookie that clears the session.
func writeExpiredSession(w http.ResponseWriter) {
	setSessionCookie(w, "")
	w.WriteHeader(http.StatusUnauthorized)
}

// setSessionCookie writes the cookie as Apache's mod_session does, once and
// without an expiry.
func setSessionCookie(w http.ResponseWriter, token string) {
	w.Header()["Set-Cookie"] = []string{sessionCookie + "=" + bearerPrefix + token + ";path=/ipa;httponly;secure;"}
}
