package main

import (
	"crypto/sha256"
	"encoding/base64"
	"encoding/binary"
	"strings"
)

// parseSSHKey splits an OpenSSH public key line into its type, blob and
// comment; options before the type are dropped as FreeIPA's normalizer does.
func parseSSHKey(s string) (keyType string, blob []byte, comment string, ok bool) {
	fields := strings.Fields(s)
	for i := 0; i+1 < len(fields); i++ {
		b, err := base64.StdEncoding.DecodeString(fields[i+1])
		if err != nil || len(b) < 4 {
			continue
		}
		n := binary.BigEndian.Uint32(b[:4])
		if int(n) > len(b)-4 || string(b[4:4+n]) != fields[i] {
			continue
		}
		return fields[i], b, strings.Join(fields[i+2:], " "), true
	}
	return "", nil, "", false
}

func normalizeSSHKey(s string) string {
	t, blob, comment, ok := parseSSHKey(s)
	if !ok {
		return s
	}
	out := t + " " + base64.StdEncoding.EncodeToString(blob)
	if comment != "" {
		out += " " + comment
	}
	return out
}

func checkSSHKey(s string) string {
	if _, _, _, ok := parseSSHKey(s); !ok {
		return "invalid SSH public key"
	}
	return ""
}

// sshFingerprint renders FreeIPA's "SHA256:... comment (type)".
func sshFingerprint(s string) string {
	t, blob, comment, ok := parseSSHKey(s)
	if !ok {
		return ""
	}
	sum := sha256.Sum256(blob)
	fp := "SHA256:" + base64.RawStdEncoding.EncodeToString(sum[:])
	if comment != "" {
		fp += " " + comment
	}
	return fp + " (" + t + ")"
}

// addSSHFingerprints adds sshpubkeyfp next to shown SSH keys.
func addSSHFingerprints(out map[string]interface{}) {
	keys, ok := out["ipasshpubkey"].([]interface{})
	if !ok {
		return
	}
	var fps []interface{}
	for _, k := range keys {
		if s, ok := k.(string); ok {
			if fp := sshFingerprint(s); fp != "" {
				fps = append(fps, fp)
			}
		}
	}
	if len(fps) > 0 {
		out["sshpubkeyfp"] = fps
	}
}
