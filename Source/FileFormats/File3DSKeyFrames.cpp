// Key-frame nodes: the node list built while loading, and the parent names written from it
// into the node headers.

#include <driftfield/FileFormats/Const3DS.h>
#include <driftfield/FileFormats/File3DS.h>

#include "Internal/Utils3DS.h"

#include <optional>
#include <unordered_map>

namespace driftfield {

namespace {

// Both ends of the identifier range count as node kinds. BuildNodeList uses this to pass over the
// other sub-chunks of the key-frame section.
bool IsNodeKind(std::uint16_t id) { return id >= Chunk3DS::ObjectNode && id <= Chunk3DS::SpotLightNode; }

// The first node of each identifier: node lists can be long, and a linear search per node
// would make loading quadratic.
class TNodeIndex {
public:
  // The index keeps a reference to the caller's vector, so that vector must outlive the index and
  // must not grow or shrink while it is in use.
  explicit TNodeIndex(const std::vector<TNodeList> &nodes) : nodes_(nodes) {
    // try_emplace leaves an existing key alone, so of two nodes with identifier 3 at positions 1
    // and 4, Find(3) gives the one at position 1.
    for (std::size_t i = 0; i < nodes.size(); ++i)
      first_.try_emplace(nodes[i].NodeID, i);
  }
  const TNodeList *Find(std::int16_t id) const {
    const auto found = first_.find(id);
    return found == first_.end() ? nullptr : &nodes_[found->second];
  }

private:
  const std::vector<TNodeList> &nodes_;
  std::unordered_map<std::int16_t, std::size_t> first_;
};

} // namespace

// Makes one entry for each node chunk directly below the key-frame section, in file order, and
// gives an empty list when there is no such section. Decoded values are copied into the entry
// before their chunk data is dropped.
std::vector<TNodeList> TFile3DS::BuildNodeList() {
  using namespace Chunk3DS;
  std::vector<TNodeList> nodes;
  TChunkNode3DS *section = SearchChunk(database_.RootChunk.get(), KeyFrameSection);
  if (section == nullptr)
    return nodes;
  for (TChunkNode3DS *node = section->FirstChild.get(); node; node = node->NextSibling.get()) {
    if (!IsNodeKind(node->ChunkID))
      continue;
    // The entry is added before the header is looked for, so a node without a header still takes
    // up its position. The numbering by position below depends on that.
    TNodeList &entry = nodes.emplace_back();
    TChunkNode3DS *header = SearchChunk(node, NodeHeader);
    if (header == nullptr)
      continue;
    DecodeChunk(header);
    if (const TNodeHeader3DS *value = ChunkValue<TNodeHeader3DS>(header)) {
      entry.NodeName = value->ObjectName;
      entry.ParentNodeID = value->ParentIndex;
    }
    DropChunkData(*header);
    // -1 marks an identifier that was not found. A single entry left at -1 triggers the
    // renumbering after the loop.
    entry.NodeID = -1;
    if (TChunkNode3DS *ident = SearchChunk(node, NodeId)) {
      DecodeChunk(ident);
      if (const std::int16_t *value = ChunkValue<std::int16_t>(ident))
        entry.NodeID = *value;
      DropChunkData(*ident);
    }
    entry.NodeTag = node->ChunkID;
    if (node->ChunkID == ObjectNode)
      if (TChunkNode3DS *instance = SearchChunk(node, InstanceName)) {
        DecodeChunk(instance);
        if (const std::string *value = ChunkValue<std::string>(instance))
          entry.InstanceName = *value;
        DropChunkData(*instance);
      }
  }
  // Files without node identifiers refer to their nodes by position.
  for (const TNodeList &entry : nodes)
    if (entry.NodeID == -1) {
      // The whole list is renumbered, not just the gaps: identifiers 4, -1, 9 become 0, 1, 2.
      // ParentNodeID values stay as read.
      for (std::size_t i = 0; i < nodes.size(); ++i)
        nodes[i].NodeID = static_cast<std::int16_t>(i);
      break;
    }
  return nodes;
}

void TFile3DS::ResolveParentNames(const std::vector<TNodeList> &nodes) {
  using namespace Chunk3DS;
  TChunkNode3DS *section = SearchChunk(database_.RootChunk.get(), KeyFrameSection);
  if (section == nullptr)
    return;
  const TNodeIndex index(nodes);
  for (std::uint16_t kind : {TargetNode, ObjectNode, CameraNode, LightNode, LightTargetNode, SpotLightNode}) {
    // SearchChunk finds the first node of this kind anywhere below the section; from there only
    // its siblings are followed.
    for (TChunkNode3DS *node = SearchChunk(section, kind); node;
         node = SearchSibling(node->NextSibling.get(), kind)) {
      TChunkNode3DS *header = SearchChunk(node, NodeHeader);
      TChunkNode3DS *ident = SearchChunk(node, NodeId);
      if (header == nullptr || ident == nullptr)
        continue;
      DecodeChunk(ident);
      const std::int16_t *id = ChunkValue<std::int16_t>(ident);
      // The identifier is copied out because id points into the chunk data that the next statement
      // frees.
      std::optional<std::int16_t> nodeId = id ? std::optional(*id) : std::nullopt;
      DropChunkData(*ident);
      if (!nodeId)
        continue;
      const TNodeList *entry = index.Find(*nodeId);
      // A ParentNodeID of -1 means the node has no parent, so no name is written.
      if (entry == nullptr || entry->ParentNodeID == -1)
        continue;
      const TNodeList *parent = index.Find(entry->ParentNodeID);
      if (parent == nullptr || parent->NodeName.empty())
        continue;
      // A parent named Arm with the instance name Left gives "Arm.Left"; without an instance name
      // it is just "Arm".
      std::string text = parent->NodeName;
      if (!parent->InstanceName.empty())
        text += "." + parent->InstanceName;

      if (TChunkNode3DS *parentName = SearchChunk(header, ParentName)) {
        // A parent-name chunk read from the file has no data and is left as it is.
        if (std::string *value = ChunkValue<std::string>(parentName))
          *value = text;
        continue;
      }
      auto added = MakeChunkNode();
      added->ChunkID = ParentName;
      auto data = std::make_unique<TValueData3DS<std::string>>();
      data->Value = std::move(text);
      added->ChunkData = std::move(data);
      // The header takes ownership of the new chunk, and a later call finds it through SearchChunk
      // and overwrites its value instead of adding a second one.
      AppendSubChunk(*header, std::move(added));
    }
  }
}

} // namespace driftfield
