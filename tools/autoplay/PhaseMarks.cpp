/*
 * Puts a mark on each side of the terrain in the scene root's list of children, so that drawing
 * the scene calls back as it passes them. The root takes ownership of the marks, so whatever the
 * callback refers to must live as long as the scene can be drawn.
 */
#include "PhaseMarks.h"

#include <driftfield/Platform/Scene/Scene.h>
#include <driftfield/Platform/Scene/SceneObject.h>
#include <driftfield/Terrain/GLTerrainRenderer.h>

#include "Unit1.h"

#include <memory>
#include <utility>

using namespace driftfield;

namespace {

// Draws nothing; tells when the scene's drawing passes it.
class TPhaseMark : public TBaseSceneObject {
public:
  TPhaseMark(const char *phase, std::function<void(const char *)> reached)
      : TBaseSceneObject(nullptr), phase_(phase), reached_(std::move(reached)) {}
  std::string ClassName() const override { return "TPhaseMark"; }
  void DrawObject(TRenderContextInfo &, bool, bool) override { reached_(phase_); }

private:
  // Only the pointer is kept, so the text must outlive the mark; string literals do.
  const char *phase_;
  std::function<void(const char *)> reached_;
};

} // namespace

void MarkTerrainDrawing(TForm1 &form, std::function<void(const char *phase)> reached) {
  if (!form.Scene1 || !form.terrainRenderer)
    return;
  TBaseSceneObject &root = form.Scene1->Objects();
  TBaseSceneObject *terrain = form.terrainRenderer;
  // The terrain is taken out of the root's own children, so one placed deeper is left unmarked.
  if (terrain->Parent() != &root)
    return;
  // The terrain goes last again, between its two marks.
  std::unique_ptr<TBaseSceneObject> taken = root.ExtractChild(terrain);
  // Copies the callback; the last mark may then take it by move.
  root.AddChild(std::make_unique<TPhaseMark>("meshes", reached));
  root.AddChild(std::move(taken));
  root.AddChild(std::make_unique<TPhaseMark>("terrain", std::move(reached)));
}
