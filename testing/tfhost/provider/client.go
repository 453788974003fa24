// Package provider is the host's side of the plugin protocol: one
// protocol-neutral client with thin adapters for protocol 5 and 6 that
// encode requests and decode responses against the provider's schemas.
package provider

import (
	"github.com/zclconf/go-cty/cty"

	"tfhost/diag"
	"tfhost/objchange"
	"tfhost/schema"
)

type ServerCapabilities struct {
	PlanDestroy               bool
	GetProviderSchemaOptional bool
	MoveResourceState         bool
	GenerateResourceConfig    bool
}

// Schemas is a provider's GetProviderSchema answer.
type Schemas struct {
	Provider        schema.Resource
	ProviderMeta    *schema.Block
	Resources       map[string]schema.Resource
	DataSources     map[string]schema.Resource
	Capabilities    ServerCapabilities
	EphemeralTypes  []string
	IdentityVersion map[string]int64
	// Problems found while converting the wire form (bad type JSON).
	ConversionErrors []error
}

// IdentitySchema is what the host needs of a resource identity schema.
type IdentitySchema struct {
	Version    int64
	Attributes map[string]cty.Type
}

// Event is one RPC as seen by the host, for the RPC log.
type Event struct {
	RPC      string
	TypeName string
	Addr     string
	Fields   map[string]interface{}
	Diags    diag.Diagnostics
}

type UpgradeRequest struct {
	Addr     string
	TypeName string
	Version  int64
	RawJSON  []byte
}

type ReadRequest struct {
	Addr     string
	TypeName string
	Current  cty.Value
	Private  []byte
}

type ReadResponse struct {
	NewState cty.Value
	Private  []byte
	Deferred bool
	Diags    diag.Diagnostics
}

type PlanRequest struct {
	Addr           string
	TypeName       string
	Prior          cty.Value
	Proposed       cty.Value
	Config         cty.Value
	PriorPrivate   []byte
	PlannedPrivate []byte
}

type PlanResponse struct {
	Planned          cty.Value
	Refinements      objchange.Refinements
	RequiresReplace  []cty.Path
	PlannedPrivate   []byte
	LegacyTypeSystem bool
	Deferred         bool
	Diags            diag.Diagnostics
}

type ApplyRequest struct {
	Addr           string
	TypeName       string
	Prior          cty.Value
	Planned        cty.Value
	Config         cty.Value
	PlannedPrivate []byte
}

type ApplyResponse struct {
	NewState         cty.Value
	Private          []byte
	LegacyTypeSystem bool
	Diags            diag.Diagnostics
}

type ImportedResource struct {
	TypeName string
	State    cty.Value
	Private  []byte
}

type ImportResponse struct {
	Imported []ImportedResource
	Deferred bool
	Diags    diag.Diagnostics
}

type ReadDataResponse struct {
	State    cty.Value
	Deferred bool
	Diags    diag.Diagnostics
}

// Client is a provider process seen through one protocol version.
type Client interface {
	Protocol() int
	GetProviderSchema() (*Schemas, diag.Diagnostics)
	// Identity schemas; unimplemented reports a provider without the RPC.
	GetResourceIdentitySchemas() (schemas map[string]IdentitySchema, unimplemented bool, diags diag.Diagnostics)
	// SetSchemas gives a process that skipped GetProviderSchema the cached
	// answer to decode against.
	SetSchemas(*Schemas)
	ValidateProviderConfig(config cty.Value) diag.Diagnostics
	ValidateResourceConfig(addr, typeName string, config cty.Value) diag.Diagnostics
	ValidateDataResourceConfig(addr, typeName string, config cty.Value) diag.Diagnostics
	ConfigureProvider(config cty.Value) diag.Diagnostics
	UpgradeResourceState(UpgradeRequest) (cty.Value, diag.Diagnostics)
	ReadResource(ReadRequest) ReadResponse
	PlanResourceChange(PlanRequest) PlanResponse
	ApplyResourceChange(ApplyRequest) ApplyResponse
	ImportResourceState(addr, typeName, id string) ImportResponse
	ReadDataSource(addr, typeName string, config cty.Value) ReadDataResponse
	StopProvider() (string, diag.Diagnostics)
}

// TerraformVersion is the version the host announces to providers.
const TerraformVersion = "1.15.9"
