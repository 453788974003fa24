package main

import (
	ctyjson "github.com/zclconf/go-cty/cty/json"

	proto "tfhost/internal/tfplugin5"
)

// The FreeIPA types' answers over protocol 5.

// legacyCreatePrivate is what the legacy SDK plans as private data for a
// new object.
const legacyCreatePrivate = `{"_new_extra_shim":{}}`

func (s *server5) ipaSchemas(out map[string]*proto.Schema) {
	if !s.core.ipa5.enabled {
		return
	}
	for name, k := range s.core.ipa5.flavour.kinds {
		out[name] = schema5(k.attrs, 0)
	}
}

func (s *server5) ipaValidate(k *ipaKind, req *proto.ValidateResourceTypeConfig_Request) (*proto.ValidateResourceTypeConfig_Response, error) {
	_, ds := decode5(req.Config, k.ty)
	return &proto.ValidateResourceTypeConfig_Response{Diagnostics: diags5(ds)}, nil
}

func (s *server5) ipaUpgrade(k *ipaKind, req *proto.UpgradeResourceState_Request) (*proto.UpgradeResourceState_Response, error) {
	v, err := ctyjson.Unmarshal(req.RawState.GetJson(), k.ty)
	if err != nil {
		return &proto.UpgradeResourceState_Response{Diagnostics: diags5(ipaFail("Upgrade failed", err))}, nil
	}
	return &proto.UpgradeResourceState_Response{UpgradedState: encode5(v, k.ty)}, nil
}

func (s *server5) ipaRead(k *ipaKind, req *proto.ReadResource_Request) (*proto.ReadResource_Response, error) {
	cur, ds := decode5(req.CurrentState, k.ty)
	if ds != nil {
		return &proto.ReadResource_Response{Diagnostics: diags5(ds)}, nil
	}
	v, ds := s.core.ipa5.read(k, cur)
	resp := &proto.ReadResource_Response{Diagnostics: diags5(ds), Private: req.Private}
	if k.legacy {
		// As quillmoss's legacy half, the read answers without private data.
		resp.Private = nil
	}
	if ds == nil {
		resp.NewState = encode5(v, k.ty)
	}
	return resp, nil
}

func (s *server5) ipaPlan(k *ipaKind, req *proto.PlanResourceChange_Request) (*proto.PlanResourceChange_Response, error) {
	prior, ds1 := decode5(req.PriorState, k.ty)
	proposed, ds2 := decode5(req.ProposedNewState, k.ty)
	if ds := append(ds1, ds2...); ds != nil {
		return &proto.PlanResourceChange_Response{Diagnostics: diags5(ds)}, nil
	}
	planned, reqRep := s.core.ipa5.plan(k, prior, proposed)
	resp := &proto.PlanResourceChange_Response{PlannedState: encode5(planned, k.ty), PlannedPrivate: req.PriorPrivate}
	if k.legacy && !planned.IsNull() {
		resp.LegacyTypeSystem = true
		if prior.IsNull() {
			resp.PlannedPrivate = []byte(legacyCreatePrivate)
		}
	}
	for _, p := range reqRep {
		resp.RequiresReplace = append(resp.RequiresReplace, &proto.AttributePath{Steps: []*proto.AttributePath_Step{
			{Selector: &proto.AttributePath_Step_AttributeName{AttributeName: p[0]}}}})
	}
	return resp, nil
}

func (s *server5) ipaApply(k *ipaKind, req *proto.ApplyResourceChange_Request) (*proto.ApplyResourceChange_Response, error) {
	prior, ds1 := decode5(req.PriorState, k.ty)
	planned, ds2 := decode5(req.PlannedState, k.ty)
	if ds := append(ds1, ds2...); ds != nil {
		return &proto.ApplyResourceChange_Response{Diagnostics: diags5(ds)}, nil
	}
	v, ds := s.core.ipa5.apply(k, prior, planned)
	resp := &proto.ApplyResourceChange_Response{NewState: encode5(v, k.ty), Private: req.PlannedPrivate, Diagnostics: diags5(ds)}
	if k.legacy && !planned.IsNull() {
		resp.LegacyTypeSystem = true
		resp.Private = []byte("null")
	}
	return resp, nil
}
