package main

import (
	"context"

	"github.com/zclconf/go-cty/cty"
	ctyjson "github.com/zclconf/go-cty/cty/json"
	"github.com/zclconf/go-cty/cty/msgpack"

	proto "tfhost/internal/tfplugin6"
)

type server6 struct {
	proto.UnimplementedProviderServer
	core *core
}

func schema6(attrs []attr, version int64) *proto.Schema {
	b := &proto.Schema_Block{Version: version}
	for _, a := range attrs {
		ty, _ := ctyjson.MarshalType(a.ty)
		pa := &proto.Schema_Attribute{Name: a.name, Type: ty, Required: a.required, Optional: a.optional, Computed: a.computed,
			Sensitive: a.sensitive}
		if a.deprecation != "" {
			pa.Deprecated, pa.DeprecationMessage = true, a.deprecation
		}
		b.Attributes = append(b.Attributes, pa)
	}
	return &proto.Schema{Version: version, Block: b}
}

func diags6(ds []diagnostic) []*proto.Diagnostic {
	var out []*proto.Diagnostic
	for _, d := range ds {
		pd := &proto.Diagnostic{Severity: proto.Diagnostic_Severity(d.severity), Summary: d.summary, Detail: d.detail}
		if d.attr != "" {
			pd.Attribute = &proto.AttributePath{Steps: []*proto.AttributePath_Step{
				{Selector: &proto.AttributePath_Step_AttributeName{AttributeName: d.attr}}}}
		}
		out = append(out, pd)
	}
	return out
}

func decode6(dv *proto.DynamicValue, ty cty.Type) (cty.Value, []diagnostic) {
	if dv == nil || len(dv.Msgpack) == 0 {
		return cty.NullVal(ty), nil
	}
	v, err := msgpack.Unmarshal(dv.Msgpack, ty)
	if err != nil {
		return cty.NilVal, []diagnostic{{severity: severityError, summary: "Unable to decode value", detail: err.Error()}}
	}
	return v, nil
}

func encode6(v cty.Value, ty cty.Type) *proto.DynamicValue {
	b, err := msgpack.Marshal(v, ty)
	if err != nil {
		panic(err)
	}
	return &proto.DynamicValue{Msgpack: b}
}

func (s *server6) GetProviderSchema(context.Context, *proto.GetProviderSchema_Request) (*proto.GetProviderSchema_Response, error) {
	s.core.logBadLine()
	s.core.log.Debug("GetProviderSchema")
	resp := &proto.GetProviderSchema_Response{
		Provider:           schema6(s.core.ipa6.providerSchema(), 0),
		ResourceSchemas:    map[string]*proto.Schema{resourceType: schema6(s.core.resourceSchema(), schemaVersion)},
		DataSourceSchemas:  map[string]*proto.Schema{resourceType: schema6(dataAttrs, 0)},
		ServerCapabilities: &proto.ServerCapabilities{PlanDestroy: true, GetProviderSchemaOptional: s.core.ipa6.schemaOptional()},
	}
	s.ipaSchemas(resp.ResourceSchemas)
	return resp, nil
}

func (s *server6) ValidateProviderConfig(_ context.Context, req *proto.ValidateProviderConfig_Request) (*proto.ValidateProviderConfig_Response, error) {
	_, ds := decode6(req.Config, s.core.ipa6.providerType())
	return &proto.ValidateProviderConfig_Response{Diagnostics: diags6(ds)}, nil
}

func (s *server6) ConfigureProvider(_ context.Context, req *proto.ConfigureProvider_Request) (*proto.ConfigureProvider_Response, error) {
	_, ds := decode6(req.Config, s.core.ipa6.providerType())
	if ds == nil {
		ds = s.core.ipa6.configure()
	}
	return &proto.ConfigureProvider_Response{Diagnostics: diags6(ds)}, nil
}

func (s *server6) ValidateResourceConfig(_ context.Context, req *proto.ValidateResourceConfig_Request) (*proto.ValidateResourceConfig_Response, error) {
	if k := s.core.ipa6.kind(req.TypeName); k != nil {
		return s.ipaValidate(k, req)
	}
	cfg, ds := decode6(req.Config, resourceTy)
	if ds == nil {
		ds = s.core.validateResource(cfg)
	}
	return &proto.ValidateResourceConfig_Response{Diagnostics: diags6(ds)}, nil
}

func (s *server6) ValidateDataResourceConfig(_ context.Context, req *proto.ValidateDataResourceConfig_Request) (*proto.ValidateDataResourceConfig_Response, error) {
	_, ds := decode6(req.Config, dataTy)
	return &proto.ValidateDataResourceConfig_Response{Diagnostics: diags6(ds)}, nil
}

