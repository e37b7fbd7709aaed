// Drawing of mesh objects and face groups: vertex arrays, immediate-mode groups, lightmaps
// and library materials per face group.

#include <driftfield/Meshes/GLMeshObjects.h>
#include <driftfield/Platform/GL/Extensions.h>
#include <driftfield/Platform/GL/StateCache.h>
#include <driftfield/Platform/GL/TexCoordRouting.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Materials/RenderContextInfo.h>

namespace driftfield {

// Draws mesh objects through fixed-function OpenGL. EmitGL either sends the vertex lists in their
// own order between glBegin and glEnd, or walks the face groups, which draw themselves after their
// library material, if the pass has a library, is applied. Indexed groups draw from client arrays
// that the first of them binds and the later ones reuse; arraysBound_ and lightmapUnitOn_ hold
// that state until ReleaseVertexArrays. Binding and release both decide by the list counts, so the
// lists must not change in between. The stamp starts at 1, so a new group's 0 reads as not yet
// drawn.
std::int32_t NextDrawStamp = 1;

namespace {

// Texture coordinates of the first unit go through the pass's routing; a pass without one
// sends them plainly.
const TTexCoordRouting &Routing(const TRenderContextInfo &rci) {
  // Static because a reference to it is returned and must outlive the call.
  static const TTexCoordRouting plain;
  return rci.TexCoordRouting ? *rci.TexCoordRouting : plain;
}

// Materials may switch face culling; the viewer's setting holds again after the mesh.
void RestoreFaceCulling(TRenderContextInfo &rci) {
  TStateCache *states = rci.GLStates;
  // Without a cached value there is nothing to compare with, so GL is left as it is.
  if (!states || !states->IsKnown(GL_CULL_FACE))
    return;
  if (states->IsEnabled(GL_CULL_FACE) && !rci.FaceCulling)
    states->Disable(GL_CULL_FACE);
  else if (!states->IsEnabled(GL_CULL_FACE) && rci.FaceCulling)
    states->Enable(GL_CULL_FACE);
}

// Callers test ARB_multitexture first, since the entry point belongs to that extension.
void SelectTextureUnit(GLenum unit) { GLExtensions().glActiveTextureARB(unit); }

} // namespace

// --- mesh objects ------------------------------------------------------------------------

void TMeshObject::PrepareMaterialResources(TRenderContextInfo &rci) {
  // The same two conditions under which EmitGL applies library materials; in other cases there is
  // nothing to prepare.
  if (DrawMode != TMeshObjectDrawMode::odmFaceGroups || !rci.PassMaterialLibrary)
    return;
  for (TFaceGroup *group : Groups)
    if (group->ResolvedMaterial)
      group->ResolvedMaterial->PrepareBuildList();
}

void TMeshObject::EmitGL(TRenderContextInfo &rci) {
  // Each drawing declares its arrays anew, because the lists may have been reallocated since the
  // last one.
  arraysBound_ = false;
  const bool colours = VertexColors.Count() == Positions.Count();
  if (colours) {
    // GL_COLOR_MATERIAL is among the enable bits, so the glPopAttrib below switches it back.
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    if (TStateCache *states = rci.GLStates) {
      // Only the material colours are reset here: the mesh's front face stays as it is.
      const bool inverted = states->FrontFaceInverted();
      states->ResetMaterialState();
      if (inverted)
        states->InvertFrontFace();
    }
  }
  switch (DrawMode) {
  case TMeshObjectDrawMode::odmTriangles:
  case TMeshObjectDrawMode::odmTriangleStrip:
    if (Positions.Count() > 0)
      EmitImmediate(rci, colours);
    break;
  case TMeshObjectDrawMode::odmFaceGroups:
    EmitFaceGroups(rci);
    break;
  default:
    Assert(false);
  }
  if (colours)
    glPopAttrib();
  // Client array state is not covered by glPushAttrib and has to be undone separately. Returns at
  // once when nothing was bound.
  ReleaseVertexArrays(rci);
}

void TMeshObject::EmitImmediate(TRenderContextInfo &rci, bool colours) {
  BindVertexArrays(rci, false);
  const int count = Positions.Count();
  // A list is used only if it matches the positions one to one, so index i is valid in all of
  // them. With 6 positions and 4 normals, no normals are sent at all.
  const bool normals = VertexNormals.Count() == count;
  const bool texture = TextureCoords.Count() == count;
  glBegin(DrawMode == TMeshObjectDrawMode::odmTriangles ? GL_TRIANGLES : GL_TRIANGLE_STRIP);
  for (int i = 0; i < count; ++i) {
    // glVertex3fv takes the current normal, texture coordinate and colour, so it has to come last.
    if (normals)
      glNormal3fv(&VertexNormals[i].X);
    if (texture)
      Routing(rci).TexCoord2fv(&TextureCoords[i].X);
    if (colours)
      glColor4fv(&VertexColors[i].X);
    glVertex3fv(&Positions[i].X);
  }
  glEnd();
}

void TMeshObject::EmitFaceGroups(TRenderContextInfo &rci) {
  // Without a library the resolved materials are ignored and the groups draw in whatever state is
  // current.
  if (!rci.PassMaterialLibrary) {
    for (TFaceGroup *group : Groups)
      group->EmitGL(rci);
    return;
  }
  if (DrawOptions & odoBatchByMaterial) {
    // A fresh stamp marks the groups already drawn in this call without clearing any flags. For
    // materials A, B, A, the first round draws groups 0 and 2, the second draws group 1, and the
    // third skips group 2.
    const std::int32_t stamp = NextDrawStamp++;
    for (int i = 0; i < Groups.Count(); ++i) {
      TFaceGroup *g = Groups.ItemAt(i);
      if (g->DrawStamp == stamp)
        continue;
      TGLLibMaterial *m = g->ResolvedMaterial;
      if (m)
        m->Apply(rci);
      do {
        // Starting at i is enough: every earlier group already carries the stamp. Groups without
        // material share the null m and are drawn together too.
        for (int j = i; j < Groups.Count(); ++j) {
          TFaceGroup *h = Groups.ItemAt(j);
          if (h->DrawStamp != stamp && h->ResolvedMaterial == m) {
            h->DrawStamp = stamp;
            h->EmitGL(rci);
          }
        }
      } while (m && m->UnApply(rci));
    }
  } else {
    for (TFaceGroup *group : Groups) {
      TGLLibMaterial *m = group->ResolvedMaterial;
      if (!m) {
        group->EmitGL(rci);
        continue;
      }
      m->Apply(rci);
      // UnApply returning true asks for another pass, so the group is drawn once per pass.
      do
        group->EmitGL(rci);
      while (m->UnApply(rci));
    }
  }
  RestoreFaceCulling(rci);
}

void TMeshObject::BindVertexArrays(TRenderContextInfo &rci, bool force) {
  if (!force && arraysBound_)
    return;
  const TExtensions &ext = GLExtensions();
  if (Positions.Count() > 0) {
    glEnableClientState(GL_VERTEX_ARRAY);
    // GL keeps the pointer, not a copy: the list must neither grow nor be freed until the arrays
    // are released.
    glVertexPointer(3, GL_FLOAT, 0, Positions.List());
  } else {
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  // A pass without materials needs positions alone; the other arrays are switched off explicitly
  // in case they were left on.
  if (rci.WithoutMaterials) {
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    Routing(rci).DisableClientState();
  } else {
    if (VertexNormals.Count() > 0) {
      glEnableClientState(GL_NORMAL_ARRAY);
      glNormalPointer(GL_FLOAT, 0, VertexNormals.List());
    } else {
      glDisableClientState(GL_NORMAL_ARRAY);
    }
    if (VertexColors.Count() > 0) {
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(4, GL_FLOAT, 0, VertexColors.List());
    } else {
      glDisableClientState(GL_COLOR_ARRAY);
    }
    if (TextureCoords.Count() > 0) {
      Routing(rci).EnableClientState();
      // Two of the three components of each item.
      Routing(rci).TexCoordPointer(2, GL_FLOAT, sizeof(TAffineVector), TextureCoords.List());
    } else {
      Routing(rci).DisableClientState();
    }
    if (ext.ARB_multitexture && LightmapCoords.Count() > 0) {
      ext.glClientActiveTextureARB(GL_TEXTURE1_ARB);
      glTexCoordPointer(2, GL_FLOAT, sizeof(TTexPoint), LightmapCoords.List());
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      // Back to unit 0, which later texture coordinate calls expect to address.
      ext.glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
  }
  if (ext.EXT_compiled_vertex_array && LightmapCoords.Count() == 0)
    ext.glLockArraysEXT(0, Positions.Count());
  arraysBound_ = true;
  lightmapUnitOn_ = false;
}

void TMeshObject::ReleaseVertexArrays(TRenderContextInfo &rci) {
  if (!arraysBound_)
    return;
  const TExtensions &ext = GLExtensions();
  SwitchLightmapUnitOff();
  // Has to mirror the lock condition in BindVertexArrays, or lock and unlock no longer pair up.
  if (ext.EXT_compiled_vertex_array && LightmapCoords.Count() == 0)
    ext.glUnlockArraysEXT();
  if (Positions.Count() > 0)
    glDisableClientState(GL_VERTEX_ARRAY);
  // WithoutMaterials must be the same as at binding, or enabled arrays would stay on.
  if (!rci.WithoutMaterials) {
    if (VertexNormals.Count() > 0)
      glDisableClientState(GL_NORMAL_ARRAY);
    if (VertexColors.Count() > 0)
      glDisableClientState(GL_COLOR_ARRAY);
    if (TextureCoords.Count() > 0)
      Routing(rci).DisableClientState();
    if (ext.ARB_multitexture && LightmapCoords.Count() > 0) {
      ext.glClientActiveTextureARB(GL_TEXTURE1_ARB);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      ext.glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
  }
  arraysBound_ = false;
}

void TMeshObject::SwitchLightmapUnitOn(TRenderContextInfo &rci) {
  if (!GLExtensions().ARB_multitexture || rci.WithoutMaterials)
    return;
  // The caller binds first, because BindVertexArrays resets lightmapUnitOn_.
  Assert(arraysBound_);
  if (lightmapUnitOn_)
    return;
  SelectTextureUnit(GL_TEXTURE1_ARB);
  glEnable(GL_TEXTURE_2D);
  SelectTextureUnit(GL_TEXTURE0_ARB);
  lightmapUnitOn_ = true;
}

void TMeshObject::SwitchLightmapUnitOff() {
  if (!GLExtensions().ARB_multitexture || !lightmapUnitOn_)
    return;
  SelectTextureUnit(GL_TEXTURE1_ARB);
  glDisable(GL_TEXTURE_2D);
  SelectTextureUnit(GL_TEXTURE0_ARB);
  lightmapUnitOn_ = false;
}

// --- face groups -------------------------------------------------------------------------

void TFaceGroup::ApplyLightmap(TRenderContextInfo &rci) {
  TGLMaterialLibrary *lightmaps = rci.PassLightmapLibrary;
  if (!GLExtensions().ARB_multitexture || rci.WithoutMaterials || !lightmaps)
    return;
  // An earlier group may have left the unit on, and its lightmap would show on this group.
  if (LightmapSlot < 0) {
    Owner().SwitchLightmapUnitOff();
    return;
  }
  Assert(LightmapSlot < lightmaps->Count());
  BindLightmapTexture(lightmaps->Materials(LightmapSlot)->Material().Texture(), rci);
  Owner().SwitchLightmapUnitOn(rci);
}

void TFaceGroup::BindLightmapTexture(TTexture &texture, TRenderContextInfo &rci) {
  if (!GLExtensions().ARB_multitexture)
    return;
  // Our textures are all 2D: the target needs no check. The cache binds on unit 1 itself and
  // goes back to the unit it was on.
  const GLuint name = texture.Handle();
  if (rci.GLStates) {
    rci.GLStates->BindTexture(1, name);
  } else {
    SelectTextureUnit(GL_TEXTURE1_ARB);
    glBindTexture(GL_TEXTURE_2D, name);
    SelectTextureUnit(GL_TEXTURE0_ARB);
  }
  // The environment mode belongs to the active unit, so unit 1 is selected for it; GL_MODULATE
  // multiplies the lightmap with the result of unit 0.
  SelectTextureUnit(GL_TEXTURE1_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  SelectTextureUnit(GL_TEXTURE0_ARB);
}

void TFGVertexIndexList::EmitGL(TRenderContextInfo &rci) {
  if (PositionIndexes.Count() == 0)
    return;
  const GLenum primitive = FaceGroupPrimitive(GroupMode);
  Owner().BindVertexArrays(rci, false);
  ApplyLightmap(rci);
  // One index addresses every enabled array, so each must reach past the highest index. Nothing
  // checks this here, and a negative index would be read as a huge unsigned one.
  glDrawElements(primitive, PositionIndexes.Count(), GL_UNSIGNED_INT, PositionIndexes.List());
}

void TFGVertexNormalTexIndexList::EmitGL(TRenderContextInfo &rci) {
  const int n = PositionIndexes.Count();
  // An empty list falls back to PositionIndexes; a longer one is allowed and its surplus ignored.
  Assert(TexCoordIndexes.Count() == 0 || TexCoordIndexes.Count() >= n);
  Assert(NormalIndexes.Count() == 0 || NormalIndexes.Count() >= n);
  // An invalid mode raises here, before glBegin, so no primitive is left open.
  const GLenum primitive = FaceGroupPrimitive(GroupMode);
  const TMeshObject &mesh = Owner();
  const TIntegerList &normalIndexes = NormalIndexes.Count() ? NormalIndexes : PositionIndexes;
  const TIntegerList &texIndexes = TexCoordIndexes.Count() ? TexCoordIndexes : PositionIndexes;
  const bool texture = mesh.TextureCoords.Count() > 0;
  // A mesh object without normals has none to send.
  const bool normals = mesh.VertexNormals.Count() > 0;
  // glDrawElements takes a single index per vertex, so separate normal and texture indexes are
  // sent corner by corner.
  glBegin(primitive);
  for (int i = 0; i < n; ++i) {
    if (normals)
      glNormal3fv(&mesh.VertexNormals[normalIndexes[i]].X);
    if (texture)
      Routing(rci).TexCoord2fv(&mesh.TextureCoords[texIndexes[i]].X);
    glVertex3fv(&mesh.Positions[PositionIndexes[i]].X);
  }
  glEnd();
}

void TFGIndexTexCoordList::EmitGL(TRenderContextInfo &rci) {
  const int n = PositionIndexes.Count();
  // Coordinates go by corner, not by vertex: a vertex used at corners 2 and 7 can have a different
  // coordinate at each.
  Assert(CornerTexCoords.Count() == n);
  const GLenum primitive = FaceGroupPrimitive(GroupMode);
  const TMeshObject &mesh = Owner();
  // Equal counts make every valid position index a valid normal index too.
  const bool normals = mesh.VertexNormals.Count() == mesh.Positions.Count();
  glBegin(primitive);
  for (int j = 0; j < n; ++j) {
    Routing(rci).TexCoord2fv(&CornerTexCoords[j].X);
    if (normals)
      glNormal3fv(&mesh.VertexNormals[PositionIndexes[j]].X);
    glVertex3fv(&mesh.Positions[PositionIndexes[j]].X);
  }
  glEnd();
}

} // namespace driftfield
