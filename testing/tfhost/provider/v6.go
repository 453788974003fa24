package provider

import (
	"context"
	"fmt"
	"sync"
	"time"

	"github.com/zclconf/go-cty/cty"
	ctyjson "github.com/zclconf/go-cty/cty/json"
	"google.golang.org/grpc"

	"tfhost/diag"
	proto "tfhost/internal/tfplugin6"
	"tfhost/schema"
)

type v6Client struct {
	client proto.ProviderClient
	trace  func(Event)

	mu      sync.RWMutex
	schemas *Schemas
}

// NewV6 speaks protocol 6 over conn; trace, if set, sees every call.
func NewV6(conn grpc.ClientConnInterface, trace func(Event)) Client {
	return &v6Client{client: proto.NewProviderClient(conn), trace: trace}
}

func (c *v6Client) Protocol() int { return 6 }

func (c *v6Client) SetSchemas(s *Schemas) {
	c.mu.Lock()
	c.schemas = s
	c.mu.Unlock()
}

func (c *v6Client) getSchemas() *Schemas {
	c.mu.RLock()
	defer c.mu.RUnlock()
	return c.schemas
}

func (c *v6Client) emit(e Event) {
	if c.trace != nil {
		c.trace(e)
	}
}

func (c *v6Client) GetProviderSchema() (*Schemas, diag.Diagnostics) {
	// Terraform allows schema answers up to 64 MiB.
	resp, err := c.client.GetProviderSchema(context.Background(), &proto.GetProviderSchema_Request{},
		grpc.MaxCallRecvMsgSize(64<<20))
	if err != nil {
		ds := diag.Diagnostics{grpcDiag(6, "GetProviderSchema", err)}
		c.emit(Event{RPC: "GetProviderSchema", Diags: ds})
		return nil, ds
	}
	ds := diagsFromProto6(resp.Diagnostics)
	s := &Schemas{
		Resources:   map[string]schema.Resource{},
		DataSources: map[string]schema.Resource{},
	}
	conv := func(what string, ps *proto.Schema) schema.Resource {
		if ps == nil {
			return schema.Resource{Block: &schema.Block{}}
		}
		b, errs := block6(ps.Block)
		for _, e := range errs {
			s.ConversionErrors = append(s.ConversionErrors, fmt.Errorf("%s: %w", what, e))
		}
		return schema.Resource{Version: ps.Version, Block: b}
	}
	s.Provider = conv("provider", resp.Provider)
	if resp.ProviderMeta != nil {
		s.ProviderMeta = conv("provider_meta", resp.ProviderMeta).Block
	}
	for name, ps := range resp.ResourceSchemas {
		s.Resources[name] = conv(fmt.Sprintf("managed resource type %q", name), ps)
	}
	for name, ps := range resp.DataSourceSchemas {
		s.DataSources[name] = conv(fmt.Sprintf("data source %q", name), ps)
	}
	for name := range resp.EphemeralResourceSchemas {
		s.EphemeralTypes = append(s.EphemeralTypes, name)
	}
	if sc := resp.ServerCapabilities; sc != nil {
		s.Capabilities = ServerCapabilities{
			PlanDestroy:               sc.PlanDestroy,
			GetProviderSchemaOptional: sc.GetProviderSchemaOptional,
			MoveResourceState:         sc.MoveResourceState,
			GenerateResourceConfig:    sc.GenerateResourceConfig,
		}
	}
	c.emit(Event{RPC: "GetProviderSchema", Diags: ds})
	if !ds.HasErrors() {
		c.SetSchemas(s)
	}
	return s, ds
}

func (c *v6Client) GetResourceIdentitySchemas() (map[string]IdentitySchema, bool, diag.Diagnostics) {
	resp, err := c.client.GetResourceIdentitySchemas(context.Background(), &proto.GetResourceIdentitySchemas_Request{})
	if err != nil {
		if isUnimplemented(err) {
			c.emit(Event{RPC: "GetResourceIdentitySchemas", Fields: map[string]interface{}{"unimplemented": true}})
			return nil, true, nil
		}
		ds := diag.Diagnostics{grpcDiag(6, "GetResourceIdentitySchemas", err)}
		c.emit(Event{RPC: "GetResourceIdentitySchemas", Diags: ds})
		return nil, false, ds
	}
	ds := diagsFromProto6(resp.Diagnostics)
	out := map[string]IdentitySchema{}
	for name, is := range resp.IdentitySchemas {
		s := IdentitySchema{Version: is.Version, Attributes: map[string]cty.Type{}}
		for _, a := range is.IdentityAttributes {
			ty, err := ctyjson.UnmarshalType(a.Type)
			if err != nil {
				ds = append(ds, diag.Errorf("Invalid identity schema", "The identity attribute %s.%s has an invalid type: %s.", name, a.Name, err))
				continue
			}
			s.Attributes[a.Name] = ty
		}
		out[name] = s
	}
	c.emit(Event{RPC: "GetResourceIdentitySchemas", Diags: ds})
	return out, false, ds
}