func (s *server6) UpgradeResourceState(_ context.Context, req *proto.UpgradeResourceState_Request) (*proto.UpgradeResourceState_Response, error) {
	if k := s.core.ipa6.kind(req.TypeName); k != nil {
		return s.ipaUpgrade(k, req)
	}
	v, ds := s.core.upgrade(req.Version, req.RawState.GetJson())
	resp := &proto.UpgradeResourceState_Response{Diagnostics: diags6(ds)}
	if v != cty.NilVal {
		resp.UpgradedState = encode6(v, resourceTy)
	}
	return resp, nil
}

func (s *server6) ReadResource(_ context.Context, req *proto.ReadResource_Request) (*proto.ReadResource_Response, error) {
	if k := s.core.ipa6.kind(req.TypeName); k != nil {
		return s.ipaRead(k, req)
	}
	cur, ds := decode6(req.CurrentState, resourceTy)
	if ds != nil {
		return &proto.ReadResource_Response{Diagnostics: diags6(ds)}, nil
	}
	v, ds := s.core.read(cur)
	resp := &proto.ReadResource_Response{Diagnostics: diags6(ds), Private: req.Private}
	if v != cty.NilVal {
		resp.NewState = encode6(v, resourceTy)
	}
	return resp, nil
}

func (s *server6) PlanResourceChange(_ context.Context, req *proto.PlanResourceChange_Request) (*proto.PlanResourceChange_Response, error) {
	if k := s.core.ipa6.kind(req.TypeName); k != nil {
		return s.ipaPlan(k, req)
	}
	prior, ds1 := decode6(req.PriorState, resourceTy)
	proposed, ds2 := decode6(req.ProposedNewState, resourceTy)
	if ds := append(ds1, ds2...); ds != nil {
		return &proto.PlanResourceChange_Response{Diagnostics: diags6(ds)}, nil
	}
	planned, reqRep, ds := s.core.plan(prior, proposed)
	resp := &proto.PlanResourceChange_Response{PlannedState: encode6(planned, resourceTy), PlannedPrivate: req.PriorPrivate, Diagnostics: diags6(ds)}
	if s.core.breaks["plan-wrong-type"] && !planned.IsNull() {
		// An empty map decodes as an object without attributes.
		resp.PlannedState = &proto.DynamicValue{Msgpack: []byte{0x80}}
	}
	for _, p := range reqRep {
		ap := &proto.AttributePath{}
		for _, step := range p {
			ap.Steps = append(ap.Steps, &proto.AttributePath_Step{Selector: &proto.AttributePath_Step_AttributeName{AttributeName: step}})
		}
		resp.RequiresReplace = append(resp.RequiresReplace, ap)
	}
	return resp, nil
}

func (s *server6) ApplyResourceChange(_ context.Context, req *proto.ApplyResourceChange_Request) (*proto.ApplyResourceChange_Response, error) {
	if k := s.core.ipa6.kind(req.TypeName); k != nil {
		return s.ipaApply(k, req)
	}
	prior, ds1 := decode6(req.PriorState, resourceTy)
	planned, ds2 := decode6(req.PlannedState, resourceTy)
	if ds := append(ds1, ds2...); ds != nil {
		return &proto.ApplyResourceChange_Response{Diagnostics: diags6(ds)}, nil
	}
	v, ds := s.core.apply(prior, planned)
	return &proto.ApplyResourceChange_Response{NewState: encode6(v, resourceTy), Private: req.PlannedPrivate, Diagnostics: diags6(ds)}, nil
}

func (s *server6) ImportResourceState(_ context.Context, req *proto.ImportResourceState_Request) (*proto.ImportResourceState_Response, error) {
	resp := &proto.ImportResourceState_Response{}
	for _, v := range s.core.importState(req.Id) {
		resp.ImportedResources = append(resp.ImportedResources, &proto.ImportResourceState_ImportedResource{
			TypeName: req.TypeName, State: encode6(v, resourceTy)})
	}
	return resp, nil
}

func (s *server6) ReadDataSource(_ context.Context, req *proto.ReadDataSource_Request) (*proto.ReadDataSource_Response, error) {
	cfg, ds := decode6(req.Config, dataTy)
	if ds != nil {
		return &proto.ReadDataSource_Response{Diagnostics: diags6(ds)}, nil
	}
	v, ds := s.core.readData(cfg)
	resp := &proto.ReadDataSource_Response{Diagnostics: diags6(ds)}
	if v != cty.NilVal {
		resp.State = encode6(v, dataTy)
	}
	return resp, nil
}

func (s *server6) StopProvider(context.Context, *proto.StopProvider_Request) (*proto.StopProvider_Response, error) {
	s.core.stopProvider()
	return &proto.StopProvider_Response{}, nil
}
