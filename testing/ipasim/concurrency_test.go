package main

import (
	"fmt"
	"sync"
	"testing"
)

// Parallel writers must neither lose members nor hand out an id twice.
func TestConcurrentWritersKeepDirectoryConsistent(t *testing.T) {
	f := newFixture(t)
	f.ok("group_add", args("team"), nil)
	const workers, each = 8, 10
	var wg sync.WaitGroup
	errs := make(chan string, workers*each)
	for w := 0; w < workers; w++ {
		wg.Add(1)
		go func(w int) {
			defer wg.Done()
			for i := 0; i < each; i++ {
				uid := fmt.Sprintf("u%d-%d", w, i)
				if _, e := f.call("user_add", nil, kw{"uid": uid, "givenname": "U", "sn": "Ser"}); e != nil {
					errs <- fmt.Sprint(e)
				}
				if _, e := f.call("group_add_member", nil, kw{"cn": "team", "user": uid}); e != nil {
					errs <- fmt.Sprint(e)
				}
			}
		}(w)
	}
	wg.Wait()
	close(errs)
	for e := range errs {
		t.Error(e)
	}
	if n := len(strList(entryOf(f.ok("group_show", args("team"), nil))["member_user"])); n != workers*each {
		t.Fatalf("team has %d members, want %d", n, workers*each)
	}
	seen := map[string]string{}
	for _, r := range f.ok("user_find", args(""), kw{"sizelimit": 0})["result"].([]interface{}) {
		u := r.(map[string]interface{})
		id := strList(u["uidnumber"])[0]
		if other, dup := seen[id]; dup {
			t.Fatalf("uid number %s given to %v and %s", id, u["uid"], other)
		}
		seen[id] = fmt.Sprint(u["uid"])
	}
}

// Parallel adds to one DNS name must merge, not overwrite each other.
func TestConcurrentRecordAddsMerge(t *testing.T) {
	f := newFixture(t)
	f.ok("dnszone_add", nil, kw{"idnsname": "example.org"})
	const workers = 16
	var wg sync.WaitGroup
	for w := 0; w < workers; w++ {
		wg.Add(1)
		go func(w int) {
			defer wg.Done()
			if _, e := f.call("dnsrecord_add", nil, kw{"dnszoneidnsname": "example.org", "idnsname": "www",
				"arecord": fmt.Sprintf("192.0.2.%d", w+1)}); e != nil {
				t.Error(e)
			}
		}(w)
	}
	wg.Wait()
	got := strList(entryOf(f.ok("dnsrecord_show", nil, kw{"dnszoneidnsname": "example.org", "idnsname": "www"}))["arecord"])
	if len(got) != workers {
		t.Fatalf("www holds %d addresses, want %d: %v", len(got), workers, got)
	}
}
