#include <driftfield/FileFormats/Types3DS.h>

#include <utility>
#include <vector>

namespace driftfield {

TChunkNode3DS::~TChunkNode3DS() {
  // Detach children and siblings onto a work list so each node is destroyed with no links
  // left: the C++ stack never grows with the depth or length of the tree.
  std::vector<std::unique_ptr<TChunkNode3DS>> pending;
  if (FirstChild)
    pending.push_back(std::move(FirstChild));
  if (NextSibling)
    pending.push_back(std::move(NextSibling));
  while (!pending.empty()) {
    std::unique_ptr<TChunkNode3DS> node = std::move(pending.back());
    pending.pop_back();
    if (node->FirstChild)
      pending.push_back(std::move(node->FirstChild));
    if (node->NextSibling)
      pending.push_back(std::move(node->NextSibling));
  }
}

} // namespace driftfield
