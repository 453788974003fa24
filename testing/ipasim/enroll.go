package main

import (
	"encoding/json"
	"net/http"
)

// handleEnroll does to a host what ipa-client-install does on it: the
// host's one-time password is used up and the host gets its keys, so that
// FreeIPA then refuses a new one-time password for it (host.py,
// host_mod.pre_callback).
func (s *simulator) handleEnroll(w http.ResponseWriter, r *http.Request) {
	var body struct {
		Host string `json:"host"`
	}
	if err := json.NewDecoder(r.Body).Decode(&body); err != nil {
		writeControl(w, http.StatusBadRequest, map[string]interface{}{"error": "enroll: " + err.Error()})
		return
	}
	s.dir.mu.Lock()
	defer s.dir.mu.Unlock()
	e, ierr := resolveHost(s.dir, normalizeHostname(body.Host))
	if ierr != nil || e == nil {
		writeControl(w, http.StatusNotFound, map[string]interface{}{"error": "enroll: no host " + body.Host})
		return
	}
	principal := "host/" + e.key + "@" + realm
	e.set("userpassword")
	e.set("krbprincipalkey", "present")
	e.set("krbprincipalname", principal)
	e.set("krbcanonicalname", principal)
	writeControl(w, http.StatusOK, map[string]interface{}{})
}
