// GL state held for a scope, in a real context (under Xvfb when there is no display).
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/GL/Extensions.h>
#include <driftfield/Platform/GL/MatrixPushGuard.h>
#include <driftfield/Platform/GL/TexCoordRouting.h>
#include <driftfield/Platform/GL/TexturedArraysGuard.h>
#include <driftfield/Platform/Math/VectorGeometry.h>

#include "GLTestContext.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

using namespace driftfield;

namespace {

// The depth counts the current matrix too, so it is compared with an earlier reading and not with
// a fixed number.
GLint ModelviewDepth() {
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  return depth;
}

// OpenGL returns matrices column by column, which puts the translation in elements 12 to 14.
TAffineVector ModelviewTranslation() {
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  return {m[12], m[13], m[14]};
}

// Whether the texture-coordinate array is on for each unit that multitexturing offers.
std::vector<bool> TexCoordArrayOnPerUnit() {
  const TExtensions &ext = GLExtensions();
  if (!ext.ARB_multitexture)
    return {glIsEnabled(GL_TEXTURE_COORD_ARRAY) == GL_TRUE};
  // The answer of glIsEnabled for this array depends on the active client unit. Unit 1 is asked
  // first so that unit 0 is the active one on return, which the pointer query in the test below
  // relies on.
  ext.glClientActiveTextureARB(GL_TEXTURE1_ARB);
  const bool second = glIsEnabled(GL_TEXTURE_COORD_ARRAY) == GL_TRUE;
  ext.glClientActiveTextureARB(GL_TEXTURE0_ARB);
  return {glIsEnabled(GL_TEXTURE_COORD_ARRAY) == GL_TRUE, second};
}

TEST(StateGuards, AMatrixPushedForADrawingThatRaisesIsPopped) {
  TGLTestContext context;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const GLint depth = ModelviewDepth();
  try {
    const TMatrixPushGuard push(CreateTranslationMatrix({1, 2, 3}));
    EXPECT_EQ(ModelviewDepth(), depth + 1);
    EXPECT_EQ(ModelviewTranslation(), (TAffineVector{1, 2, 3}));
    // Leaves the scope by an exception, so the pop can come only from the guard's destructor.
    throw Exception("the drawing failed");
  } catch (const Exception &) {
  }
  EXPECT_EQ(ModelviewDepth(), depth);
  // The matrix was the identity before the push, so a zero translation shows that the old matrix
  // is back, not just the old depth.
  EXPECT_EQ(ModelviewTranslation(), (TAffineVector{0, 0, 0}));
}

TEST(StateGuards, TexturedArraysHoldForTheScopeOnEveryUnitAndAreTakenBackWhenItRaises) {
  TGLTestContext context;
  TTexCoordRouting routing;
  // Three vertices' worth of data. Nothing is drawn; the arrays serve to have their addresses
  // compared.
  const float positions[9] = {}, texCoords[6] = {};
  // Colour and normal arrays are switched on beforehand, so that the checks inside the scope show
  // the guard switching them off.
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  // One entry for each unit that TexCoordArrayOnPerUnit reports: two with multitexturing,
  // otherwise one.
  const std::vector<bool> allUnits(GLExtensions().ARB_multitexture ? 2 : 1, true);
  try {
    const TTexturedArraysGuard arrays(routing, positions, texCoords);
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_EQ(TexCoordArrayOnPerUnit(), allUnits);
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    GLvoid *pointer = nullptr;
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, positions);
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, texCoords);
    // Read while the guard is still alive: routing already reports tuMain, although the coordinate
    // array is on for every unit checked.
    EXPECT_EQ(routing.Units(), TTexCoordRouting::tuMain) << "the routing asked for is back at once";
    throw Exception("the drawing failed");
  } catch (const Exception &) {
  }
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_EQ(TexCoordArrayOnPerUnit(), std::vector<bool>(allUnits.size(), false));
  EXPECT_EQ(routing.Units(), TTexCoordRouting::tuMain);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
