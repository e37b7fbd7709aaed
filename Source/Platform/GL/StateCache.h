#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <vector>

namespace driftfield {

/// The scene graph's record of the GL state it changes most: enabled capabilities, the
/// texture bound on each unit and the front face. A call reaches GL only when the record says
/// that it changes something; after Invalidate every call reaches GL once again.
class TStateCache {
public:
  void Enable(GLenum capability) { SetEnabled(capability, true); }
  void Disable(GLenum capability) { SetEnabled(capability, false); }
  void SetEnabled(GLenum capability, bool enabled);
  /// What the record says; false also when it knows nothing of the capability.
  bool IsEnabled(GLenum capability) const;
  bool IsKnown(GLenum capability) const { return Find(capability) != nullptr; }

  /// Makes unit the active texture unit (unit 0 without the multitexture extension).
  void SetActiveTexture(int unit);
  int ActiveTexture() const { return activeUnit_; }
  /// Binds name to the 2D target of unit.
  void BindTexture(int unit, GLuint name);
  /// Forgets the bound textures: the next bind reaches GL.
  void ForgetTextures();

  /// Toggles the front face between GL_CCW and GL_CW.
  void InvertFrontFace();
  void ResetFrontFace();
  bool FrontFaceInverted() const { return frontFaceInverted_; }

  /// Puts the material colours back to the GL defaults, forgets the bound textures and sets
  /// the front face back to GL_CCW: for objects that change them while they draw.
  void ResetMaterialState();
  /// Forgets everything recorded.
  void Invalidate();

private:
  struct TCapability {
    GLenum Name;
    bool Enabled;
  };
  const TCapability *Find(GLenum capability) const;
  TCapability *Find(GLenum capability);

  static constexpr int MaxUnits = 2;
  /// A few dozen capabilities at most, searched in place; Invalidate empties the list but
  /// keeps its storage, so that the many invalidations of a frame allocate nothing.
  std::vector<TCapability> enabled_;
  GLuint bound_[MaxUnits] = {0, 0};
  bool boundKnown_[MaxUnits] = {false, false};
  int activeUnit_ = 0;
  bool activeKnown_ = false;
  bool frontFaceInverted_ = false;
};

} // namespace driftfield
