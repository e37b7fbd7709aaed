#include "EngineProperties.h"

#include "GLBitmapHDS.h"
#include "PublishedProperties.h"

void PublishEngineProperties() {
  const std::string source = "THeightDataSource";
  PublishProperty<THeightDataSource>(source, "MaxPoolSize", [](THeightDataSource &o, const TFormValue &v) {
    const int size = v.AsInteger();
    if (size < 0)
      throw EFormValueError("MaxPoolSize cannot be negative");
    o.SetMaxPoolSize(size);
  });

  const std::string bitmap = "TGLBitmapHDS";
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
