package main

import (
	ctyjson "github.com/zclconf/go-cty/cty/json"

	proto "tfhost/internal/tfplugin6"
)

// The FreeIPA types' answers over protocol 6.

func (s *server6) ipaSchemas(out map[string]*proto.Schema) {
	if !s.core.ipa6.enabled {
		return
	}
	for name, k := range s.core.ipa6.flavour.kinds {
		out[name] = schema6(k.attrs, 0)
	}
}

func (s *server6) ipaValidate(k *ipaKind, req *proto.ValidateResourceConfig_Request) (*proto.ValidateResourceConfig_Response, error) {
	_, ds := decode6(req.Config, k.ty)
	return &proto.ValidateResourceConfig_Response{Diagnostics: diags6(ds)}, nil
}

func (s *server6) ipaUpgrade(k *ipaKind, req *proto.UpgradeResourceState_Request) (*proto.UpgradeResourceState_Response, error) {
	v, err := ctyjson.Unmarshal(req.RawState.GetJson(), k.ty)
	if err != nil {
		return &proto.UpgradeResourceState_Response{Diagnostics: diags6(ipaFail("Upgrade failed", err))}, nil
	}
	return &proto.UpgradeResourceState_Response{UpgradedState: encode6(v, k.ty)}, nil
}

func (s *server6) ipaRead(k *ipaKind, req *proto.ReadResource_Request) (*proto.ReadResource_Response, error) {
	cur, ds := decode6(req.CurrentState, k.ty)
	if ds != nil {
		return &proto.ReadResource_Response{Diagnostics: diags6(ds)}, nil
	}
	v, ds := s.core.ipa6.read(k, cur)
	resp := &proto.ReadResource_Response{Diagnostics: diags6(ds), Private: req.Private}
	if ds == nil {
		resp.NewState = encode6(v, k.ty)
	}
	return resp, nil
}

func (s *server6) ipaPlan(k *ipaKind, req *proto.PlanResourceChange_Request) (*proto.PlanResourceChange_Response, error) {
	prior, ds1 := decode6(req.PriorState, k.ty)
	proposed, ds2 := decode6(req.ProposedNewState, k.ty)
	if ds := append(ds1, ds2...); ds != nil {
		return &proto.PlanResourceChange_Response{Diagnostics: diags6(ds)}, nil
	}
	planned, reqRep := s.core.ipa6.plan(k, prior, proposed)
	resp := &proto.PlanResourceChange_Response{PlannedState: encode6(planned, k.ty), PlannedPrivate: req.PriorPrivate}
	for _, p := range reqRep {
		resp.RequiresReplace = append(resp.RequiresReplace, &proto.AttributePath{Steps: []*proto.AttributePath_Step{
			{Selector: &proto.AttributePath_Step_AttributeName{AttributeName: p[0]}}}})
	}
	return resp, nil
}

func (s *server6) ipaApply(k *ipaKind, req *proto.ApplyResourceChange_Request) (*proto.ApplyResourceChange_Response, error) {
	prior, ds1 := decode6(req.PriorState, k.ty)
	planned, ds2 := decode6(req.PlannedState, k.ty)
	if ds := append(ds1, ds2...); ds != nil {
		return &proto.ApplyResourceChange_Response{Diagnostics: diags6(ds)}, nil
	}
	v, ds := s.core.ipa6.apply(k, prior, planned)
	return &proto.ApplyResourceChange_Response{NewState: encode6(v, k.ty), Private: req.PlannedPrivate, Diagnostics: diags6(ds)}, nil
}
