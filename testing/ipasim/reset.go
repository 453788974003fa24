package main

import (
	"bufio"
	"crypto/tls"
	"net"
	"net/http"
)

// resettingWriter cuts the connection with a TCP reset where the reply
// would start: the client sent its request and gets no answer.
type resettingWriter struct {
	http.ResponseWriter
	done bool
}

func (r *resettingWriter) WriteHeader(int) { r.reset() }

func (r *resettingWriter) Write(b []byte) (int, error) {
	r.reset()
	return len(b), nil
}

func (r *resettingWriter) reset() {
	if r.done {
		return
	}
	r.done = true
	hj, ok := r.ResponseWriter.(http.Hijacker)
	if !ok {
		return
	}
	conn, _, err := hj.Hijack()
	if err != nil {
		return
	}
	if tc, ok := conn.(*tls.Conn); ok {
		conn = tc.NetConn()
	}
	if tcp, ok := conn.(*net.TCPConn); ok {
		_ = tcp.SetLinger(0)
	}
	_ = conn.Close()
}

// Hijack lets a resettingWriter reach the connection under the log's recorder.
func (s *statusRecorder) Hijack() (net.Conn, *bufio.ReadWriter, error) {
	return s.ResponseWriter.(http.Hijacker).Hijack()
}
