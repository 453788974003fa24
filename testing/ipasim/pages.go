package main

import (
	"html"
	"net/http"
	"strconv"
)

const rejectionHeader = "X-IPA-Rejection-Reason"

// The page Apache serves for a request to /ipa without valid credentials.
const unauthorizedPage = `<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>IPA: Identity Policy Audit</title>
</head>
<body>
<h1>Unable to verify your Kerberos credentials</h1>
<p>Please make sure that you have valid Kerberos tickets (obtainable via kinit), and that you have configured your browser correctly.</p>
</body>
</html>
`

// writeApache401 answers as Apache's GSSAPI module does for a missing,
// invalid or expired session.
func writeApache401(w http.ResponseWriter) {
	w.Header().Set("WWW-Authenticate", "Negotiate")
	w.Header().Set("Content-Type", "text/html; charset=utf-8")
	w.WriteHeader(http.StatusUnauthorized)
	_, _ = w.Write([]byte(unauthorizedPage))
}

// writeStatusPage writes FreeIPA's small HTML error page.
func writeStatusPage(w http.ResponseWriter, status int, title, message string) {
	w.Header().Set("Content-Type", "text/html; charset=utf-8")
	w.WriteHeader(status)
	text := strconv.Itoa(status) + " " + http.StatusText(status)
	_, _ = w.Write([]byte("<html>\n<head>\n<title>" + text + "</title>\n</head>\n<body>\n<h1>" + title +
		"</h1>\n<p>\n<strong>" + html.EscapeString(message) + "</strong>\n</p>\n</body>\n</html>"))
}

func writeBadRequest(w http.ResponseWriter, message string) {
	writeStatusPage(w, http.StatusBadRequest, "Bad Request", message)
}

// writeUnauthorized is FreeIPA's own 401, which names the reason in a header;
// an empty reason sends no header.
func writeUnauthorized(w http.ResponseWriter, message, reason string) {
	if reason != "" {
		w.Header()[rejectionHeader] = []string{reason}
	}
	writeStatusPage(w, http.StatusUnauthorized, "Invalid Authentication", message)
}

// writeBareStatus answers a forced status: 401 as an unauthenticated request
// gets it, bodiless statuses without a body, the rest with a plain page.
func writeBareStatus(w http.ResponseWriter, status int) {
	switch {
	case status == http.StatusUnauthorized:
		writeApache401(w)
	case status == http.StatusNoContent || status == http.StatusNotModified || status < 200:
		w.WriteHeader(status)
	default:
		writeStatusPage(w, status, http.StatusText(status), http.StatusText(status))
	}
}

func writeNotFound(w http.ResponseWriter, path string) {
	w.Header().Set("Content-Type", "text/html; charset=iso-8859-1")
	w.WriteHeader(http.StatusNotFound)
	_, _ = w.Write([]byte("<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head>\n<title>404 Not Found</title>\n</head><body>\n<h1>Not Found</h1>\n<p>The requested URL " +
		html.EscapeString(path) + " was not found on this server.</p>\n</body></html>\n"))
}
