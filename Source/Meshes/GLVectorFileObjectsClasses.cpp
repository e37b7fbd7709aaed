#include "GLVectorFileObjects.h"

#include "MaterialLibrary.h"
#include "PublishedProperties.h"

namespace {

TMeshAutoCenterings AutoCenteringsOf(const TFormValue &value) {
  if (value.Kind != TFormValueKind::fvSet)
    throw EFormValueError("AutoCentering takes a set such as [macCenterX, macCenterY]");
  TMeshAutoCenterings set = 0;
  for (const std::string &name : value.Names) {
    TFormValue member;
    member.Kind = TFormValueKind::fvIdentifier;
    member.Text = name;
    set |= member.AsEnum<TMeshAutoCentering>({{"macCenterX", macCenterX},
                                              {"macCenterY", macCenterY},
                                              {"macCenterZ", macCenterZ},
                                              {"macUseBarycenter", macUseBarycenter}});
  }
  return set;
}

void PublishBaseMesh() {
  const std::string c = "TGLBaseMesh";
  PublishedClasses().Class(c, "TGLCustomSceneObject");
  PublishProperty<TGLBaseMesh>(c, "AutoCentering", [](TGLBaseMesh &o, const TFormValue &v) {
    o.SetAutoCentering(AutoCenteringsOf(v));
  });
  PublishReference<TGLBaseMesh, TGLMaterialLibrary>(
      c, "MaterialLibrary", [](TGLBaseMesh &o, TGLMaterialLibrary *l) { o.SetMaterialLibrary(l); });
  PublishReference<TGLBaseMesh, TGLMaterialLibrary>(
      c, "LightmapLibrary", [](TGLBaseMesh &o, TGLMaterialLibrary *l) { o.SetLightmapLibrary(l); });
  PublishProperty<TGLBaseMesh>(c, "UseMeshMaterials", [](TGLBaseMesh &o, const TFormValue &v) {
    o.SetUseMeshMaterials(v.AsBoolean());
  });
  PublishProperty<TGLBaseMesh>(c, "NormalsOrientation", [](TGLBaseMesh &o, const TFormValue &v) {
    o.SetNormalsOrientation(
        v.AsEnum<TMeshNormalsOrientation>({{"mnoDefault", TMeshNormalsOrientation::mnoDefault},
                                           {"mnoInvert", TMeshNormalsOrientation::mnoInvert}}));
  });

  const std::string f = "TGLFreeForm";
  PublishedClasses().Class(f, c);
  RegisterComponentClass<TGLFreeForm>(f);
}

} // namespace

void RegisterVectorFileObjectsClasses() {
  static bool registered = false;
  if (registered)
    return;
  registered = true;
  RegisterModelFormat("glsm", "Native Mesh", TGLGLSMVectorFile::Class());
  RegisterMeshObjectClasses();
  PublishBaseMesh();
}
