#pragma once

#include "GLColor.h"
#include "GLSceneObject.h"

// An invisible object that groups and places its children. It draws the outline of a cube
// of CubeSize while designing, or at run time when VisibleAtRunTime is set.
class TGLDummyCube : public TGLBaseSceneObject {
public:
  explicit TGLDummyCube(TComponent *owner) : TGLBaseSceneObject(owner) {}
  std::string ClassName() const override { return "TGLDummyCube"; }

  float CubeSize() const { return cubeSize_; }
  void SetCubeSize(float size);
  bool VisibleAtRunTime() const { return visibleAtRunTime_; }
  void SetVisibleAtRunTime(bool visible);
  const TGLColor &EdgeColor() const { return edgeColor_; }
  void SetEdgeColor(const TGLColor &color);

  TVector HalfExtents() const override { return {cubeSize_ * 0.5f, cubeSize_ * 0.5f, cubeSize_ * 0.5f, 0}; }

protected:
  void DrawSelf(TRenderContextInfo &rci) override;

private:
  float cubeSize_ = 1;
  bool visibleAtRunTime_ = false;
  TGLColor edgeColor_{0.6f, 0.6f, 0.6f, 1};
};

// Draws its master object at its own place: the master's own drawing (not its children),
// inside the proxy's transform.
class TGLProxyObject : public TGLBaseSceneObject {
public:
  explicit TGLProxyObject(TComponent *owner) : TGLBaseSceneObject(owner) {}
  std::string ClassName() const override { return "TGLProxyObject"; }

  TGLBaseSceneObject *MasterObject() const { return masterObject_; }
  void SetMasterObject(TGLBaseSceneObject *master);

  TVector HalfExtents() const override;

protected:
  void DrawSelf(TRenderContextInfo &rci) override;
  void Notification(TComponent *component, TOperation operation) override;

private:
  TGLBaseSceneObject *masterObject_ = nullptr;
  // A proxy that reaches itself through masters (A shows B, B shows A) draws once, not for ever.
  bool drawing_ = false;
};
