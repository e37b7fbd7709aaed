#include "AppClasses.h"

#include "Cadencer.h"
#include "Form.h"
#include "SceneClasses.h"
#include "TextPanel.h"
#include "Viewer.h"

void RegisterAppClasses() {
  RegisterSceneClasses();
  PublishForm();
  PublishViewer();
  PublishCadencer();
  PublishTextPanel();
}
