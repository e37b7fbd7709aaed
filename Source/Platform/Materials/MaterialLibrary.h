#pragma once

#include <driftfield/Platform/Core/Components.h>
#include <driftfield/Platform/Materials/Material.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace driftfield {

class TGLMaterialLibrary;

/// A named material held by a library. Names are unique within the library: a name already
/// taken gets 1, 2, ... appended.
class TGLLibMaterial : public TComponent {
public:
  explicit TGLLibMaterial(TGLMaterialLibrary *library);
  /// Those that asked for free notification (the meshes whose face groups use it) hear of its
  /// end while it is still whole.
  ~TGLLibMaterial() override;
  std::string ClassName() const override { return "TGLLibMaterial"; }

  TGLMaterialLibrary *Library() const { return library_; }
  /// Renames the material; the library makes the name unique.
  void SetName(const std::string &name) override;
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  TMaterial &Material() { return material_; }
  const TMaterial &Material() const { return material_; }

  void PrepareBuildList() { material_.PrepareBuildList(); }
  virtual void Apply(TRenderContextInfo &rci) { material_.Apply(rci); }
  /// True when the geometry is to be drawn once more for another pass.
  virtual bool UnApply(TRenderContextInfo &rci) { return material_.UnApply(rci); }

private:
  TGLMaterialLibrary *library_;
  int tag_ = 0;
  TMaterial material_;
};

/// A component holding library materials, found by exact name.
class TGLMaterialLibrary : public TComponent {
public:
  explicit TGLMaterialLibrary(TComponent *owner);
  ~TGLMaterialLibrary() override;
  std::string ClassName() const override { return "TGLMaterialLibrary"; }

  int Count() const { return static_cast<int>(materials_.size()); }
  TGLLibMaterial *Materials(int i) const;
  /// Adds a material named name (made unique) and returns it.
  TGLLibMaterial *AddMaterial(const std::string &name = "LibMaterial");
  /// Adds a material made elsewhere (for subclasses that draw several passes).
  TGLLibMaterial *AddMaterial(std::unique_ptr<TGLLibMaterial> material, const std::string &name);
  /// Frees material i; whoever asked the material for free notification hears of it first.
  void DeleteMaterial(int i);
  /// The material named exactly name, or null.
  TGLLibMaterial *LibMaterialByName(const std::string &name) const;
  int IndexOf(const TGLLibMaterial *material) const;
  /// name itself when no material (other than except) has it, else name followed by the
  /// first of 1, 2, ... that makes it unique.
  std::string MakeUniqueName(const std::string &name, const TGLLibMaterial *except = nullptr) const;

  /// Applies the material named name; false (nothing applied) when there is none.
  bool ApplyMaterial(const std::string &name, TRenderContextInfo &rci);
  /// Restores what the last ApplyMaterial changed; true when another pass is wanted.
  bool UnApplyMaterial(TRenderContextInfo &rci);
  /// Frees the GL objects of every material (the context is about to go).
  void DestroyHandles();

  /// Changes whenever a name could find another material than before (a material added,
  /// deleted or renamed), to a value no library of the process has had: who resolved a name
  /// at one value may keep the answer while the value stays.
  std::uint64_t Generation() const { return generation_; }
  /// What a material of the library calls when its name changes.
  void NamesChanged();

private:
  std::vector<std::unique_ptr<TGLLibMaterial>> materials_;
  std::uint64_t generation_;
  TGLLibMaterial *lastApplied_ = nullptr;
};

/// Enters the material library in the component registry and publishes its properties and
/// those of its materials to the form description. Safe to call more than once.
void RegisterMaterialClasses();

} // namespace driftfield
