/*
 * Keeps a copy of each named block of bytes in one table; registering a name again replaces its
 * bytes.
 */
#include <driftfield/Platform/Core/EmbeddedResources.h>

#include <map>

namespace driftfield {

namespace {
std::map<std::string, std::vector<std::uint8_t>> &Resources() {
  // Made on first use, so registrations during static initialisation find it ready.
  static std::map<std::string, std::vector<std::uint8_t>> resources;
  return resources;
}
} // namespace

void RegisterEmbeddedResource(const std::string &name, const std::uint8_t *data, std::size_t size) {
  Resources()[name].assign(data, data + size);
}

const std::vector<std::uint8_t> *FindEmbeddedResource(const std::string &name) {
  auto it = Resources().find(name);
  return it == Resources().end() ? nullptr : &it->second;
}

} // namespace driftfield