func clientCaps6() *proto.ClientCapabilities {
	return &proto.ClientCapabilities{
		DeferralAllowed:            false,
		WriteOnlyAttributesAllowed: true,
		StorePlannedPrivate:        true,
		ComputedBlocksAllowed:      true,
	}
}

func dv6(v cty.Value, ty cty.Type) (*proto.DynamicValue, error) {
	b, err := encodeValue(v, ty)
	if err != nil {
		return nil, err
	}
	return &proto.DynamicValue{Msgpack: b}, nil
}

func undv6(dv *proto.DynamicValue, ty cty.Type) (cty.Value, []byte, []byte, error) {
	if dv == nil {
		return cty.NullVal(ty), nil, nil, nil
	}
	v, _, err := decodeValue(dv.Msgpack, dv.Json, ty)
	return v, dv.Msgpack, dv.Json, err
}

func (c *v6Client) ValidateProviderConfig(config cty.Value) diag.Diagnostics {
	s := c.getSchemas()
	cfg, err := dv6(config, s.Provider.Block.ImpliedType())
	if err != nil {
		return diag.Diagnostics{diag.FromError(err)}
	}
	resp, err := c.client.ValidateProviderConfig(context.Background(), &proto.ValidateProviderConfig_Request{Config: cfg})
	var ds diag.Diagnostics
	if err != nil {
		ds = diag.Diagnostics{grpcDiag(6, "ValidateProviderConfig", err)}
	} else {
		ds = diagsFromProto6(resp.Diagnostics)
	}
	c.emit(Event{RPC: "ValidateProviderConfig", Fields: map[string]interface{}{"config": config}, Diags: ds})
	return ds
}

func (c *v6Client) ValidateResourceConfig(addr, typeName string, config cty.Value) diag.Diagnostics {
	rs, ok := c.getSchemas().Resources[typeName]
	if !ok {
		return diag.Diagnostics{unknownType("resource type", typeName)}
	}
	cfg, err := dv6(config, rs.Block.ImpliedType())
	if err != nil {
		return diag.Diagnostics{diag.FromError(err)}
	}
	resp, err := c.client.ValidateResourceConfig(context.Background(), &proto.ValidateResourceConfig_Request{
		TypeName: typeName, Config: cfg, ClientCapabilities: clientCaps6(),
	})
	var ds diag.Diagnostics
	if err != nil {
		ds = diag.Diagnostics{grpcDiag(6, "ValidateResourceConfig", err)}
	} else {
		ds = diagsFromProto6(resp.Diagnostics)
	}
	c.emit(Event{RPC: "ValidateResourceConfig", TypeName: typeName, Addr: addr, Fields: map[string]interface{}{"config": config}, Diags: ds})
	return ds
}

func (c *v6Client) ValidateDataResourceConfig(addr, typeName string, config cty.Value) diag.Diagnostics {
	rs, ok := c.getSchemas().DataSources[typeName]
	if !ok {
		return diag.Diagnostics{unknownType("data source", typeName)}
	}
	cfg, err := dv6(config, rs.Block.ImpliedType())
	if err != nil {
		return diag.Diagnostics{diag.FromError(err)}
	}
	resp, err := c.client.ValidateDataResourceConfig(context.Background(), &proto.ValidateDataResourceConfig_Request{
		TypeName: typeName, Config: cfg,
	})
	var ds diag.Diagnostics
	if err != nil {
		ds = diag.Diagnostics{grpcDiag(6, "ValidateDataResourceConfig", err)}
	} else {
		ds = diagsFromProto6(resp.Diagnostics)
	}
	c.emit(Event{RPC: "ValidateDataResourceConfig", TypeName: typeName, Addr: addr, Fields: map[string]interface{}{"config": config}, Diags: ds})
	return ds
}

