package main

import (
	"bytes"
	"crypto/tls"
	"crypto/x509"
	"encoding/json"
	"errors"
	"fmt"
	"io"
	"net/http"
	"net/http/cookiejar"
	"net/url"
	"os"
	"strings"
	"sync"
)

// ipaNotFound is FreeIPA's NotFound error code.
const ipaNotFound = 4001

// ipaClient is the least a Go provider needs to talk to FreeIPA: one login
// per process, the session cookie, keep-alive connections, the CA file.
type ipaClient struct {
	base    string
	version string // the API level the mirrored program speaks
	referer string
	http    *http.Client
	mu      sync.Mutex
	logged  bool
	user    string
	pass    string
}

type ipaError struct {
	Code    int    `json:"code"`
	Name    string `json:"name"`
	Message string `json:"message"`
}

func (e *ipaError) Error() string { return fmt.Sprintf("%s (%d): %s", e.Name, e.Code, e.Message) }

// newIPAClient reads the connection from FREEIPA_HOST, FREEIPA_USERNAME,
// FREEIPA_PASSWORD, FREEIPA_CA_CERT and FREEIPA_INSECURE.
func newIPAClient(version, jsonReferer string, envProxy bool) (*ipaClient, error) {
	host := os.Getenv("FREEIPA_HOST")
	if host == "" {
		return nil, errors.New("FREEIPA_HOST is not set")
	}
	insecure := os.Getenv("FREEIPA_INSECURE")
	tlsCfg := &tls.Config{InsecureSkipVerify: insecure == "1" || insecure == "true"}
	if ca := os.Getenv("FREEIPA_CA_CERT"); ca != "" {
		pem, err := os.ReadFile(ca)
		if err != nil {
			return nil, fmt.Errorf("reading the CA file: %w", err)
		}
		pool := x509.NewCertPool()
		if !pool.AppendCertsFromPEM(pem) {
			return nil, fmt.Errorf("no certificate in %s", ca)
		}
		tlsCfg.RootCAs = pool
	}
	jar, _ := cookiejar.New(nil)
	tr := &http.Transport{TLSClientConfig: tlsCfg, MaxIdleConnsPerHost: 16, ForceAttemptHTTP2: false}
	if envProxy {
		tr.Proxy = http.ProxyFromEnvironment
	}
	return &ipaClient{
		base:    "https://" + host,
		version: version,
		referer: "https://" + host + jsonReferer,
		http:    &http.Client{Transport: tr, Jar: jar},
		user:    os.Getenv("FREEIPA_USERNAME"),
		pass:    os.Getenv("FREEIPA_PASSWORD"),
	}, nil
}

func (c *ipaClient) login() error {
	c.mu.Lock()
	defer c.mu.Unlock()
	if c.logged {
		return nil
	}
	form := url.Values{"user": {c.user}, "password": {c.pass}}
	req, err := http.NewRequest(http.MethodPost, c.base+"/ipa/session/login_password", strings.NewReader(form.Encode()))
	if err != nil {
		return err
	}
	req.Header.Set("Content-Type", "application/x-www-form-urlencoded")
	req.Header.Set("Accept", "text/plain")
	req.Header.Set("Referer", c.base+"/ipa")
	resp, err := c.http.Do(req)
	if err != nil {
		return fmt.Errorf("login: %w", err)
	}
	_, _ = io.Copy(io.Discard, resp.Body)
	resp.Body.Close()
	if resp.StatusCode != http.StatusOK {
		return fmt.Errorf("login: HTTP %d", resp.StatusCode)
	}
	c.logged = true
	return nil
}

// call runs one command and decodes its "result" into out.
func (c *ipaClient) call(method string, opts map[string]interface{}, out interface{}) error {
	opts["version"] = c.version
	body, err := json.Marshal(map[string]interface{}{"method": method, "params": []interface{}{[]interface{}{}, opts}})
	if err != nil {
		return err
	}
	req, err := http.NewRequest(http.MethodPost, c.base+"/ipa/session/json", bytes.NewReader(body))
	if err != nil {
		return err
	}
	req.Header.Set("Content-Type", "application/json")
	req.Header.Set("Accept", "application/json")
	req.Header.Set("Referer", c.referer)
	resp, err := c.http.Do(req)
	if err != nil {
		return fmt.Errorf("%s: %w", method, err)
	}
	defer resp.Body.Close()
	if resp.StatusCode != http.StatusOK {
		_, _ = io.Copy(io.Discard, resp.Body)
		return fmt.Errorf("%s: HTTP %d", method, resp.StatusCode)
	}
	var reply struct {
		Result json.RawMessage `json:"result"`
		Error  *ipaError       `json:"error"`
	}
	if err := json.NewDecoder(resp.Body).Decode(&reply); err != nil {
		return fmt.Errorf("%s: %w", method, err)
	}
	if reply.Error != nil {
		return reply.Error
	}
	if out == nil {
		return nil
	}
	return json.Unmarshal(reply.Result, out)
}

func isNotFound(err error) bool {
	var e *ipaError
	return errors.As(err, &e) && e.Code == ipaNotFound
}
