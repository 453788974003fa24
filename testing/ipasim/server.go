package main

import (
	"crypto/rand"
	"io"
	"net/http"
	"strings"
	"sync/atomic"
)

// simulator is the whole fake server: directory, sessions, faults and log.
type simulator struct {
	adminUser     string
	adminPassword string
	dir           *directory
	sessions      *sessionStore
	faults        *faultQueue
	holds         *holdRegistry
	log           *requestLog
	conns         *connCounter
	commands      map[string]*command
	random        func([]byte)
	// ca issues certificates; nil (with caErr) leaves FreeIPA without a CA.
	ca    *certAuthority
	caErr error
	// textRequestIDs answers "2.251" callers as FreeIPA 4.10.1 does (request
	// ids as texts) rather than as 4.9 (numbers); both speak that level.
	textRequestIDs atomic.Bool
}

func newSimulator(adminUser, adminPassword string) *simulator {
	s := &simulator{
		adminUser:     strings.ToLower(adminUser),
		adminPassword: adminPassword,
		dir:           newDirectory(),
		sessions:      newSessionStore(),
		faults:        &faultQueue{},
		holds:         newHoldRegistry(),
		log:           &requestLog{},
		conns:         &connCounter{},
		random:        func(b []byte) { _, _ = rand.Read(b) },
	}
	s.ca, s.caErr = newCA()
	s.commands = map[string]*command{}
	for _, group := range [][]*command{userCommands(), stageuserCommands(), groupCommands(), hostCommands(),
		hostgroupCommands(), serviceCommands(), miscCommands(), sudocmdCommands(), sudoruleCommands(),
		hbacCommands(), automemberCommands(), dnsCommands(), pkiCommands(), configCommands(),
		idrangeCommands()} {
		for _, c := range group {
			s.commands[c.name] = c
		}
	}
	s.reset()
	return s
}

// reset empties the directory down to the admin user and the default groups,
// disarms every fault and clears the log. Sessions stay valid.
func (s *simulator) reset() {
	s.dir.mu.Lock()
	s.dir.entries = map[string]map[string]*entry{}
	s.dir.issued = map[string]*issuedCert{}
	s.dir.nextID = idRangeBase
	seedDirectory(s)
	s.dir.mu.Unlock()
	s.faults.clear("")
	s.holds.release("", "")
	s.textRequestIDs.Store(false)
	s.clearLog()
}

func (s *simulator) ServeHTTP(w http.ResponseWriter, r *http.Request) {
	if strings.HasPrefix(r.URL.Path, "/_sim/") {
		s.handleControl(w, r)
		return
	}
	if !strings.HasPrefix(r.URL.Path, "/ipa/") {
		writeNotFound(w, r.URL.Path)
		return
	}
	body, err := io.ReadAll(r.Body)
	if err != nil {
		http.Error(w, "cannot read request body", http.StatusBadRequest)
		return
	}
	s.conns.saw(r)
	entry := s.log.start(r, body)
	rec := &statusRecorder{ResponseWriter: w, completed: -1}
	defer func() { s.log.finish(entry, rec) }()
	switch r.URL.Path {
	case "/ipa/session/login_password":
		s.handleLogin(rec, r, body)
	case "/ipa/session/json":
		s.handleRPC(rec, r, body, true)
	case "/ipa/json":
		s.handleRPC(rec, r, body, false)
	default:
		if _, ok := s.sessions.lookup(requestToken(r)); !ok {
			writeApache401(rec)
			return
		}
		writeNotFound(rec, r.URL.Path)
	}
}

// clearLog empties the request log and restarts the connection count.
func (s *simulator) clearLog() {
	s.log.clear()
	s.conns.clear()
	s.holds.clearWrites()
}