func (c *v6Client) ConfigureProvider(config cty.Value) diag.Diagnostics {
	s := c.getSchemas()
	cfg, err := dv6(config, s.Provider.Block.ImpliedType())
	if err != nil {
		return diag.Diagnostics{diag.FromError(err)}
	}
	resp, err := c.client.ConfigureProvider(context.Background(), &proto.ConfigureProvider_Request{
		TerraformVersion: TerraformVersion, Config: cfg, ClientCapabilities: clientCaps6(),
	})
	var ds diag.Diagnostics
	if err != nil {
		ds = diag.Diagnostics{grpcDiag(6, "ConfigureProvider", err)}
	} else {
		ds = diagsFromProto6(resp.Diagnostics)
	}
	c.emit(Event{RPC: "ConfigureProvider", Fields: map[string]interface{}{"config": config}, Diags: ds})
	return ds
}

func (c *v6Client) UpgradeResourceState(req UpgradeRequest) (cty.Value, diag.Diagnostics) {
	rs, ok := c.getSchemas().Resources[req.TypeName]
	if !ok {
		return cty.NilVal, diag.Diagnostics{unknownType("resource type", req.TypeName)}
	}
	ty := rs.Block.ImpliedType()
	resp, err := c.client.UpgradeResourceState(context.Background(), &proto.UpgradeResourceState_Request{
		TypeName: req.TypeName, Version: req.Version, RawState: &proto.RawState{Json: req.RawJSON},
	})
	ev := Event{RPC: "UpgradeResourceState", TypeName: req.TypeName, Addr: req.Addr,
		Fields: map[string]interface{}{"version": req.Version, "raw_state": string(req.RawJSON)}}
	if err != nil {
		ev.Diags = diag.Diagnostics{grpcDiag(6, "UpgradeResourceState", err)}
		c.emit(ev)
		return cty.NilVal, ev.Diags
	}
	ds := diagsFromProto6(resp.Diagnostics)
	v, _, _, derr := undv6(resp.UpgradedState, ty)
	if derr != nil {
		ds = append(ds, diag.FromError(derr))
	}
	ev.Fields["upgraded_state"] = v
	ev.Diags = ds
	c.emit(ev)
	return v, ds
}

func (c *v6Client) ReadResource(req ReadRequest) ReadResponse {
	rs, ok := c.getSchemas().Resources[req.TypeName]
	if !ok {
		return ReadResponse{Diags: diag.Diagnostics{unknownType("resource type", req.TypeName)}}
	}
	ty := rs.Block.ImpliedType()
	cur, err := dv6(req.Current, ty)
	if err != nil {
		return ReadResponse{Diags: diag.Diagnostics{diag.FromError(err)}}
	}
	meta, _ := dv6(cty.NilVal, c.metaType())
	resp, err := c.client.ReadResource(context.Background(), &proto.ReadResource_Request{
		TypeName: req.TypeName, CurrentState: cur, Private: req.Private, ProviderMeta: meta,
		ClientCapabilities: clientCaps6(),
	})
	ev := Event{RPC: "ReadResource", TypeName: req.TypeName, Addr: req.Addr,
		Fields: map[string]interface{}{"current_state": req.Current, "private": req.Private}}
	if err != nil {
		ev.Diags = diag.Diagnostics{grpcDiag(6, "ReadResource", err)}
		c.emit(ev)
		return ReadResponse{Diags: ev.Diags}
	}
	out := ReadResponse{Private: resp.Private, Deferred: resp.Deferred != nil, Diags: diagsFromProto6(resp.Diagnostics)}
	v, _, _, derr := undv6(resp.NewState, ty)
	if derr != nil {
		out.Diags = append(out.Diags, diag.FromError(derr))
	}
	out.NewState = v
	ev.Fields["new_state"], ev.Fields["new_private"] = v, resp.Private
	ev.Diags = out.Diags
	c.emit(ev)
	return out
}

func (c *v6Client) metaType() cty.Type {
	if s := c.getSchemas(); s != nil && s.ProviderMeta != nil {
		return s.ProviderMeta.ImpliedType()
	}
	return cty.EmptyObject
}

