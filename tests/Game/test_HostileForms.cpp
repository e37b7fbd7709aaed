// Form descriptions that once broke the reader or what it builds, each cut down to the
// smallest text that did: read into the game's own form, each must end in a clear error or a
// whole form, never in an abort or a sanitizer report.
#include <driftfield/Physics/GLODEBehaviours.h>
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Platform/Forms/FormDescription.h>
#include <driftfield/Platform/Scene/DummyCube.h>
#include <driftfield/Platform/Scene/Scene.h>

#include "Unit1.h"

#include <gtest/gtest.h>

using namespace driftfield;

namespace {

TEST(HostileForms, AShipBodyWithoutADirectionIsMadeUnturned) {
  RegisterGameClasses();
  // The ship's behaviour record alone, bound to OdeMan, on a dummy cube pointing nowhere.
  const std::string text =
      "m:TForm1{t:TScene{d:TGLDummyCube{Direction=(0,0,0)BehavioursData=bytes{0201061654474C4F444544"
      "796E616D69634265686176696F75720200020006064F64654D616E02000200}}}OdeMan:TGLODEManager{}}";
  TForm1 form(nullptr);
  ASSERT_NO_THROW(ReadFormDescription(form, text, "found.form", EmbeddedFormResources()));
  auto *scene = dynamic_cast<TScene *>(form.FindComponent("t"));
  ASSERT_NE(scene, nullptr);
  auto *cube = dynamic_cast<TGLDummyCube *>(scene->Objects().FindChild("d"));
  ASSERT_NE(cube, nullptr);
  const TGLODEDynamicBehaviour *behaviour = cube->Behaviours().Find<TGLODEDynamicBehaviour>();
  ASSERT_NE(behaviour, nullptr);
  ASSERT_NE(behaviour->Body(), nullptr);
  EXPECT_EQ(dBodyGetRotation(behaviour->Body())[0], 1);
}

} // namespace
