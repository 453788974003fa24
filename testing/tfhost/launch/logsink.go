package launch

import (
	"encoding/json"
	"fmt"
	"io"
	"strings"
	"sync"
	"time"
)

// LogSink receives a plug-in's stderr lines verbatim, plus "tfhost:" notes
// where the host would read a line differently than its author meant.
type LogSink struct {
	mu sync.Mutex
	w  io.Writer
}

func NewLogSink(w io.Writer) *LogSink { return &LogSink{w: w} }

func (s *LogSink) Line(line string) {
	if s == nil || s.w == nil {
		return
	}
	s.mu.Lock()
	defer s.mu.Unlock()
	fmt.Fprintln(s.w, line)
}

func (s *LogSink) Notef(format string, args ...interface{}) {
	s.Line("tfhost: " + fmt.Sprintf(format, args...))
}

// timestampLayout is the only layout the host's log reader accepts.
const timestampLayout = "2006-01-02T15:04:05.000000Z07:00"

var knownLevels = map[string]bool{"trace": true, "debug": true, "info": true, "warn": true, "error": true}

// lineProblem explains how the host would mis-read one stderr line; fatal
// marks lines that would crash the host's log reader outright.
func lineProblem(line string) (problem string, fatal bool) {
	var raw map[string]interface{}
	if !strings.HasPrefix(strings.TrimSpace(line), "{") || json.Unmarshal([]byte(line), &raw) != nil {
		return "", false
	}
	for _, key := range []string{"@message", "@level", "@timestamp"} {
		if v, ok := raw[key]; ok {
			if _, isString := v.(string); !isString {
				return fmt.Sprintf("%s is not a JSON string; the host's log reader would panic", key), true
			}
		}
	}
	if ts, ok := raw["@timestamp"].(string); ok {
		if _, err := time.Parse(timestampLayout, ts); err != nil {
			return fmt.Sprintf("@timestamp %q does not match %s; the host shows the raw line at DEBUG", ts, timestampLayout), false
		}
	}
	if lvl, ok := raw["@level"].(string); ok && !knownLevels[strings.ToLower(lvl)] {
		return fmt.Sprintf("@level %q is unknown; the host shows the raw line at DEBUG", lvl), false
	}
	return "", false
}