func (c *v6Client) PlanResourceChange(req PlanRequest) PlanResponse {
	rs, ok := c.getSchemas().Resources[req.TypeName]
	if !ok {
		return PlanResponse{Diags: diag.Diagnostics{unknownType("resource type", req.TypeName)}}
	}
	ty := rs.Block.ImpliedType()
	var encErr error
	enc := func(v cty.Value) *proto.DynamicValue {
		d, err := dv6(v, ty)
		if err != nil && encErr == nil {
			encErr = err
		}
		return d
	}
	preq := &proto.PlanResourceChange_Request{
		TypeName: req.TypeName, PriorState: enc(req.Prior), ProposedNewState: enc(req.Proposed),
		Config: enc(req.Config), PriorPrivate: req.PriorPrivate, PlannedPrivate: req.PlannedPrivate,
		ClientCapabilities: clientCaps6(),
	}
	preq.ProviderMeta, _ = dv6(cty.NilVal, c.metaType())
	if encErr != nil {
		return PlanResponse{Diags: diag.Diagnostics{diag.FromError(encErr)}}
	}
	resp, err := c.client.PlanResourceChange(context.Background(), preq)
	ev := Event{RPC: "PlanResourceChange", TypeName: req.TypeName, Addr: req.Addr,
		Fields: map[string]interface{}{"prior_state": req.Prior, "proposed_new_state": req.Proposed,
			"config": req.Config, "prior_private": req.PriorPrivate, "planned_private": req.PlannedPrivate}}
	if err != nil {
		ev.Diags = diag.Diagnostics{grpcDiag(6, "PlanResourceChange", err)}
		c.emit(ev)
		return PlanResponse{Diags: ev.Diags}
	}
	out := PlanResponse{
		PlannedPrivate: resp.PlannedPrivate, LegacyTypeSystem: resp.LegacyTypeSystem,
		Deferred: resp.Deferred != nil, Diags: diagsFromProto6(resp.Diagnostics),
	}
	if resp.PlannedState != nil {
		v, rfs, derr := decodeValue(resp.PlannedState.Msgpack, resp.PlannedState.Json, ty)
		if derr != nil {
			out.Diags = append(out.Diags, diag.FromError(derr))
		}
		out.Planned, out.Refinements = v, rfs
	} else {
		out.Planned = cty.NullVal(ty)
	}
	for _, p := range resp.RequiresReplace {
		out.RequiresReplace = append(out.RequiresReplace, pathFromProto6(p))
	}
	ev.Fields["planned_state"], ev.Fields["requires_replace"] = out.Planned, out.RequiresReplace
	ev.Fields["planned_private_out"], ev.Fields["legacy_type_system"] = resp.PlannedPrivate, resp.LegacyTypeSystem
	ev.Diags = out.Diags
	c.emit(ev)
	return out
}

func (c *v6Client) ApplyResourceChange(req ApplyRequest) ApplyResponse {
	rs, ok := c.getSchemas().Resources[req.TypeName]
	if !ok {
		return ApplyResponse{Diags: diag.Diagnostics{unknownType("resource type", req.TypeName)}}
	}
	ty := rs.Block.ImpliedType()
	var encErr error
	enc := func(v cty.Value) *proto.DynamicValue {
		d, err := dv6(v, ty)
		if err != nil && encErr == nil {
			encErr = err
		}
		return d
	}
	areq := &proto.ApplyResourceChange_Request{
		TypeName: req.TypeName, PriorState: enc(req.Prior), PlannedState: enc(req.Planned),
		Config: enc(req.Config), PlannedPrivate: req.PlannedPrivate,
	}
	areq.ProviderMeta, _ = dv6(cty.NilVal, c.metaType())
	if encErr != nil {
		return ApplyResponse{Diags: diag.Diagnostics{diag.FromError(encErr)}}
	}
	started := time.Now().UnixMicro()
	resp, err := c.client.ApplyResourceChange(context.Background(), areq)
	ev := Event{RPC: "ApplyResourceChange", TypeName: req.TypeName, Addr: req.Addr,
		Fields: map[string]interface{}{"prior_state": req.Prior, "planned_state": req.Planned,
			"config": req.Config, "planned_private": req.PlannedPrivate,
			"started_us": started, "finished_us": time.Now().UnixMicro()}}
	if err != nil {
		ev.Diags = diag.Diagnostics{grpcDiag(6, "ApplyResourceChange", err)}
		c.emit(ev)
		return ApplyResponse{Diags: ev.Diags}
	}
	out := ApplyResponse{Private: resp.Private, LegacyTypeSystem: resp.LegacyTypeSystem, Diags: diagsFromProto6(resp.Diagnostics)}
	v, _, _, derr := undv6(resp.NewState, ty)
	if derr != nil {
		out.Diags = append(out.Diags, diag.FromError(derr))
	}
	out.NewState = v
	ev.Fields["new_state"], ev.Fields["private"], ev.Fields["legacy_type_system"] = v, resp.Private, resp.LegacyTypeSystem
	ev.Diags = out.Diags
	c.emit(ev)
	return out
}

