package main

import (
	"net/http"
	"strings"
	"time"
)

const serverVersion = "4.12.5"

// rpcMethod peeks at a body's "method".
func rpcMethod(body []byte) string { return peekRequest(body, noFirstArg).method }

func noFirstArg(string) string { return "" }

// firstArg names a command's first argument, as an option would give it.
func (s *simulator) firstArg(method string) string {
	if c := s.commands[method]; c != nil && len(c.args) > 0 {
		return c.args[0].name
	}
	return ""
}

// handleRPC serves /ipa/session/json (session=true) and /ipa/json. Faults come
// first, then Apache's authentication, then FreeIPA's own checks.
func (s *simulator) handleRPC(w http.ResponseWriter, r *http.Request, body []byte, sessionPath bool) {
	noter, _ := w.(rpcReplyNoter)
	req := peekRequest(body, s.firstArg)
	s.holds.begin(req)
	defer s.holds.end()
	faults := s.faults.takeRPC(req)
	answer, delay := faults.answer, faults.delay
	if faults.reset {
		w = &resettingWriter{ResponseWriter: w}
	}
	// Held before it runs: FreeIPA runs a request it received, whether or
	// not its client is still there when it goes on.
	if faults.holdBefore {
		s.holds.wait(r.Context(), req, "hold_before")
	}
	// A slow server. A client that leaves does not stop the command: FreeIPA
	// finishes a request it received, and the reply goes nowhere. No one
	// waits for it then, so it runs at once.
	if delay > 0 {
		timer := time.NewTimer(delay)
		select {
		case <-timer.C:
		case <-r.Context().Done():
			timer.Stop()
		}
	}
	if answer != nil {
		if answer.Kind == "rpc_body" {
			w.Header().Set("Content-Type", "application/json; charset=utf-8")
			w.WriteHeader(http.StatusOK)
			_, _ = w.Write([]byte(*answer.Body))
		} else {
			writeBareStatus(w, answer.Status)
		}
		return
	}
	token := requestToken(r)
	sess, ok := s.sessions.lookup(token)
	if token == "" || !ok {
		writeApache401(w)
		return
	}
	if sess.expired {
		writeExpiredSession(w)
		return
	}
	principal, status := s.sessionPrincipal(sess)
	switch status {
	case "gone":
		writeApache401(w)
		return
	case "disabled":
		writeUnauthorized(w, "Server is unwilling to perform: Account inactivated. Contact system administrator.", "account disabled")
		return
	}
	if sessionPath && !checkReferer(r) {
		writeBadRequest(w, "denied")
		return
	}
	var id interface{}
	var out map[string]interface{}
	var ierr *ipaError
	switch {
	case !sessionPath && !checkReferer(r):
		ref := r.Header.Get("Referer")
		if ref == "" {
			ref = "missing"
		}
		ierr = newErr(911, "RefererError", "Missing or invalid HTTP Referer, "+ref, map[string]interface{}{"referer": ref})
	case !strings.HasPrefix(r.Header.Get("Content-Type"), "application/json") || r.Method != http.MethodPost:
		ierr = errCommand("")
	default:
		var method string
		var args []interface{}
		var options map[string]interface{}
		method, args, options, id, ierr = parseEnvelope(body)
		if ierr == nil {
			out, ierr = s.execute(method, args, options, principal, sess.uid)
			if method == "session_logout" && ierr == nil {
				s.sessions.drop(token)
				setSessionCookie(w, "")
			}
		}
	}
	reply := map[string]interface{}{"result": nil, "error": nil, "id": id, "principal": principal, "version": serverVersion}
	if ierr != nil {
		reply["error"] = ierr.envelope()
		if noter != nil {
			noter.noteRPCError(ierr.Code)
		}
	} else {
		reply["result"] = out
		if n, ok := out["completed"].(int); ok && noter != nil {
			noter.noteCompleted(n)
		}
	}
	// Held after it ran: a client that goes away meanwhile gets no reply.
	if faults.holdAfter && !s.holds.wait(r.Context(), req, "hold") {
		return
	}
	w.Header().Set("Content-Type", "application/json; charset=utf-8")
	w.WriteHeader(http.StatusOK)
	_, _ = w.Write(encodeJSON(reply))
}

// sessionPrincipal checks that the session's user can still act.
func (s *simulator) sessionPrincipal(sess session) (string, string) {
	s.dir.mu.Lock()
	defer s.dir.mu.Unlock()
	e := s.dir.get("user", sess.uid)
	if e == nil || e.preserved {
		return "UNKNOWN", "gone"
	}
	if e.first("nsaccountlock") == "TRUE" {
		return "UNKNOWN", "disabled"
	}
	return e.key + "@" + realm, ""
}

// parseEnvelope checks a JSON-RPC request as FreeIPA's json server does; the
// id is only known once the request shape is right.
func parseEnvelope(body []byte) (string, []interface{}, map[string]interface{}, interface{}, *ipaError) {
	doc, err := decodeWire(body)
	if err != nil {
		return "", nil, nil, nil, errJSON(err.Error())
	}
	d, ok := doc.(map[string]interface{})
	if !ok {
		return "", nil, nil, nil, errJSON("Request must be a dict")
	}
	rawMethod, ok := d["method"]
	if !ok {
		return "", nil, nil, nil, errJSON(`Request is missing "method"`)
	}
	rawParams, ok := d["params"]
	if !ok {
		return "", nil, nil, nil, errJSON(`Request is missing "params"`)
	}
	params, ok := rawParams.([]interface{})
	if !ok {
		return "", nil, nil, nil, errJSON("params must be a list")
	}
	if len(params) != 2 {
		return "", nil, nil, nil, errJSON("params must contain [args, options]")
	}
	args, ok := params[0].([]interface{})
	if !ok {
		return "", nil, nil, nil, errJSON("params[0] (aka args) must be a list")
	}
	options, ok := params[1].(map[string]interface{})
	if !ok {
		return "", nil, nil, nil, errJSON("params[1] (aka options) must be a dict")
	}
	method, ok := rawMethod.(string)
	if !ok {
		method = jsonText(rawMethod)
	}
	return method, args, options, d["id"], nil
}
