#pragma once

#include <driftfield/Platform/GL/ListHandle.h>
#include <driftfield/Platform/Materials/Material.h>
#include <driftfield/Platform/Scene/SceneObject.h>

namespace driftfield {

/// A scene object that draws geometry with a material of its own. Its GL commands (EmitGL)
/// are compiled once into a display list and replayed until the structure changes, unless
/// the object style asks for direct drawing.
class TGLCustomSceneObject : public TBaseSceneObject {
public:
  explicit TGLCustomSceneObject(TComponent *owner);
  ~TGLCustomSceneObject() override;
  std::string ClassName() const override { return "TGLCustomSceneObject"; }

  TMaterial &Material() { return material_; }
  bool DrawsBlended() override { return material_.IsBlended(); }
  const TMaterial &Material() const { return material_; }

  /// The object's GL commands, in its own frame, without its material.
  virtual void EmitGL(TRenderContextInfo &) {}
  /// The display list holding EmitGL, compiled first when the structure changed since.
  GLuint ListHandle(TRenderContextInfo &rci);
  /// EmitGL directly (direct drawing, or an enclosing list being compiled), else the list.
  void EmitGeometry(TRenderContextInfo &rci);

  void ReleaseGLResources() override;

protected:
  /// The material, then the geometry, repeated while the material wants another pass.
  void DrawSelf(TRenderContextInfo &rci) override;
  void Notification(TComponent *component, TOperation operation) override;

private:
  TMaterial material_{this};
  TListHandle list_;
};

/// Publishes the properties of the object's material (Material.*) to the form description.
void PublishCustomSceneObject();

} // namespace driftfield
