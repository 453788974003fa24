package main

import (
	"net/http"
	"strings"
	"sync"
	"time"
)

// loggedHeaders are the request headers the log keeps; an absent header is
// logged as null.
var loggedHeaders = []string{"Content-Type", "Accept", "Referer", "Cookie"}

type logEntry struct {
	path, method string
	headers      map[string]interface{}
	body         string
	status       int
	// The JSON-RPC reply's error code (0 for none), and a member command's
	// "completed" count (-1 for a reply without one).
	errorCode, completed int
	// Arrival and answer, in microseconds since the Unix epoch, so that a
	// test can tell which of its client's calls a request fell within.
	started, finished int64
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
	e := &logEntry{path: r.URL.Path, method: r.Method, headers: map[string]interface{}{}, body: string(body),
		started: time.Now().UnixMicro()}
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

func (l *requestLog) finish(e *logEntry, rec *statusRecorder) {
	now := time.Now().UnixMicro()
	l.mu.Lock()
	e.status = rec.status
	e.errorCode = rec.errorCode
	e.completed = rec.completed
	e.finished = now
	l.open--
	l.mu.Unlock()
}

func (l *requestLog) snapshot() []interface{} {
	l.mu.Lock()
	defer l.mu.Unlock()
	out := make([]interface{}, 0, len(l.entries))
	for _, e := range l.entries {
		entry := map[string]interface{}{
			"path": e.path, "http_method": e.method, "headers": e.headers, "body": e.body, "status": e.status,
			"error_code": nil, "completed": nil, "started_us": e.started, "finished_us": nil,
		}
		if e.errorCode != 0 {
			entry["error_code"] = e.errorCode
		}
		if e.completed >= 0 {
			entry["completed"] = e.completed
		}
		if e.finished != 0 {
			entry["finished_us"] = e.finished
		}
		out = append(out, entry)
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

// statusRecorder remembers the status a handler answered with, and the
// JSON-RPC error code of its reply.
type statusRecorder struct {
	http.ResponseWriter
	status    int
	errorCode int
	completed int
}

// rpcReplyNoter takes what the log keeps of a JSON-RPC reply: its error
// code, or a member command's "completed" count.
type rpcReplyNoter interface {
	noteRPCError(code int)
	noteCompleted(n int)
}

func (s *statusRecorder) noteRPCError(code int) { s.errorCode = code }
func (s *statusRecorder) noteCompleted(n int)   { s.completed = n }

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
