package main

import (
	"bytes"
	"encoding/json"
	"fmt"
	"io"
	"net/http"
)

// handleControl serves the /_sim/ endpoints that tests use to steer the
// simulator; they need no login.
func (s *simulator) handleControl(w http.ResponseWriter, r *http.Request) {
	switch {
	case r.URL.Path == "/_sim/reset" && r.Method == http.MethodPost:
		s.reset()
		writeControl(w, http.StatusOK, map[string]interface{}{})
	case r.URL.Path == "/_sim/fault" && r.Method == http.MethodPost:
		body, err := io.ReadAll(r.Body)
		if err != nil {
			writeControl(w, http.StatusBadRequest, map[string]interface{}{"error": err.Error()})
			return
		}
		var f fault
		if err := json.Unmarshal(body, &f); err != nil {
			writeControl(w, http.StatusBadRequest, map[string]interface{}{"error": "fault: " + err.Error()})
			return
		}
		if err := f.check(); err != nil {
			writeControl(w, http.StatusBadRequest, map[string]interface{}{"error": "fault: " + err.Error()})
			return
		}
		if f.Kind == "expire_sessions" {
			s.sessions.expireAll()
		} else {
			s.faults.add(&f)
		}
		writeControl(w, http.StatusOK, map[string]interface{}{})
	case r.URL.Path == "/_sim/fault/clear" && r.Method == http.MethodPost:
		limit, ok := limitOf(w, r, "fault/clear")
		if !ok {
			return
		}
		s.faults.clear(limit.Parent)
		writeControl(w, http.StatusOK, map[string]interface{}{})
	case r.URL.Path == "/_sim/fault/release" && r.Method == http.MethodPost:
		limit, ok := limitOf(w, r, "fault/release")
		if !ok {
			return
		}
		writeControl(w, http.StatusOK, map[string]interface{}{"released": s.holds.release(limit.Parent, limit.Names)})
	case r.URL.Path == "/_sim/activity" && r.Method == http.MethodGet:
		writeControl(w, http.StatusOK, s.holds.activity())
	case r.URL.Path == "/_sim/release" && r.Method == http.MethodPost:
		var body struct {
			Release string `json:"release"`
		}
		if err := json.NewDecoder(r.Body).Decode(&body); err != nil {
			writeControl(w, http.StatusBadRequest, map[string]interface{}{"error": "release: " + err.Error()})
			return
		}
		switch body.Release {
		case "4.9":
			s.textRequestIDs.Store(false)
		case "4.10":
			s.textRequestIDs.Store(true)
		default:
			writeControl(w, http.StatusBadRequest,
				map[string]interface{}{"error": fmt.Sprintf("release: want \"4.9\" or \"4.10\", got %q", body.Release)})
			return
		}
		writeControl(w, http.StatusOK, map[string]interface{}{})
	case r.URL.Path == "/_sim/enroll" && r.Method == http.MethodPost:
		s.handleEnroll(w, r)
	case r.URL.Path == "/_sim/write" && r.Method == http.MethodPost:
		s.handleWrite(w, r)
	case r.URL.Path == "/_sim/log" && r.Method == http.MethodGet:
		writeControl(w, http.StatusOK, s.log.snapshot())
	case r.URL.Path == "/_sim/stats" && r.Method == http.MethodGet:
		writeControl(w, http.StatusOK, s.stats())
	case r.URL.Path == "/_sim/log/clear" && r.Method == http.MethodPost:
		s.clearLog()
		writeControl(w, http.StatusOK, map[string]interface{}{})
	default:
		writeControl(w, http.StatusNotFound, map[string]interface{}{"error": "no control endpoint " + r.Method + " " + r.URL.Path})
	}
}

// requestLimit is an optional {"parent": P, "names": V} body.
type requestLimit struct {
	Parent string `json:"parent"`
	Names  string `json:"names"`
}

// limitOf reads a requestLimit; an empty body limits nothing.
func limitOf(w http.ResponseWriter, r *http.Request, what string) (requestLimit, bool) {
	var body requestLimit
	raw, err := io.ReadAll(r.Body)
	if err == nil && len(bytes.TrimSpace(raw)) > 0 {
		err = json.Unmarshal(raw, &body)
	}
	if err != nil {
		writeControl(w, http.StatusBadRequest, map[string]interface{}{"error": what + ": " + err.Error()})
		return requestLimit{}, false
	}
	return body, true
}

func writeControl(w http.ResponseWriter, status int, v interface{}) {
	w.Header().Set("Content-Type", "application/json")
	w.WriteHeader(status)
	_, _ = w.Write(encodeJSON(v))
}

// stats summarises the traffic since the log was last cleared.
func (s *simulator) stats() map[string]interface{} {
	logins, rpcs, mostOpen := s.log.counts()
	return map[string]interface{}{"connections": s.conns.value(), "logins": logins, "rpc_requests": rpcs,
		"most_in_flight": mostOpen}
}
