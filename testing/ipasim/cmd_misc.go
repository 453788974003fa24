package main

// miscCommands are the server-level commands: ping, batch and logout.
func miscCommands() []*command {
	return []*command{
		{name: "ping", run: func(c *call) (map[string]interface{}, *ipaError) {
			return map[string]interface{}{"summary": "IPA server version " + serverVersion + ". API version " + serverAPI.String()}, nil
		}},
		{name: "session_logout", run: func(c *call) (map[string]interface{}, *ipaError) {
			return map[string]interface{}{"result": nil}, nil
		}},
		{name: "batch", args: []*param{{name: "methods", typ: pAny, multi: true}},
			options: []*param{flagOpt("keeponly").noAttr()}, unlocked: true, run: batch},
	}
}

// batch runs each sub-command on its own; failures become entries, not errors.
func batch(c *call) (map[string]interface{}, *ipaError) {
	var results []interface{}
	list, _ := c.vals["methods"].([]interface{})
	for _, item := range list {
		req, _ := item.(map[string]interface{})
		method, _ := req["method"].(string)
		params, _ := req["params"].([]interface{})
		var args []interface{}
		options := map[string]interface{}{}
		if len(params) > 0 {
			args, _ = params[0].([]interface{})
		}
		if len(params) > 1 {
			if o, ok := params[1].(map[string]interface{}); ok {
				options = o
			}
		}
		if _, ok := options["version"]; !ok {
			options["version"] = c.ver.String()
		}
		out, err := c.sim.execute(method, args, options, c.principal, c.caller)
		if err != nil {
			results = append(results, map[string]interface{}{
				"error": err.Message, "error_code": err.Code, "error_name": err.Name, "error_kw": err.envelope()["data"],
			})
			continue
		}
		out["error"] = nil
		results = append(results, out)
	}
	if results == nil {
		results = []interface{}{}
	}
	return map[string]interface{}{"count": len(results), "results": results}, nil
}
