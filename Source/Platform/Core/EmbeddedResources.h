#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace driftfield {

/// Files the build puts into the program (the form description and the pictures it names),
/// registered by name at start.
void RegisterEmbeddedResource(const std::string &name, const std::uint8_t *data, std::size_t size);
/// The bytes registered under name, or null.
const std::vector<std::uint8_t> *FindEmbeddedResource(const std::string &name);

} // namespace driftfield
