/*
 * Connects property names from a form description to setters of the physics manager and the height
 * sources. Each entry is a function that converts the form value, checks its range where one
 * applies and only then calls the setter, so a number out of range throws EFormValueError and
 * changes nothing.
 */
#include "EngineProperties.h"

#include "GLBitmapHDS.h"
#include "GLODEManager.h"
#include "PublishedProperties.h"
#include "VectorGeometry.h"

void PublishEngineProperties() {
  const std::string manager = "TGLODEManager";
  PublishedClasses().Class(manager);
  PublishProperty<TGLODEManager>(manager, "StepFast",
                                 [](TGLODEManager &o, const TFormValue &v) { o.SetStepFast(v.AsBoolean()); });
  PublishProperty<TGLODEManager>(manager, "FastIterations", [](TGLODEManager &o, const TFormValue &v) {
    const int iterations = v.AsInteger();
    if (iterations < 1)
      throw EFormValueError("FastIterations must be at least 1");
    o.SetFastIterations(iterations);
  });
  PublishProperty<TGLODEManager>(manager, "Gravity", [](TGLODEManager &o, const TFormValue &v) {
    o.SetGravity(AffineVectorMake(v.AsVector(0)));
  });

  const std::string source = "THeightDataSource";
  PublishProperty<THeightDataSource>(source, "MaxPoolSize", [](THeightDataSource &o, const TFormValue &v) {
    const int size = v.AsInteger();
    // Zero passes here, unlike for FastIterations above, where the smallest accepted value is 1.
    if (size < 0)
      throw EFormValueError("MaxPoolSize cannot be negative");
    o.SetMaxPoolSize(size);
  });

  const std::string bitmap = "TGLBitmapHDS";
  // Names THeightDataSource as the parent class, so the bitmap source takes MaxPoolSize from the
  // entry above.
  PublishedClasses().Class(bitmap, source);
  PublishProperty<TGLBitmapHDS>(bitmap, "Picture", [](TGLBitmapHDS &o, const TFormValue &v) {
    // Decoded aside first: a picture that does not decode leaves the source as it was.
    TPicture picture;
    picture.LoadFromBytes(v.AsBytes(), v.BytesSource());
    o.SetPicture(picture);
  });
  PublishProperty<TGLBitmapHDS>(
      bitmap, "InfiniteWrap", [](TGLBitmapHDS &o, const TFormValue &v) { o.SetInfiniteWrap(v.AsBoolean()); });
}
