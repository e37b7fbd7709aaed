/*
 * Fills the tables through which a form description becomes live objects. For a class name they
 * hold a factory where the class can be made by name, a CreateChild function where it can contain
 * others, and setters that convert a TFormValue and pass it to the object. Base classes such as
 * TControl and TBaseSceneObject carry the shared entries, and the classes below them are entered
 * with the base's name. Nothing is created or set while the tables are filled: the lambdas run
 * later, when a description is read. RegisterSceneGraphClasses is the one entry point, and the
 * rest is local to this unit.
 */
#include "SceneGraphClasses.h"

#include "Cadencer.h"
#include "Camera.h"
#include "CustomSceneObject.h"
#include "DummyCube.h"
#include "Form.h"
#include "LightSource.h"
#include "MaterialLibrary.h"
#include "ProxyObject.h"
#include "Scene.h"
#include "Viewer.h"

namespace {

// The form in which a property's setter is stored: the object already cast to its own class, and
// the value still unconverted.
template <typename T> using TSetter = std::function<void(T &, const TFormValue &)>;

// The properties of a material reached from objects of className, under "<prefix>." (for
// instance "Material.FrontProperties.Diffuse").
template <typename T>
void PublishMaterialProperties(const std::string &className, const std::string &prefix,
                               std::function<TMaterial &(T &)> material) {
  // Builds the setter for one colour of the front face. The argument is a plain function pointer,
  // so the lambdas passed in below can capture nothing. The accessor is captured by value because
  // the setter outlives this call; a reference to the parameter would dangle.
  auto colour = [material](void (*set)(TFaceProperties &, const TColorVector &)) -> TSetter<T> {
    return [material, set](T &o, const TFormValue &v) {
      // Works on a copy and hands the whole set back, so the change goes through
      // SetFrontProperties and the other fields keep their values: setting Diffuse leaves an
      // Ambient read earlier as it was.
      TFaceProperties front = material(o).FrontProperties();
      set(front, v.AsColor());
      material(o).SetFrontProperties(front);
    };
  };
  // The dotted path is built once as plain text: with the prefix "Material" the first key is
  // "Material.FrontProperties.Ambient".
  const std::string f = prefix + ".FrontProperties.";
  PublishProperty<T>(className, f + "Ambient",
                     colour([](TFaceProperties &p, const TColorVector &c) { p.Ambient = c; }));
  PublishProperty<T>(className, f + "Diffuse",
                     colour([](TFaceProperties &p, const TColorVector &c) { p.Diffuse = c; }));
  PublishProperty<T>(className, f + "Specular",
                     colour([](TFaceProperties &p, const TColorVector &c) { p.Specular = c; }));
  PublishProperty<T>(className, f + "Emission",
                     colour([](TFaceProperties &p, const TColorVector &c) { p.Emission = c; }));
  PublishProperty<T>(className, f + "Shininess", [material](T &o, const TFormValue &v) {
    // The value is checked before the material is touched, so a bad one raises and changes
    // nothing. Both ends are allowed, as in OpenGL's own range for the specular exponent: 0 and
    // 128 pass, -1 and 129 raise.
    const int shininess = v.AsInteger();
    if (shininess < 0 || shininess > 128)
      throw EFormValueError("Shininess lies from 0 to 128");
    TFaceProperties front = material(o).FrontProperties();
    front.Shininess = shininess;
    material(o).SetFrontProperties(front);
  });
  // A reference, not a value: the setter receives a pointer to another component, typed as a
  // material library.
  PublishReference<T, TGLMaterialLibrary>(
      className, prefix + ".MaterialLibrary",
      [material](T &o, TGLMaterialLibrary *l) { material(o).SetMaterialLibrary(l); });
  // The name is handed on as text. Whether the library holds such a material is not checked at
  // this point, so the two entries do not depend on each other here.
  PublishProperty<T>(className, prefix + ".LibMaterialName",
                     [material](T &o, const TFormValue &v) { material(o).SetLibMaterialName(v.AsString()); });

  const std::string t = prefix + ".Texture.";
  PublishProperty<T>(className, t + "Disabled", [material](T &o, const TFormValue &v) {
    material(o).Texture().SetDisabled(v.AsBoolean());
  });
  // The picture is embedded in the description as bytes rather than named by a path. BytesSource()
  // travels with the bytes to the loader.
  PublishProperty<T>(className, t + "Image", [material](T &o, const TFormValue &v) {
    material(o).Texture().LoadImageFromBytes(v.AsBytes(), v.BytesSource());
  });
  // The table pairs the spelling used in the description with the enum's value. A member added to
  // the enum needs a row here before a form can name it; the same holds for the other enum tables
  // below.
  PublishProperty<T>(className, t + "MagFilter", [material](T &o, const TFormValue &v) {
    material(o).Texture().SetMagFilter(
        v.AsEnum<TMagFilter>({{"maNearest", TMagFilter::maNearest}, {"maLinear", TMagFilter::maLinear}}));
  });
  PublishProperty<T>(className, t + "MinFilter", [material](T &o, const TFormValue &v) {
    material(o).Texture().SetMinFilter(
        v.AsEnum<TMinFilter>({{"miNearest", TMinFilter::miNearest},
                              {"miLinear", TMinFilter::miLinear},
                              {"miNearestMipmapNearest", TMinFilter::miNearestMipmapNearest},
                              {"miLinearMipmapNearest", TMinFilter::miLinearMipmapNearest},
                              {"miNearestMipmapLinear", TMinFilter::miNearestMipmapLinear},
                              {"miLinearMipmapLinear", TMinFilter::miLinearMipmapLinear}}));
  });
  PublishProperty<T>(className, t + "TextureMode", [material](T &o, const TFormValue &v) {
    material(o).Texture().SetTextureMode(v.AsEnum<TTextureMode>({{"tmDecal", TTextureMode::tmDecal},
                                                                 {"tmModulate", TTextureMode::tmModulate},
                                                                 {"tmBlend", TTextureMode::tmBlend},
                                                                 {"tmReplace", TTextureMode::tmReplace}}));
  });
  // The two one-way modes name the direction that wraps, so twVertical and twHorizontal are not
  // interchangeable and each must stay paired with its own member.
  PublishProperty<T>(className, t + "TextureWrap", [material](T &o, const TFormValue &v) {
    material(o).Texture().SetTextureWrap(
        v.AsEnum<TTextureWrap>({{"twBoth", TTextureWrap::twBoth},
                                {"twNone", TTextureWrap::twNone},
                                {"twVertical", TTextureWrap::twVertical},
                                {"twHorizontal", TTextureWrap::twHorizontal}}));
  });
}

// Publishes the form's own properties. It registers no factory for TForm, unlike the component
// classes below, so the description's values are applied to a form that the caller already has.
void PublishForm() {
  const std::string c = "TForm";
  // A component written directly inside the form is made by its class name through the registry,
  // with the form as its owner. Only classes with a registered factory can be made this way. The
  // instance name, the third parameter, is not used here.
  PublishedClasses().Class(c).CreateChild = [](TComponent &form, const std::string &className,
                                               const std::string &) {
    return ComponentClasses().Create(className, &form);
  };
  PublishProperty<TForm>(c, "Left", [](TForm &f, const TFormValue &v) { f.SetLeft(v.AsInteger()); });
  PublishProperty<TForm>(c, "Top", [](TForm &f, const TFormValue &v) { f.SetTop(v.AsInteger()); });
  PublishProperty<TForm>(c, "Width", [](TForm &f, const TFormValue &v) { f.SetWidth(v.AsInteger()); });
  PublishProperty<TForm>(c, "Height", [](TForm &f, const TFormValue &v) { f.SetHeight(v.AsInteger()); });
  PublishProperty<TForm>(c, "Caption", [](TForm &f, const TFormValue &v) { f.SetCaption(v.AsString()); });
  PublishProperty<TForm>(c, "Color", [](TForm &f, const TFormValue &v) { f.SetColor(v.AsTColor()); });
  // "Font.Name" is a single key, not a path through a font object: the three Font entries set
  // separate members of TForm. Name and height are assigned directly, as there is no setter to
  // call.
  PublishProperty<TForm>(c, "Font.Name", [](TForm &f, const TFormValue &v) { f.FontName = v.AsString(); });
  PublishProperty<TForm>(c, "Font.Height",
                         [](TForm &f, const TFormValue &v) { f.FontHeight = v.AsInteger(); });
  PublishProperty<TForm>(c, "Font.Color", [](TForm &f, const TFormValue &v) { f.FontColor = v.AsTColor(); });
  PublishProperty<TForm>(c, "PixelsPerInch",
                         [](TForm &f, const TFormValue &v) { f.PixelsPerInch = v.AsInteger(); });
  PublishProperty<TForm>(c, "TextHeight",
                         [](TForm &f, const TFormValue &v) { f.TextHeight = v.AsInteger(); });
  PublishProperty<TForm>(c, "OldCreateOrder",
                         [](TForm &f, const TFormValue &v) { f.OldCreateOrder = v.AsBoolean(); });
  // The handler is assigned, not added to a list, so a later OnCreate replaces an earlier one. It
  // arrives by value and is moved on to spare a copy.
  PublishEvent<TForm, TNotifyEvent>(c, "OnCreate",
                                    [](TForm &f, TNotifyEvent e) { f.OnCreate = std::move(e); });
}

// Publishes the placement that controls share and then the viewer. TControl gets no factory, since
// it serves only as a base here.
void PublishControls() {
  const std::string c = "TControl";
  PublishProperty<TControl>(c, "Left", [](TControl &o, const TFormValue &v) { o.SetLeft(v.AsInteger()); });
  PublishProperty<TControl>(c, "Top", [](TControl &o, const TFormValue &v) { o.SetTop(v.AsInteger()); });
  PublishProperty<TControl>(c, "Width", [](TControl &o, const TFormValue &v) { o.SetWidth(v.AsInteger()); });
  PublishProperty<TControl>(c, "Height",
                            [](TControl &o, const TFormValue &v) { o.SetHeight(v.AsInteger()); });

  const std::string v = "TGLViewer";
  // Enters the viewer under TControl, which is why Left, Top, Width and Height are not published a
  // second time for it.
  PublishedClasses().Class(v, c);
  RegisterComponentClass<TGLViewer>(v);
  PublishReference<TGLViewer, TGLCamera>(v, "Camera",
                                         [](TGLViewer &o, TGLCamera *camera) { o.SetCamera(camera); });
  // The value is called x in these lambdas because v already names the class in this function.
  PublishProperty<TGLViewer>(v, "VSync", [](TGLViewer &o, const TFormValue &x) {
    o.SetVSync(
        x.AsEnum<TVSyncMode>({{"vsmSync", TVSyncMode::vsmSync}, {"vsmNoSync", TVSyncMode::vsmNoSync}}));
  });
  PublishProperty<TGLViewer>(v, "FaceCulling",
                             [](TGLViewer &o, const TFormValue &x) { o.SetFaceCulling(x.AsBoolean()); });
  PublishProperty<TGLViewer>(v, "Lighting",
                             [](TGLViewer &o, const TFormValue &x) { o.SetLighting(x.AsBoolean()); });
  // The two colours are read differently. The background is a TColor, one packed integer of the
  // form 0x00BBGGRR, so 0x000000FF is pure red. The ambient colour below is a TColorVector with
  // separate components. Swapping the conversions would not fit the setters.
  PublishProperty<TGLViewer>(v, "BackgroundColor",
                             [](TGLViewer &o, const TFormValue &x) { o.SetBackgroundColor(x.AsTColor()); });
  PublishProperty<TGLViewer>(v, "AmbientColor",
                             [](TGLViewer &o, const TFormValue &x) { o.SetAmbientColor(x.AsColor()); });
}

// Publishes the cadencer. It is entered without a base class, so it has none of the placement
// properties of a control and none of a scene object's.
void PublishCadencer() {
  const std::string c = "TGLCadencer";
  RegisterComponentClass<TGLCadencer>(c);
  PublishReference<TGLCadencer, TScene>(c, "Scene", [](TGLCadencer &o, TScene *s) { o.SetScene(s); });
  PublishProperty<TGLCadencer>(c, "Enabled",
                               [](TGLCadencer &o, const TFormValue &v) { o.SetEnabled(v.AsBoolean()); });
  PublishProperty<TGLCadencer>(c, "Mode", [](TGLCadencer &o, const TFormValue &v) {
    o.SetMode(
        v.AsEnum<TCadencerMode>({{"cmASAP", TCadencerMode::cmASAP}, {"cmManual", TCadencerMode::cmManual}}));
  });
  PublishProperty<TGLCadencer>(c, "TimeReference", [](TGLCadencer &o, const TFormValue &v) {
    o.SetTimeReference(v.AsEnum<TCadencerTimeReference>(
        {{"cmPerformanceCounter", TCadencerTimeReference::cmPerformanceCounter},
         {"cmRTC", TCadencerTimeReference::cmRTC}}));
  });
  // Time factors and limits are read as double, while SleepLength below takes a whole number.
  PublishProperty<TGLCadencer>(
      c, "TimeMultiplier", [](TGLCadencer &o, const TFormValue &v) { o.SetTimeMultiplier(v.AsDouble()); });
  PublishProperty<TGLCadencer>(c, "MaxDeltaTime",
                               [](TGLCadencer &o, const TFormValue &v) { o.SetMaxDeltaTime(v.AsDouble()); });
  PublishProperty<TGLCadencer>(c, "SleepLength",
                               [](TGLCadencer &o, const TFormValue &v) { o.SetSleepLength(v.AsInteger()); });
  // Progress handlers have their own event type, so a handler meant for a plain TNotifyEvent such
  // as OnCreate does not fit here.
  PublishEvent<TGLCadencer, TGLProgressEvent>(
      c, "OnProgress", [](TGLCadencer &o, TGLProgressEvent e) { o.OnProgress = std::move(e); });
}

// The parent makes the child itself, so the new object is placed in the scene's tree at once. Both
// kinds of parent, the scene and an object within it, come through here.
TBaseSceneObject *MakeSceneChild(TBaseSceneObject &parent, const std::string &className) {
  return parent.AddNewChild(className);
}

void PublishSceneObjects() {
  const std::string s = "TScene";
  RegisterComponentClass<TScene>(s);
  // A scene is a component but not a scene object, so it cannot be the parent in the tree. What is
  // written directly inside it goes under Objects() instead.
  PublishedClasses().Class(s).CreateChild = [](TComponent &scene, const std::string &className,
                                               const std::string &) -> TComponent * {
    return MakeSceneChild(PublishedAs<TScene>(scene).Objects(), className);
  };

  const std::string b = "TBaseSceneObject";
  // Lets scene objects nest. A TGLCamera written inside a TGLDummyCube is added with the cube as
  // its parent, not the scene's root. TBaseSceneObject itself gets no factory, so it cannot be
  // made by name from here.
  PublishedClasses().Class(b).CreateChild = [](TComponent &parent, const std::string &className,
                                               const std::string &) -> TComponent * {
    return MakeSceneChild(PublishedAs<TBaseSceneObject>(parent), className);
  };
  // Position passes 1 to AsVector, and Direction, Up and Scale pass 0. This follows homogeneous
  // coordinates, where a point has w = 1 and is moved by a translation, while a direction has w =
  // 0 and is not. Keep the two apart when adding a vector property.
  PublishProperty<TBaseSceneObject>(b, "Position", [](TBaseSceneObject &o, const TFormValue &v) {
    o.Position().SetAsVector(v.AsVector(1));
  });
  PublishProperty<TBaseSceneObject>(b, "Direction", [](TBaseSceneObject &o, const TFormValue &v) {
    o.Direction().SetAsVector(v.AsVector(0));
  });
  PublishProperty<TBaseSceneObject>(
      b, "Up", [](TBaseSceneObject &o, const TFormValue &v) { o.Up().SetAsVector(v.AsVector(0)); });
  PublishProperty<TBaseSceneObject>(
      b, "Scale", [](TBaseSceneObject &o, const TFormValue &v) { o.Scale().SetAsVector(v.AsVector(0)); });
  PublishProperty<TBaseSceneObject>(
      b, "Visible", [](TBaseSceneObject &o, const TFormValue &v) { o.SetVisible(v.AsBoolean()); });
  PublishProperty<TBaseSceneObject>(
      b, "Tag", [](TBaseSceneObject &o, const TFormValue &v) { o.SetTag(v.AsInteger()); });
  // The bytes are handed over undecoded; making sense of them is left to the object.
  PublishProperty<TBaseSceneObject>(b, "BehavioursData", [](TBaseSceneObject &o, const TFormValue &v) {
    o.SetBehavioursData(v.AsBytes());
  });

  const std::string custom = "TGLCustomSceneObject";
  // Another base without a factory. It adds the material's keys to those of a scene object; the
  // cube, proxy, camera and light below are entered under TBaseSceneObject directly and so have no
  // Material keys.
  PublishedClasses().Class(custom, b);
  // T is written out because it cannot be deduced from a lambda passed as a std::function. The
  // return type must be written too: without it the lambda would return a copy of the material,
  // and the setters need the object's own.
  PublishMaterialProperties<TGLCustomSceneObject>(
      custom, "Material", [](TGLCustomSceneObject &o) -> TMaterial & { return o.Material(); });

  const std::string d = "TGLDummyCube";
  // The base is named first and the factory added next, the same pair of steps as for the proxy,
  // camera and light below. The first gives the shared properties, the second lets the class be
  // made by name.
  PublishedClasses().Class(d, b);
  RegisterComponentClass<TGLDummyCube>(d);
  PublishProperty<TGLDummyCube>(d, "CubeSize",
                                [](TGLDummyCube &o, const TFormValue &v) { o.SetCubeSize(v.AsSingle()); });
  PublishProperty<TGLDummyCube>(d, "VisibleAtRunTime", [](TGLDummyCube &o, const TFormValue &v) {
    o.SetVisibleAtRunTime(v.AsBoolean());
  });
  PublishProperty<TGLDummyCube>(d, "EdgeColor",
                                [](TGLDummyCube &o, const TFormValue &v) { o.SetEdgeColor(v.AsColor()); });

  const std::string p = "TGLProxyObject";
  PublishedClasses().Class(p, b);
  RegisterComponentClass<TGLProxyObject>(p);
  // The target is typed as the base class, so a proxy can name a scene object of whichever kind as
  // its master.
  PublishReference<TGLProxyObject, TBaseSceneObject>(
      p, "MasterObject", [](TGLProxyObject &o, TBaseSceneObject *m) { o.SetMasterObject(m); });

  const std::string cam = "TGLCamera";
  PublishedClasses().Class(cam, b);
  RegisterComponentClass<TGLCamera>(cam);
  PublishProperty<TGLCamera>(cam, "CameraStyle", [](TGLCamera &o, const TFormValue &v) {
    o.SetCameraStyle(v.AsEnum<TCameraStyle>(
        {{"csPerspective", TCameraStyle::csPerspective}, {"csOrthogonal", TCameraStyle::csOrthogonal}}));
  });
  // The camera's measures are read in single precision, unlike the cadencer's times, which are
  // double.
  PublishProperty<TGLCamera>(cam, "DepthOfView",
                             [](TGLCamera &o, const TFormValue &v) { o.SetDepthOfView(v.AsSingle()); });
  PublishProperty<TGLCamera>(cam, "FocalLength",
                             [](TGLCamera &o, const TFormValue &v) { o.SetFocalLength(v.AsSingle()); });
  PublishProperty<TGLCamera>(cam, "NearPlane",
                             [](TGLCamera &o, const TFormValue &v) { o.SetNearPlane(v.AsSingle()); });
  PublishProperty<TGLCamera>(cam, "SceneScale",
                             [](TGLCamera &o, const TFormValue &v) { o.SetSceneScale(v.AsSingle()); });

  // Light sources are scene objects too, so they take Position and can be nested under another
  // object like the rest.
  const std::string l = "TGLLightSource";
  PublishedClasses().Class(l, b);
  RegisterComponentClass<TGLLightSource>(l);
  PublishProperty<TGLLightSource>(l, "LightStyle", [](TGLLightSource &o, const TFormValue &v) {
    o.SetLightStyle(v.AsEnum<TLightStyle>({{"lsSpot", TLightStyle::lsSpot},
                                           {"lsOmni", TLightStyle::lsOmni},
                                           {"lsParallel", TLightStyle::lsParallel}}));
  });
  PublishProperty<TGLLightSource>(
      l, "Shining", [](TGLLightSource &o, const TFormValue &v) { o.SetShining(v.AsBoolean()); });
  PublishProperty<TGLLightSource>(l, "Ambient",
                                  [](TGLLightSource &o, const TFormValue &v) { o.SetAmbient(v.AsColor()); });
  PublishProperty<TGLLightSource>(l, "Diffuse",
                                  [](TGLLightSource &o, const TFormValue &v) { o.SetDiffuse(v.AsColor()); });
  PublishProperty<TGLLightSource>(l, "Specular",
                                  [](TGLLightSource &o, const TFormValue &v) { o.SetSpecular(v.AsColor()); });
  // The three factors belong to OpenGL's attenuation, 1 / (c + l * d + q * d * d). With 1, 0 and
  // 0.25 a light falls to one half at distance 2, since 1 + 0 + 0.25 * 4 = 2.
  PublishProperty<TGLLightSource>(l, "ConstAttenuation", [](TGLLightSource &o, const TFormValue &v) {
    o.SetConstAttenuation(v.AsSingle());
  });
  PublishProperty<TGLLightSource>(l, "LinearAttenuation", [](TGLLightSource &o, const TFormValue &v) {
    o.SetLinearAttenuation(v.AsSingle());
  });
  PublishProperty<TGLLightSource>(l, "QuadraticAttenuation", [](TGLLightSource &o, const TFormValue &v) {
    o.SetQuadraticAttenuation(v.AsSingle());
  });
  PublishProperty<TGLLightSource>(
      l, "SpotCutOff", [](TGLLightSource &o, const TFormValue &v) { o.SetSpotCutOff(v.AsSingle()); });
  PublishProperty<TGLLightSource>(
      l, "SpotExponent", [](TGLLightSource &o, const TFormValue &v) { o.SetSpotExponent(v.AsSingle()); });
  // A direction, hence the 0, as with Direction above. It is set on the vector that the light
  // itself holds.
  PublishProperty<TGLLightSource>(l, "SpotDirection", [](TGLLightSource &o, const TFormValue &v) {
    o.SpotDirection().SetAsVector(v.AsVector(0));
  });
}

void PublishMaterialLibrary() {
  const std::string m = "TGLMaterialLibrary";
  RegisterComponentClass<TGLMaterialLibrary>(m);
  // Library items are not made through the component registry: the library creates them itself,
  // and they need their name at that moment. This is the one CreateChild here that uses the name.
  // Another class name raises an error that quotes it, before anything is added.
  PublishedClasses().Class(m).CreateChild = [](TComponent &library, const std::string &className,
                                               const std::string &name) -> TComponent * {
    if (className != "TGLLibMaterial")
      throw EFormValueError("a material library holds TGLLibMaterial items, not " + className);
    return PublishedAs<TGLMaterialLibrary>(library).AddMaterial(name);
  };
  const std::string lm = "TGLLibMaterial";
  // TGLLibMaterial has no factory, so it can only come into being through the library's
  // CreateChild above. Its properties are still looked up under its own class name.
  PublishProperty<TGLLibMaterial>(lm, "Tag",
                                  [](TGLLibMaterial &o, const TFormValue &v) { o.SetTag(v.AsInteger()); });
  // The same keys as for a scene object's material, with the accessor alone differing, so a
  // property added to PublishMaterialProperties appears in both places.
  PublishMaterialProperties<TGLLibMaterial>(lm, "Material",
                                            [](TGLLibMaterial &o) -> TMaterial & { return o.Material(); });
}

} // namespace

// Each call enters its own classes, and none of them names a base class entered by another, so
// their order does not matter. Within a call the base comes before the classes under it.
void RegisterSceneGraphClasses() {
  PublishForm();
  PublishControls();
  PublishCadencer();
  PublishSceneObjects();
  PublishMaterialLibrary();
}