func (c *v6Client) ImportResourceState(addr, typeName, id string) ImportResponse {
	resp, err := c.client.ImportResourceState(context.Background(), &proto.ImportResourceState_Request{
		TypeName: typeName, Id: id, ClientCapabilities: clientCaps6(),
	})
	ev := Event{RPC: "ImportResourceState", TypeName: typeName, Addr: addr, Fields: map[string]interface{}{"id": id}}
	if err != nil {
		ev.Diags = diag.Diagnostics{grpcDiag(6, "ImportResourceState", err)}
		c.emit(ev)
		return ImportResponse{Diags: ev.Diags}
	}
	out := ImportResponse{Deferred: resp.Deferred != nil, Diags: diagsFromProto6(resp.Diagnostics)}
	var states []interface{}
	for _, ir := range resp.ImportedResources {
		rs, ok := c.getSchemas().Resources[ir.TypeName]
		if !ok {
			if ir.TypeName != "" {
				out.Diags = append(out.Diags, unknownType("resource type", ir.TypeName))
			}
			out.Imported = append(out.Imported, ImportedResource{TypeName: ir.TypeName, Private: ir.Private})
			continue
		}
		v, _, _, derr := undv6(ir.State, rs.Block.ImpliedType())
		if derr != nil {
			out.Diags = append(out.Diags, diag.FromError(derr))
		}
		out.Imported = append(out.Imported, ImportedResource{TypeName: ir.TypeName, State: v, Private: ir.Private})
		states = append(states, map[string]interface{}{"type_name": ir.TypeName, "state": v})
	}
	ev.Fields["imported_resources"] = states
	ev.Diags = out.Diags
	c.emit(ev)
	return out
}

func (c *v6Client) ReadDataSource(addr, typeName string, config cty.Value) ReadDataResponse {
	rs, ok := c.getSchemas().DataSources[typeName]
	if !ok {
		return ReadDataResponse{Diags: diag.Diagnostics{unknownType("data source", typeName)}}
	}
	ty := rs.Block.ImpliedType()
	cfg, err := dv6(config, ty)
	if err != nil {
		return ReadDataResponse{Diags: diag.Diagnostics{diag.FromError(err)}}
	}
	meta, _ := dv6(cty.NilVal, c.metaType())
	resp, err := c.client.ReadDataSource(context.Background(), &proto.ReadDataSource_Request{
		TypeName: typeName, Config: cfg, ProviderMeta: meta, ClientCapabilities: clientCaps6(),
	})
	ev := Event{RPC: "ReadDataSource", TypeName: typeName, Addr: addr, Fields: map[string]interface{}{"config": config}}
	if err != nil {
		ev.Diags = diag.Diagnostics{grpcDiag(6, "ReadDataSource", err)}
		c.emit(ev)
		return ReadDataResponse{Diags: ev.Diags}
	}
	out := ReadDataResponse{Deferred: resp.Deferred != nil, Diags: diagsFromProto6(resp.Diagnostics)}
	v, _, _, derr := undv6(resp.State, ty)
	if derr != nil {
		out.Diags = append(out.Diags, diag.FromError(derr))
	}
	out.State = v
	ev.Fields["state"] = v
	ev.Diags = out.Diags
	c.emit(ev)
	return out
}

func (c *v6Client) StopProvider() (string, diag.Diagnostics) {
	resp, err := c.client.StopProvider(context.Background(), &proto.StopProvider_Request{})
	if err != nil {
		// Sent all the same: a provider that stops its running call at once
		// may be ended with the walk before this reply arrives.
		c.emit(Event{RPC: "StopProvider", Fields: map[string]interface{}{"transport_error": err.Error()}})
		return "", diag.Diagnostics{grpcDiag(6, "Stop", err)}
	}
	c.emit(Event{RPC: "StopProvider", Fields: map[string]interface{}{"error": resp.Error}})
	return resp.Error, nil
}

