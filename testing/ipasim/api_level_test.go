package main

import "testing"

// quillmoss's library sends "2.251": an older minor than the server's is
// served, with the encodings its level has; another major is refused.
func TestOlderMinorVersionIsServed(t *testing.T) {
	f := newFixture(t)
	status, reply := f.rawRPC(`{"method":"user_show","params":[["admin"],{"all":true,"version":"2.251"}]}`)
	if status != 200 || reply["error"] != nil {
		t.Fatalf("2.251 user_show: HTTP %d, error %v", status, reply["error"])
	}
	result, _ := reply["result"].(map[string]interface{})
	if result == nil || result["messages"] != nil {
		t.Errorf("2.251 user_show: result %v, want no VersionMissing message", result)
	}
	_, reply = f.rawRPC(`{"method":"user_show","params":[["admin"],{"version":"1.251"}]}`)
	errObj, _ := reply["error"].(map[string]interface{})
	if errObj == nil || errObj["name"] != "VersionError" ||
		errObj["message"] != "1.251 client incompatible with 2.254 server at 'https://ipa.example.test/ipa/xml'" {
		t.Errorf("1.251: error %v", errObj)
	}
}
