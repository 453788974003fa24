package e2e

import (
	"os"
	"path/filepath"
	"testing"
)

// TestMain lets the tfhost runs of this process share one AutoMTLS client
// certificate (TFHOST_CLIENT_CERT), in a folder removed at the end, unless
// the environment names a file of its own.
func TestMain(m *testing.M) {
	var dir string
	if os.Getenv("TFHOST_CLIENT_CERT") == "" {
		if d, err := os.MkdirTemp("", "tfhost-cert-"); err == nil {
			dir = d
			os.Setenv("TFHOST_CLIENT_CERT", filepath.Join(dir, "client.pem"))
		}
	}
	code := m.Run()
	if dir != "" {
		os.RemoveAll(dir)
	}
	os.Exit(code)
}
