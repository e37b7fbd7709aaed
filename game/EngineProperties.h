#pragma once

// Publishes to the form description the properties of engine classes that the game's form
// sets and that their own units leave unpublished (the physics manager and the bitmap height
// source). Safe to call more than once.
void PublishEngineProperties();
