#pragma once

namespace driftfield {

/// Enters the application's classes (viewer, cadencer, text panel) in the component registry
/// and publishes their properties, and those of forms and controls, to the form description,
/// after the scene classes they build on. Safe to call more than once.
void RegisterAppClasses();

} // namespace driftfield
