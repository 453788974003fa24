package main

import (
	"encoding/json"
	"net/http"
	"strings"
)

// handleWrite sets one attribute of an entry as an administrator writing
// the directory directly (ldapmodify) does, past every check and
// normalization of FreeIPA's commands: a value the API refuses or
// lower-cases stays as written.
func (s *simulator) handleWrite(w http.ResponseWriter, r *http.Request) {
	var body struct {
		Kind   string   `json:"kind"`
		Key    string   `json:"key"`
		Attr   string   `json:"attr"`
		Values []string `json:"values"`
	}
	if err := json.NewDecoder(r.Body).Decode(&body); err != nil || body.Attr == "" {
		writeControl(w, http.StatusBadRequest, map[string]interface{}{"error": "write: want kind, key, attr and values"})
		return
	}
	s.dir.mu.Lock()
	defer s.dir.mu.Unlock()
	e := s.dir.get(body.Kind, body.Key)
	if e == nil {
		writeControl(w, http.StatusNotFound, map[string]interface{}{"error": "write: no " + body.Kind + " " + body.Key})
		return
	}
	e.set(strings.ToLower(body.Attr), body.Values...)
	writeControl(w, http.StatusOK, map[string]interface{}{})
}
