/*
 * Turns a scene object into the parameters of one fixed-function GL light. ApplyTo takes position
 * and direction from the object's absolute matrix and hands them to GL, which transforms them by
 * the modelview matrix current at that moment. GL keeps a light's parameters until they are
 * written again, so ApplyTo writes the full set for every style.
 */
#include <driftfield/Platform/Scene/LightSource.h>

#include <driftfield/Platform/Forms/PublishedProperties.h>

#include <GL/gl.h>

namespace driftfield {

void TGLLightSource::SetSpotCutOff(float degrees) {
  // The range matches what GL accepts as a cutoff: 45, 90 and 180 pass, 120 is refused. NaN fails
  // every comparison and is refused too.
  if (!((degrees >= 0 && degrees <= 90) || degrees == 180))
    throw EInvalidArgument("SpotCutOff must lie from 0 to 90, or be 180");
  Change(spotCutOff_, degrees);
}

void TGLLightSource::ApplyTo(GLenum light) const {
  const TMatrix &m = AbsoluteMatrix();
  // The direction is given in the light's own frame, so it turns with the object; normalizing
  // removes any scale in the matrix.
  const TAffineVector spot = VectorNormalize(DirectionTransform(spotDirection_.AsAffineVector(), m));
  if (lightStyle_ == TLightStyle::lsParallel) {
    // GL's directional light position points towards the light.
    const GLfloat towards[4] = {-spot.X, -spot.Y, -spot.Z, 0};
    // The fourth component 0 makes the light directional. With an identity matrix, a SpotDirection
    // of (0, 0, -1) shines down negative Z and gives (0, 0, 1, 0) here.
    glLightfv(light, GL_POSITION, towards);
  } else {
    const TVector p = AbsolutePosition();
    const GLfloat position[4] = {p.X, p.Y, p.Z, 1};
    glLightfv(light, GL_POSITION, position);
  }
  glLightfv(light, GL_AMBIENT, ambient_.Data());
  glLightfv(light, GL_DIFFUSE, diffuse_.Data());
  glLightfv(light, GL_SPECULAR, specular_.Data());
  const bool spotCone = lightStyle_ == TLightStyle::lsSpot && spotCutOff_ != 180;
  const GLfloat direction[3] = {spot.X, spot.Y, spot.Z};
  glLightfv(light, GL_SPOT_DIRECTION, direction);
  // Lights without a cone write 180 and exponent 0 explicitly, which clears a cone that an earlier
  // light may have left in the same GL light.
  glLightf(light, GL_SPOT_CUTOFF, spotCone ? spotCutOff_ : 180);
  glLightf(light, GL_SPOT_EXPONENT, spotCone ? spotExponent_ : 0);
  glLightf(light, GL_CONSTANT_ATTENUATION, constAttenuation_);
  glLightf(light, GL_LINEAR_ATTENUATION, linearAttenuation_);
  glLightf(light, GL_QUADRATIC_ATTENUATION, quadraticAttenuation_);
}

void PublishLightSource() {
  const std::string l = "TGLLightSource";
  PublishedClasses().Class(l, "TBaseSceneObject");
  RegisterComponentClass<TGLLightSource>(l);
  PublishEnum(l, "LightStyle", &TGLLightSource::SetLightStyle,
              {{"lsSpot", TLightStyle::lsSpot},
               {"lsOmni", TLightStyle::lsOmni},
               {"lsParallel", TLightStyle::lsParallel}});
  PublishSetter(l, "Shining", &TGLLightSource::SetShining);
  PublishSetter(l, "Ambient", &TGLLightSource::SetAmbient);
  PublishSetter(l, "Diffuse", &TGLLightSource::SetDiffuse);
  PublishSetter(l, "Specular", &TGLLightSource::SetSpecular);
  PublishSetter(l, "ConstAttenuation", &TGLLightSource::SetConstAttenuation);
  PublishSetter(l, "LinearAttenuation", &TGLLightSource::SetLinearAttenuation);
  PublishSetter(l, "QuadraticAttenuation", &TGLLightSource::SetQuadraticAttenuation);
  PublishSetter(l, "SpotCutOff", &TGLLightSource::SetSpotCutOff);
  PublishSetter(l, "SpotExponent", &TGLLightSource::SetSpotExponent);
  PublishCoordinates(l, "SpotDirection", &TGLLightSource::SpotDirection, 0);
}

} // namespace driftfield
