#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// Writes bytes to fileName through a temporary file beside it that is renamed over the target
// only once it is complete, so a failed run never leaves a truncated asset behind. Raises
// std::runtime_error naming the file and the cause.
void SaveFile(const std::filesystem::path &fileName, const std::vector<std::uint8_t> &bytes);
