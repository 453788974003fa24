package main

func stageuserCommands() []*command                                                    { return nil }
func hostCommands() []*command                                                         { return nil }
func hostgroupCommands() []*command                                                    { return nil }
func serviceCommands() []*command                                                      { return nil }
func finishHost(c *call, e *entry, out map[string]interface{}, v view, mode string)    {}
func finishService(c *call, e *entry, out map[string]interface{}, v view, mode string) {}
func normalizeServicePrincipal(s string) string                                        { return s }
