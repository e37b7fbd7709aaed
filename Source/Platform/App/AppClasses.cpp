/*
 * Runs the scene registration and then the form, viewer, cadencer and text panel publishers, all
 * of them again on every call.
 */
#include <driftfield/Platform/App/AppClasses.h>

#include <driftfield/Platform/App/Cadencer.h>
#include <driftfield/Platform/App/Form.h>
#include <driftfield/Platform/App/TextPanel.h>
#include <driftfield/Platform/App/Viewer.h>
#include <driftfield/Platform/Scene/SceneClasses.h>

namespace driftfield {

void RegisterAppClasses() {
  RegisterSceneClasses();
  PublishForm();
  PublishViewer();
  PublishCadencer();
  PublishTextPanel();
}

} // namespace driftfield
