#pragma once

#include <driftfield/Platform/Materials/Material.h>

#include <string>

namespace driftfield {

class TComponent;

/// Publishes the properties of a material that objects of className hold, under "<prefix>."
/// (for instance "Material.FrontProperties.Diffuse"); material reaches it from the object.
void PublishMaterialProperties(const std::string &className, const std::string &prefix,
                               TMaterial &(*material)(TComponent &object));

} // namespace driftfield
