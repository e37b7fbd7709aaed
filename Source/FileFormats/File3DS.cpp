/*
 * Loads a 3DS stream into a chunk tree and hands out material and mesh records from it on demand.
 * ReadFromStream drops the old state, then BuildDatabase reads the top header, walks the children
 * and resolves parent names. Later queries build the name lists from the tree, size the record
 * slots by them and fill a slot on its first use. Name lists and mesh entries point into the tree,
 * and decoding goes back to the stream, so both must outlive these queries. A reload has to clear
 * the record caches, because a list counts again only when it has no slots.
 */
#include <driftfield/FileFormats/File3DS.h>

#include <driftfield/FileFormats/Const3DS.h>

#include "Internal/Utils3DS.h"

#include <new>

namespace driftfield {

// The lists keep a reference to this object, so it must stay at one address; the header deletes
// copying for that reason.
TFile3DS::TFile3DS()
    : materials_(std::make_unique<TMaterialList>(*this)), objects_(std::make_unique<TObjectList>(*this)) {}

TFile3DS::~TFile3DS() {
  materials_->ClearCache();
  objects_->ClearCache();
  DropDatabase();
  // The stream belongs to the caller, so it is forgotten here and not closed.
  stream_ = nullptr;
}

void TFile3DS::ReadFromStream(TStream &stream) {
  stream_ = nullptr;
  materials_->ClearCache();
  objects_->ClearCache();
  DropDatabase();
  stream_ = &stream;
  streamSize_ = stream.Size();
  // DropDatabase does not touch the stale flags; assigning a fresh database returns them to their
  // initial state.
  database_ = TChunkDatabase3DS{};
  try {
    BuildDatabase();
  } catch (const std::bad_alloc &) {
    DropDatabase();
    throw E3DSError(S3DSNoMemory);
  } catch (...) {
    // A half-built tree is of no use to anyone: the database is left empty, as before a load.
    DropDatabase();
    // Rethrows the original exception, so a caller can still tell a short stream from a corrupt
    // chunk.
    throw;
  }
}

void TFile3DS::BuildDatabase() {
  database_.RootChunk = MakeChunkNode();
  TChunkNode3DS &top = *database_.RootChunk;
  // The tree starts at byte 0 wherever the caller left the stream.
  Stream().SetPosition(0);
  top.ChunkPos = 0;
  ReadChunkHeader(top);
  // Any other first chunk is not a 3DS file: the database holds just that chunk and every
  // query finds nothing in it.
  if (!Chunk3DS::IsTopChunk(top.ChunkID))
    return;
  WalkChildren(top);
  // Needs the finished tree, since the node list is collected from it.
  ResolveParentNames(BuildNodeList());
}

// The name lists and MeshEntries hold plain pointers to nodes of the tree, so they have to go
// together with it.
void TFile3DS::DropDatabase() {
  DropChunkTree(database_.RootChunk);
  database_.ObjectNames.reset();
  database_.MaterialNames.reset();
  database_.MeshEntries.clear();
}

// Separates "nothing loaded" from "wrong kind of file". A material library, for example, passes
// with meshRequest false and raises S3DSWrongDatabase with it true.
void TFile3DS::CheckDatabase(bool meshRequest) const {
  const TChunkNode3DS *top = database_.RootChunk.get();
  if (top == nullptr)
    throw E3DSError(S3DSNoDatabase);
  const bool accepted = meshRequest
                            ? top->ChunkID == Chunk3DS::ModelFile || top->ChunkID == Chunk3DS::ProjectFile
                            : Chunk3DS::IsTopChunk(top->ChunkID);
  if (!accepted)
    throw E3DSError(S3DSWrongDatabase);
}

namespace {

// Entries of one kind in a section: the first anywhere below it, then that one's siblings.
std::vector<TChunkNode3DS *> SectionEntries(TChunkNode3DS *section, std::uint16_t id) {
  std::vector<TChunkNode3DS *> entries;
  for (TChunkNode3DS *entry = SearchChunk(section, id); entry != nullptr;
       entry = SearchSibling(entry->NextSibling.get(), id))
    entries.push_back(entry);
  return entries;
}

} // namespace

void TFile3DS::UpdateMaterialNames() {
  if (!database_.MaterialNamesStale)
    return;
  database_.MaterialNames.reset();
  TChunkNode3DS *root = database_.RootChunk.get();
  TChunkNode3DS *section = SearchChunk(root, Chunk3DS::MeshSection);
  if (section == nullptr)
    section = SearchChunk(root, Chunk3DS::MaterialLibrary);
  auto names = std::make_unique<TNameIndex3DS>();
  // An empty list is stored so that MaterialChunk has something to dereference. The stale flag
  // stays set, so the next call searches again.
  if (section == nullptr) {
    database_.MaterialNames = std::move(names);
    return;
  }
  for (TChunkNode3DS *entry : SectionEntries(section, Chunk3DS::MaterialEntry)) {
    // An entry without a name chunk keeps its place under an empty name, so indexes still
    // match the entries of the file.
    TChunkNode3DS *nameChunk = SearchChunk(entry, Chunk3DS::MaterialName);
    DecodeChunk(nameChunk);
    const std::string *name = ChunkValue<std::string>(nameChunk);
    names->Entries.push_back({name ? *name : std::string(), entry});
  }
  database_.MaterialNames = std::move(names);
  // Cleared last: if decoding a name throws, the next call rebuilds the list.
  database_.MaterialNamesStale = false;
}

void TFile3DS::UpdateObjectNames() {
  if (!database_.ObjectNamesStale)
    return;
  database_.ObjectNames.reset();
  // Must be emptied before the loop appends to it, or a repeated run would list meshes twice.
  database_.MeshEntries.clear();
  TChunkNode3DS *section = SearchChunk(database_.RootChunk.get(), Chunk3DS::MeshSection);
  auto names = std::make_unique<TNameIndex3DS>();
  if (section == nullptr) {
    database_.ObjectNames = std::move(names);
    return;
  }
  for (TChunkNode3DS *entry : SectionEntries(section, Chunk3DS::NamedObject)) {
    DecodeChunk(entry);
    const std::string *name = ChunkValue<std::string>(entry);
    names->Entries.push_back({name ? *name : std::string(), entry});
    // Mesh indexes count just the objects with a mesh. For objects lamp, box, camera, ball with
    // meshes in box and ball, box is object 1 but mesh 0, and ball is object 3 but mesh 1.
    if (SearchChunk(entry, Chunk3DS::TriangleMesh) != nullptr)
      database_.MeshEntries.push_back(entry);
  }
  database_.ObjectNames = std::move(names);
  database_.ObjectNamesStale = false;
}

TChunkNode3DS *TFile3DS::MaterialChunk(int index) {
  CheckDatabase(false);
  UpdateMaterialNames();
  const TNameIndex3DS &names = *database_.MaterialNames;
  if (index < 0 || index >= names.Count())
    return nullptr;
  return names.Entries[static_cast<std::size_t>(index)].EntryChunk;
}

// ---------------------------------------------------------------------------------------------

namespace {

bool SameTextIgnoringAsciiCase(const std::string &a, const std::string &b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Works on unsigned values and ignores the locale: 'A' (65) becomes 97, while bytes above 127
    // are compared unchanged.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

} // namespace

int TMaterialList::MaterialCount() {
  // No slots means "not counted yet", so a file without materials asks the name list again on each
  // call.
  if (slots_.empty()) {
    owner_.UpdateMaterialNames();
    const TNameIndex3DS *names = owner_.Database().MaterialNames.get();
    slots_.resize(names ? static_cast<std::size_t>(names->Count()) : 0);
  }
  return static_cast<int>(slots_.size());
}

TMaterial3DS *TMaterialList::MaterialAt(int index) {
  const int count = MaterialCount();
  if (count == 0)
    return nullptr;
  if (index < 0 || index >= count)
    throw E3DSError(InvalidIndexMessage(index));
  std::unique_ptr<TMaterial3DS> &slot = slots_[static_cast<std::size_t>(index)];
  if (!slot) {
    TChunkNode3DS *chunk = owner_.MaterialChunk(index);
    if (chunk == nullptr)
      throw E3DSError(InvalidIndexMessage(index));
    auto record = std::make_unique<TMaterial3DS>();
    owner_.ReadMaterial(chunk, *record);
    // The slot is filled after the read succeeds; if ReadMaterial throws, the slot stays empty and
    // a later call tries again. The list owns the record, so the returned pointer is valid until
    // ClearCache.
    slot = std::move(record);
  }
  return slot.get();
}

TMaterial3DS *TMaterialList::MaterialByName(const std::string &name) {
  const int count = MaterialCount();
  for (int i = 0; i < count; ++i) {
    // Reads and caches every material up to the match, since the names are compared in the full
    // records.
    TMaterial3DS *material = MaterialAt(i);
    if (SameTextIgnoringAsciiCase(material->NameText, name))
      return material;
  }
  return nullptr;
}

void TMaterialList::ClearCache() { slots_.clear(); }

int TObjectList::MeshCount() {
  if (slots_.empty()) {
    owner_.UpdateObjectNames();
    slots_.resize(owner_.Database().MeshEntries.size());
  }
  return static_cast<int>(slots_.size());
}

TMesh3DS *TObjectList::MeshAt(int index) {
  const int count = MeshCount();
  if (count == 0)
    return nullptr;
  if (index < 0 || index >= count)
    throw E3DSError(InvalidIndexMessage(index));
  std::unique_ptr<TMesh3DS> &slot = slots_[static_cast<std::size_t>(index)];
  if (!slot) {
    auto record = std::make_unique<TMesh3DS>();
    // This index counts mesh entries, not named objects.
    owner_.MeshByIndex(index, *record);
    slot = std::move(record);
  }
  return slot.get();
}

void TObjectList::ClearCache() { slots_.clear(); }

} // namespace driftfield
