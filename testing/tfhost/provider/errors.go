package provider

import (
	"fmt"

	"google.golang.org/grpc/codes"
	"google.golang.org/grpc/status"

	"tfhost/diag"
)

// grpcDiag reports a failed call the way the host's gRPC wrappers do;
// method is the host's own method name, which appears in the detail.
func grpcDiag(protocol int, method string, err error) diag.Diagnostic {
	pkg := "plugin6"
	if protocol == 5 {
		pkg = "plugin"
	}
	requestName := fmt.Sprintf("%s.(*GRPCProvider).%s", pkg, method)
	s, _ := status.FromError(err)
	switch s.Code() {
	case codes.Unavailable:
		return diag.Errorf("Plugin did not respond",
			"The plugin encountered an error, and failed to respond to the %s call. The plugin logs may contain more details.", requestName)
	case codes.Canceled:
		return diag.Errorf("Request cancelled", "The %s request was cancelled.", requestName)
	case codes.Unimplemented:
		return diag.Errorf("Unsupported plugin method", "The %s method is not supported by this plugin.", requestName)
	}
	return diag.Errorf("Plugin error", "The plugin returned an unexpected error from %s: %v", requestName, err)
}

func isUnimplemented(err error) bool {
	s, ok := status.FromError(err)
	return ok && s.Code() == codes.Unimplemented
}
