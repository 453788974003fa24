package main

import (
	"net/http"
	"strings"
	"sync"
)

// loggedHeaders are the request headers the log keeps; an absent header is
// logged as null.
var loggedHeaders = []string{"Content-Type", "Accept", "Referer", "Cookie"}

type logEntry struct {
	path, method string
	headers      map[string]interface{}
	body         string
	status       int
}

// requestLog keeps every request to an /ipa/ path in arrival order, and
// the most it was answering at once: a client's parallelism shows in what
// the server held, not in how long a run took.
type requestLog struct {
	mu       sync.Mutex
	entries  []*logEntry
	open     int
	mostOpen int
}

// start records a request on arrival; its status is filled in by finish.
func (l *requestLog) start(r *http.Request, body []byte) *logEntry {
	e := &logEntry{path: r.URL.Path, method: r.Method, headers: map[string]interface{}{}, body: string(body)}
	for _, h := range loggedHeaders {
		if vals, ok := r.Header[h]; ok {
			e.headers[h] = strings.Join(vals, ", ")
		} else {
			e.headers[h] = nil
		}
	}
	l.mu.Lock()
	l.entries = append(l.entries, e)
	l.open++
	if l.open > l.mostOpen {
		l.mostOpen = l.open
	}
	l.mu.Unlock()
	return e
}

func (l *requestLog) finish(e *logEntry, status int) {
	l.mu.Lock()
	e.status = status
	l.open--
	l.mu.Unlock()
}

func (l *requestLog) snapshot() []interface{} {
	l.mu.Lock()
	defer l.mu.Unlock()
	out := make([]interface{}, 0, len(l.entries))
	for _, e := range l.entries {
		out = append(out, map[string]interface{}{
			"path": e.path, "http_method": e.method, "headers": e.headers, "body": e.body, "status": e.status,
		})
	}
	return out
}

// clear empties the log; requests still being answered count towards the
// next most.
func (l *requestLog) clear() {
	l.mu.Lock()
	l.entries = nil
	l.mostOpen = l.open
	l.mu.Unlock()
}

// statusRecorder remembers the status a handler answered with.
type statusRecorder struct {
	http.ResponseWriter
	status int
}

func (s *statusRecorder) WriteHeader(code int) {
	if s.status == 0 {
		s.status = code
	}
	s.ResponseWriter.WriteHeader(code)
}

func (s *statusRecorder) Write(b []byte) (int, error) {
	if s.status == 0 {
		s.status = http.StatusOK
	}
	return s.ResponseWriter.Write(b)
}

// counts tallies the log: successful logins, JSON-RPC requests and the
// most requests answered at once.
func (l *requestLog) counts() (logins, rpcs, mostOpen int) {
	l.mu.Lock()
	defer l.mu.Unlock()
	mostOpen = l.mostOpen
	for _, e := range l.entries {
		switch e.path {
		case "/ipa/session/login_password":
			if e.status == http.StatusOK {
				logins++
			}
		case "/ipa/session/json", "/ipa/json":
			rpcs++
		}
	}
	return logins, rpcs, mostOpen
}
