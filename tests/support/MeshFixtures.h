#pragma once

// Models for the mesh tests: 3DS files written in code and loaded into free forms.

#include <driftfield/Meshes/GLFile3DS.h>
#include <driftfield/Meshes/GLVectorFileObjects.h>

#include "Writer3DS.h"

#include <cstdint>
#include <string>
#include <vector>

// The unit square in the XY plane as two counter-clockwise triangles seen from +Z.
inline TMeshSpec3DS SquareMesh3DS(const std::string &name = "Square") {
  TMeshSpec3DS mesh;
  mesh.Name = name;
  mesh.Vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  mesh.Faces = {{0, 1, 2, 0}, {0, 2, 3, 0}};
  return mesh;
}

// Loads the 3DS bytes into mesh through the format registry, as a file named fileName.
inline void LoadModelBytes(driftfield::TGLBaseMesh &mesh, const std::vector<std::uint8_t> &bytes,
                           const std::string &fileName = "model.3ds") {
  driftfield::RegisterGLFile3DSClasses();
  driftfield::TMemoryStream stream(bytes);
  mesh.LoadModelStream(fileName, stream);
}

inline void LoadModel3DS(driftfield::TGLBaseMesh &mesh, const std::vector<TMaterialSpec3DS> &materials,
                         const std::vector<TMeshSpec3DS> &meshes) {
  LoadModelBytes(mesh, ModelFile3DS(materials, meshes).Bytes());
}
