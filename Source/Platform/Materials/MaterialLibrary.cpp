/*
 * Owns a list of named materials, finds them by exact name and keeps a generation number that
 * tells holders of an earlier lookup when to repeat it. Adding, renaming and deleting a material
 * move that number on. Drawing by name goes through ApplyMaterial, which remembers the material
 * found, and UnApplyMaterial, which works on that same material until it wants no further pass.
 * The registration at the end lets a form description create a library, fill it with materials and
 * set their properties.
 */
#include <driftfield/Platform/Materials/MaterialLibrary.h>

#include <driftfield/Platform/Forms/PublishedProperties.h>
#include <driftfield/Platform/Materials/MaterialProperties.h>

#include <atomic>

namespace driftfield {

TGLLibMaterial::TGLLibMaterial(TGLMaterialLibrary *library) : TComponent(nullptr), library_(library) {}

// Called in this body because material_ is destroyed right after it, and listeners may still want
// to read it.
TGLLibMaterial::~TGLLibMaterial() { BeginDestruction(); }

void TGLLibMaterial::SetName(const std::string &name) {
  // Passing this leaves the material's own name out of the search, so setting the name it already
  // has adds no number.
  TComponent::SetName(library_ ? library_->MakeUniqueName(name, this) : name);
  if (library_)
    library_->NamesChanged();
}

namespace {
// One counter serves the libraries of the whole process, so a new library at the address of a
// freed one cannot match a stale cached generation. The first value is 1, which leaves 0 free for
// TMaterial to mean nothing resolved.
std::uint64_t NextGeneration() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}
} // namespace

TGLMaterialLibrary::TGLMaterialLibrary(TComponent *owner)
    : TComponent(owner), generation_(NextGeneration()) {}

void TGLMaterialLibrary::NamesChanged() { generation_ = NextGeneration(); }

TGLMaterialLibrary::~TGLMaterialLibrary() {
  // The meshes and objects that use these materials hear of it while they are still whole.
  BeginDestruction();
  materials_.clear();
}

TGLLibMaterial *TGLMaterialLibrary::Materials(int i) const {
  Assert(i >= 0 && i < Count());
  return materials_[static_cast<std::size_t>(i)].get();
}

TGLLibMaterial *TGLMaterialLibrary::AddMaterial(const std::string &name) {
  return AddMaterial(std::make_unique<TGLLibMaterial>(this), name);
}

TGLLibMaterial *TGLMaterialLibrary::AddMaterial(std::unique_ptr<TGLLibMaterial> material,
                                                const std::string &name) {
  // The material must have been constructed for this library, since SetName asks its library_ for
  // a unique name and reports the change there.
  Assert(material && material->Library() == this);
  materials_.push_back(std::move(material));
  materials_.back()->SetName(name);
  NamesChanged();
  return materials_.back().get();
}

void TGLMaterialLibrary::DeleteMaterial(int i) {
  Assert(i >= 0 && i < Count());
  // UnApplyMaterial would otherwise call into a freed material; after this it returns false.
  if (lastApplied_ == materials_[static_cast<std::size_t>(i)].get())
    lastApplied_ = nullptr;
  // Out of the list before it goes, so that those told of it no longer find it by name.
  std::unique_ptr<TGLLibMaterial> doomed = std::move(materials_[static_cast<std::size_t>(i)]);
  // Materials behind i move down by one, so indices held elsewhere may shift.
  materials_.erase(materials_.begin() + i);
  // The number moves on before the material is freed, so a listener that looks the name up again
  // during the notification does not trust its old answer.
  NamesChanged();
  doomed.reset();
}

TGLLibMaterial *TGLMaterialLibrary::LibMaterialByName(const std::string &name) const {
  for (const auto &m : materials_)
    if (m->Name() == name)
      return m.get();
  return nullptr;
}

int TGLMaterialLibrary::IndexOf(const TGLLibMaterial *material) const {
  for (std::size_t i = 0; i < materials_.size(); ++i)
    if (materials_[i].get() == material)
      return static_cast<int>(i);
  return -1;
}

std::string TGLMaterialLibrary::MakeUniqueName(const std::string &name, const TGLLibMaterial *except) const {
  // With Wood and Wood1 in the list, asking for Wood gives Wood2. The number goes after the whole
  // requested name, so asking for Wood1 gives Wood11.
  auto taken = [&](const std::string &candidate) {
    for (const auto &m : materials_)
      if (m.get() != except && m->Name() == candidate)
        return true;
    return false;
  };
  if (!taken(name))
    return name;
  for (int i = 1;; ++i)
    if (const std::string candidate = name + std::to_string(i); !taken(candidate))
      return candidate;
}

bool TGLMaterialLibrary::ApplyMaterial(const std::string &name, TRenderContextInfo &rci) {
  // Overwritten even when nothing is found, so that a following UnApplyMaterial does not restore
  // an earlier material.
  lastApplied_ = LibMaterialByName(name);
  if (!lastApplied_)
    return false;
  lastApplied_->Apply(rci);
  return true;
}

bool TGLMaterialLibrary::UnApplyMaterial(TRenderContextInfo &rci) {
  if (!lastApplied_)
    return false;
  const bool again = lastApplied_->UnApply(rci);
  // Kept while another pass is wanted, because the next UnApplyMaterial must reach the same
  // material.
  if (!again)
    lastApplied_ = nullptr;
  return again;
}

void TGLMaterialLibrary::DestroyHandles() {
  for (const auto &m : materials_)
    m->Material().DestroyHandles();
}

void RegisterMaterialClasses() {
  const std::string m = "TGLMaterialLibrary";
  RegisterComponentClass<TGLMaterialLibrary>(m);
  // Creates the nested items of a library. The returned pointer stays owned by the library, and
  // its name may differ from the one asked for when that was taken.
  PublishedClasses().Class(m).CreateChild = [](TComponent &library, const std::string &className,
                                               const std::string &name) -> TComponent * {
    if (className != "TGLLibMaterial")
      throw EFormValueError("a material library holds TGLLibMaterial items, not " + className);
    return PublishedAs<TGLMaterialLibrary>(library).AddMaterial(name);
  };
  const std::string lm = "TGLLibMaterial";
  PublishSetter(lm, "Tag", &TGLLibMaterial::SetTag);
  PublishMaterialProperties(
      lm, "Material", [](TComponent &o) -> TMaterial & { return PublishedAs<TGLLibMaterial>(o).Material(); });
}

} // namespace driftfield
