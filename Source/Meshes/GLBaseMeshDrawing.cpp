// How a mesh scene object draws itself: its material context, its own material around the
// geometry, and the display list the geometry is replayed from.

#include <driftfield/Meshes/GLBaseMesh.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/GL/StateCache.h>
#include <driftfield/Platform/GL/TexCoordRouting.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Materials/RenderContextInfo.h>

namespace driftfield {

namespace {

void InvertFrontFace(TRenderContextInfo &rci) {
  if (rci.GLStates)
    rci.GLStates->InvertFrontFace();
  else
    glFrontFace(GL_CW);
}

void RestoreFrontFace(TRenderContextInfo &rci) {
  if (rci.GLStates)
    rci.GLStates->InvertFrontFace();
  else
    glFrontFace(GL_CCW);
}

} // namespace

void TGLBaseMesh::PrepareMaterialResources(TRenderContextInfo &rci) {
  meshList_.PrepareMaterialResources(rci);
  // Lightmap textures are bound from inside the display list: they must exist before it is
  // compiled, or the list would hold their making instead of them.
  if (TGLMaterialLibrary *lightmaps = rci.PassLightmapLibrary)
    for (int i = 0; i < lightmaps->Count(); ++i)
      lightmaps->Materials(i)->PrepareBuildList();
}

void TGLBaseMesh::DrawMesh(TRenderContextInfo &rci) {
  switch (normalsOrientation_) {
  case TMeshNormalsOrientation::mnoDefault:
    break;
  case TMeshNormalsOrientation::mnoInvert:
    InvertFrontFace(rci);
    break;
  default:
    Assert(false);
  }
  if (rci.WithoutMaterials) {
    EmitGeometry(rci);
  } else {
    if (useMeshMaterials_ && materialLibrary_) {
      rci.PassMaterialLibrary = materialLibrary_;
      if (!materialsResolved_)
        ResolveMeshMaterials();
    } else {
      rci.PassMaterialLibrary = nullptr;
    }
    rci.PassLightmapLibrary = lightmapLibrary_;
    PrepareMaterialResources(rci);
    Material().PrepareBuildList();
    Material().Apply(rci);
    do
      EmitGeometry(rci);
    while (Material().UnApply(rci));
    rci.PassMaterialLibrary = nullptr;
  }
  if (normalsOrientation_ != TMeshNormalsOrientation::mnoDefault)
    RestoreFrontFace(rci);
}

bool TGLBaseMesh::DrawsBlended() {
  if (Material().IsBlended())
    return true;
  if (!useMeshMaterials_ || !materialLibrary_)
    return false;
  if (!materialsResolved_)
    ResolveMeshMaterials();
  // The materials the groups use, each once.
  for (const TGLLibMaterial *material : heardMaterials_)
    if (material->Material().IsBlended())
      return true;
  return false;
}

void TGLBaseMesh::DrawObject(TRenderContextInfo &rci, bool drawSelf, bool drawChildren) {
  if (drawSelf)
    WarnIfScaledFlat("the model");
  // Materials route texture coordinates to the first unit only while the second one holds
  // lightmaps.
  const bool reserve = lightmapLibrary_ && rci.TexCoordRouting;
  if (reserve)
    rci.TexCoordRouting->ReserveSecondUnit(true);
  if (drawSelf) {
    DrawMesh(rci);
    if ((ObjectStyle() & osResetsMaterialState) && rci.GLStates)
      rci.GLStates->ResetMaterialState();
  }
  if (reserve)
    rci.TexCoordRouting->ReserveSecondUnit(false);
  if (drawChildren)
    RenderChildren(rci);
}

} // namespace driftfield