func diagsFromProto6(in []*proto.Diagnostic) diag.Diagnostics {
	var out diag.Diagnostics
	for _, d := range in {
		sev := diag.Invalid
		switch d.Severity {
		case proto.Diagnostic_ERROR:
			sev = diag.Error
		case proto.Diagnostic_WARNING:
			sev = diag.Warning
		}
		out = append(out, diag.Diagnostic{
			Severity: sev, Summary: d.Summary, Detail: d.Detail, Path: pathFromProto6(d.Attribute),
		})
	}
	return out
}

func pathFromProto6(ap *proto.AttributePath) cty.Path {
	if ap == nil {
		return nil
	}
	var p cty.Path
	for _, step := range ap.Steps {
		switch sel := step.Selector.(type) {
		case *proto.AttributePath_Step_AttributeName:
			p = append(p, cty.GetAttrStep{Name: sel.AttributeName})
		case *proto.AttributePath_Step_ElementKeyString:
			p = append(p, cty.IndexStep{Key: cty.StringVal(sel.ElementKeyString)})
		case *proto.AttributePath_Step_ElementKeyInt:
			p = append(p, cty.IndexStep{Key: cty.NumberIntVal(sel.ElementKeyInt)})
		}
	}
	return p
}

func block6(b *proto.Schema_Block) (*schema.Block, []error) {
	out := &schema.Block{Attributes: map[string]*schema.Attribute{}, BlockTypes: map[string]*schema.NestedBlock{}}
	if b == nil {
		return out, nil
	}
	var errs []error
	out.Description, out.Deprecated, out.DeprecationMessage, out.Computed = b.Description, b.Deprecated, b.DeprecationMessage, b.Computed
	for _, a := range b.Attributes {
		attr, aerrs := attribute6(a)
		errs = append(errs, aerrs...)
		out.Attributes[a.Name] = attr
	}
	for _, nb := range b.BlockTypes {
		inner, berrs := block6(nb.Block)
		errs = append(errs, berrs...)
		out.BlockTypes[nb.TypeName] = &schema.NestedBlock{
			Block: *inner, Nesting: nesting6(nb.Nesting), MinItems: int(nb.MinItems), MaxItems: int(nb.MaxItems),
		}
	}
	return out, errs
}

func attribute6(a *proto.Schema_Attribute) (*schema.Attribute, []error) {
	out := &schema.Attribute{
		Required: a.Required, Optional: a.Optional, Computed: a.Computed, Sensitive: a.Sensitive,
		WriteOnly: a.WriteOnly, Description: a.Description, Deprecated: a.Deprecated,
		DeprecationMessage: a.DeprecationMessage,
	}
	var errs []error
	if len(a.Type) > 0 {
		ty, err := ctyjson.UnmarshalType(a.Type)
		if err != nil {
			errs = append(errs, fmt.Errorf("attribute %q has invalid type %s: %w", a.Name, a.Type, err))
		} else {
			out.Type = ty
		}
	}
	if nt := a.NestedType; nt != nil {
		obj := &schema.Object{Attributes: map[string]*schema.Attribute{}}
		switch nt.Nesting {
		case proto.Schema_Object_SINGLE:
			obj.Nesting = schema.NestingSingle
		case proto.Schema_Object_LIST:
			obj.Nesting = schema.NestingList
		case proto.Schema_Object_SET:
			obj.Nesting = schema.NestingSet
		case proto.Schema_Object_MAP:
			obj.Nesting = schema.NestingMap
		}
		for _, ia := range nt.Attributes {
			inner, ierrs := attribute6(ia)
			errs = append(errs, ierrs...)
			obj.Attributes[ia.Name] = inner
		}
		out.NestedType = obj
	}
	return out, errs
}

func nesting6(n proto.Schema_NestedBlock_NestingMode) schema.NestingMode {
	switch n {
	case proto.Schema_NestedBlock_SINGLE:
		return schema.NestingSingle
	case proto.Schema_NestedBlock_GROUP:
		return schema.NestingGroup
	case proto.Schema_NestedBlock_LIST:
		return schema.NestingList
	case proto.Schema_NestedBlock_SET:
		return schema.NestingSet
	case proto.Schema_NestedBlock_MAP:
		return schema.NestingMap
	}
	return schema.NestingInvalid
}

// unknownType fails a call for a type the schema lacks, before any RPC.
func unknownType(kind, name string) diag.Diagnostic {
	return diag.FromError(fmt.Errorf("unknown %s %q", kind, name))
}
