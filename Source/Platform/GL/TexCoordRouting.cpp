/*
 * Sends texture-coordinate calls either through plain GL or to units 0 and 1 together. The choice
 * is made afresh on each call from the requested routing, the extension table and the reservation,
 * so a change to one of them takes effect at once.
 */
#include <driftfield/Platform/GL/TexCoordRouting.h>

#include <driftfield/Platform/GL/Extensions.h>

namespace driftfield {

// A reservation masks the second unit without altering units_, so lifting it brings a request for
// both back into force.
std::uint8_t TTexCoordRouting::EffectiveUnits() const {
  if (units_ == tuBoth && GLExtensions().ARB_multitexture && !secondReserved_)
    return tuBoth;
  return tuMain;
}

void TTexCoordRouting::TexCoord2fv(const GLfloat *st) const {
  if (EffectiveUnits() == tuMain) {
    glTexCoord2fv(st);
    return;
  }
  const TExtensions &ext = GLExtensions();
  ext.glMultiTexCoord2fvARB(GL_TEXTURE0_ARB, st);
  ext.glMultiTexCoord2fvARB(GL_TEXTURE1_ARB, st);
}

void TTexCoordRouting::TexCoordPointer(GLint size, GLenum type, GLsizei stride, const void *pointer) const {
  if (EffectiveUnits() == tuMain) {
    glTexCoordPointer(size, type, stride, pointer);
    return;
  }
  const TExtensions &ext = GLExtensions();
  // Array pointers and enables belong to the client-active unit. Unit 0 comes last so that it
  // stays selected for later plain calls.
  ext.glClientActiveTextureARB(GL_TEXTURE1_ARB);
  glTexCoordPointer(size, type, stride, pointer);
  ext.glClientActiveTextureARB(GL_TEXTURE0_ARB);
  glTexCoordPointer(size, type, stride, pointer);
}

void TTexCoordRouting::SetClientState(bool enabled) const {
  auto apply = [enabled] {
    if (enabled)
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    else
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  };
  if (EffectiveUnits() == tuMain) {
    apply();
    return;
  }
  const TExtensions &ext = GLExtensions();
  ext.glClientActiveTextureARB(GL_TEXTURE1_ARB);
  apply();
  ext.glClientActiveTextureARB(GL_TEXTURE0_ARB);
  apply();
}

} // namespace driftfield
