// The game's own models (assets/, made by tools/make_assets), read back through the 3DS
// database as the game reads them: what the conversion to meshes relies on, the parts closed
// and wound outward for back-face culling, smoothing that keeps hard edges hard, and each model
// the right way round for how the game places it.

#include <driftfield/FileFormats/File3DS.h>
#include <driftfield/Platform/Core/Streams.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace driftfield;

namespace {

struct TPoint {
  double X = 0, Y = 0, Z = 0;
};

TPoint operator-(const TPoint &a, const TPoint &b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
TPoint Cross(const TPoint &a, const TPoint &b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
double Dot(const TPoint &a, const TPoint &b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
double Length(const TPoint &a) { return std::sqrt(Dot(a, a)); }

TPoint At(const TMesh3DS &mesh, std::uint16_t vertex) {
  const TTriple3DS &p = mesh.VertexList[vertex];
  return {p.X, p.Y, p.Z};
}

// The face's normal as the game computes it: counter-clockwise corners seen from the front give
// a normal towards the viewer.
TPoint FaceNormal(const TMesh3DS &mesh, const TTriangle3DS &face) {
  const TPoint second = At(mesh, face.V2);
  return Cross(At(mesh, face.V3) - second, At(mesh, face.V1) - second);
}

struct TBounds {
  TPoint Min{1e30, 1e30, 1e30}, Max{-1e30, -1e30, -1e30};

  void Add(const TPoint &p) {
    Min = {std::min(Min.X, p.X), std::min(Min.Y, p.Y), std::min(Min.Z, p.Z)};
    Max = {std::max(Max.X, p.X), std::max(Max.Y, p.Y), std::max(Max.Z, p.Z)};
  }
  TPoint Size() const { return Max - Min; }
};

// One committed model, loaded as the game loads it.
class TGameModel {
public:
  explicit TGameModel(const std::string &name)
      : stream_(std::string(DRIFTFIELD_SOURCE_DIR) + "/assets/" + name, fmOpenRead) {
    file_.ReadFromStream(stream_);
    for (int i = 0; i < file_.Objects().MeshCount(); ++i)
      Meshes.push_back(file_.Objects().MeshAt(i));
    for (int i = 0; i < file_.Materials().MaterialCount(); ++i)
      Materials.push_back(file_.Materials().MaterialAt(i));
  }

  TMaterial3DS *MaterialByName(const std::string &name) { return file_.Materials().MaterialByName(name); }

  TBounds Bounds() const {
    TBounds bounds;
    for (const TMesh3DS *mesh : Meshes)
      for (std::uint16_t v = 0; v < mesh->VertexCount; ++v)
        bounds.Add(At(*mesh, v));
    return bounds;
  }

  // The bounds of the faces drawn with one material, over every mesh.
  TBounds FacesOf(const std::string &material) const {
    TBounds bounds;
    for (const TMesh3DS *mesh : Meshes)
      for (const TObjMat3DS &group : mesh->MaterialGroupList)
        if (group.NameText == material)
          for (std::uint16_t face : group.FaceIndexList)
            for (std::uint16_t v :
                 {mesh->FaceList[face].V1, mesh->FaceList[face].V2, mesh->FaceList[face].V3})
              bounds.Add(At(*mesh, v));
    return bounds;
  }

  std::vector<TMesh3DS *> Meshes;
  std::vector<TMaterial3DS *> Materials;

private:
  TFileStream stream_; // declared first: the database reads from it until it is destroyed
  TFile3DS file_;
};

// ---------------------------------------------------------------------------------------------
// What every model must satisfy

class GameModel : public testing::TestWithParam<const char *> {
protected:
  void SetUp() override { model_ = std::make_unique<TGameModel>(GetParam()); }
  std::unique_ptr<TGameModel> model_;
};

TEST_P(GameModel, MeshesHoldWhatTheConversionReads) {
  ASSERT_FALSE(model_->Meshes.empty());
  for (const TMesh3DS *mesh : model_->Meshes) {
    SCOPED_TRACE(mesh->NameText);
    EXPECT_FALSE(mesh->Hidden); // a hidden mesh is not drawn
    EXPECT_GE(mesh->VertexCount, 3);
    EXPECT_EQ(mesh->TexVertexCount, mesh->VertexCount);
    for (const TTriangle3DS &face : mesh->FaceList) {
      EXPECT_LT(face.V1, mesh->VertexCount);
      EXPECT_LT(face.V2, mesh->VertexCount);
      EXPECT_LT(face.V3, mesh->VertexCount);
    }
    ASSERT_TRUE(mesh->SmoothMaskList.has_value());
    EXPECT_EQ(mesh->SmoothMaskList->size(), mesh->FaceCount);

    // Faces outside every group would not be drawn; faces in two would be drawn twice.
    std::vector<int> groupsOfFace(mesh->FaceCount, 0);
    for (const TObjMat3DS &group : mesh->MaterialGroupList) {
      EXPECT_NE(model_->MaterialByName(group.NameText), nullptr) << "no material " << group.NameText;
      for (std::uint16_t face : group.FaceIndexList) {
        ASSERT_LT(face, mesh->FaceCount);
        ++groupsOfFace[face];
      }
    }
    EXPECT_EQ(std::count(groupsOfFace.begin(), groupsOfFace.end(), 1), mesh->FaceCount);
  }
}

TEST_P(GameModel, MaterialsNameNoPictureFile) {
  // The game loads models with a missing texture as an error.
  for (const TMaterial3DS *material : model_->Materials) {
    SCOPED_TRACE(material->NameText);
    EXPECT_EQ(material->TextureMap.MapBitmap.ImageFileName, "");
    EXPECT_EQ(material->BumpMap.MapBitmap.ImageFileName, "");
  }
}

// Every part is a closed shell: each edge, identified by its end positions, is crossed once in
// each direction. Each shell then encloses a positive volume exactly when its faces wind
// outward, which is what the game's back-face culling needs.
TEST_P(GameModel, EveryPartIsClosedAndWindsOutward) {
  for (const TMesh3DS *mesh : model_->Meshes) {
    SCOPED_TRACE(mesh->NameText);
    std::map<std::tuple<float, float, float>, int> positionIds;
    std::vector<int> positionOf(mesh->VertexCount);
    for (std::uint16_t v = 0; v < mesh->VertexCount; ++v) {
      const TTriple3DS &p = mesh->VertexList[v];
      positionOf[v] =
          positionIds.emplace(std::make_tuple(p.X, p.Y, p.Z), int(positionIds.size())).first->second;
    }

    std::map<std::pair<int, int>, std::vector<int>> facesOfEdge;
    for (int f = 0; f < mesh->FaceCount; ++f) {
      const TTriangle3DS &face = mesh->FaceList[f];
      const int corner[3] = {positionOf[face.V1], positionOf[face.V2], positionOf[face.V3]};
      for (int k = 0; k < 3; ++k)
        facesOfEdge[{corner[k], corner[(k + 1) % 3]}].push_back(f);
    }
    std::vector<int> shell(mesh->FaceCount);
    std::iota(shell.begin(), shell.end(), 0);
    auto root = [&](int f) {
      while (shell[f] != f)
        f = shell[f] = shell[shell[f]];
      return f;
    };
    for (const auto &[edge, faces] : facesOfEdge) {
      const auto reverse = facesOfEdge.find({edge.second, edge.first});
      ASSERT_EQ(faces.size(), 1u) << "edge " << edge.first << "-" << edge.second << " runs one way twice";
      ASSERT_NE(reverse, facesOfEdge.end()) << "open edge " << edge.first << "-" << edge.second;
      shell[root(faces.front())] = root(reverse->second.front());
    }

    std::map<int, double> volumeOfShell;
    for (int f = 0; f < mesh->FaceCount; ++f) {
      const TTriangle3DS &face = mesh->FaceList[f];
      volumeOfShell[root(f)] += Dot(At(*mesh, face.V1), Cross(At(*mesh, face.V2), At(*mesh, face.V3))) / 6;
    }
    for (const auto &[shellRoot, volume] : volumeOfShell)
      EXPECT_GT(volume, 0) << "the shell of face " << shellRoot << " winds inward";
  }
}

// The game gives a vertex the sum of the normals of the faces around it whose masks share the
// lowest set bit. Where a smoothing group runs over a sharp edge, that sum leans far from the
// faces' own normals and the edge shades as a blur; within a curved surface it stays close.
TEST_P(GameModel, SmoothingGroupsBendGently) {
  int smoothedFaces = 0;
  for (const TMesh3DS *mesh : model_->Meshes) {
    SCOPED_TRACE(mesh->NameText);
    auto group = [&](int face) {
      const std::uint32_t mask = (*mesh->SmoothMaskList)[face];
      return mask == 0 ? -1 : std::countr_zero(mask);
    };
    std::map<std::pair<int, int>, TPoint> vertexNormal;
    for (int f = 0; f < mesh->FaceCount; ++f) {
      if (group(f) < 0)
        continue;
      const TTriangle3DS &face = mesh->FaceList[f];
      const TPoint n = FaceNormal(*mesh, face);
      for (std::uint16_t v : {face.V1, face.V2, face.V3}) {
        TPoint &sum = vertexNormal[{v, group(f)}];
        sum = {sum.X + n.X, sum.Y + n.Y, sum.Z + n.Z};
      }
    }
    for (int f = 0; f < mesh->FaceCount; ++f) {
      if (group(f) < 0)
        continue;
      ++smoothedFaces;
      const TTriangle3DS &face = mesh->FaceList[f];
      const TPoint n = FaceNormal(*mesh, face);
      for (std::uint16_t v : {face.V1, face.V2, face.V3}) {
        const TPoint &sum = vertexNormal[{v, group(f)}];
        const double cosine = Dot(n, sum) / (Length(n) * Length(sum));
        EXPECT_GT(cosine, std::cos(40 * 3.14159265358979 / 180)) << "face " << f << ", vertex " << v;
      }
    }
  }
  EXPECT_GT(smoothedFaces, 0) << "no curved part is shaded smoothly";
}

INSTANTIATE_TEST_SUITE_P(Assets, GameModel, testing::Values("nave.3ds", "disk.3ds"),
                         [](const testing::TestParamInfo<const char *> &info) {
                           return std::string(info.param).substr(0, 4);
                         });

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Both models and the terrain share one material library, where a name already taken would
// make a model use another model's material.
TEST(GameModels, MaterialNamesAreTheirOwn) {
  TGameModel ship("nave.3ds"), disk("disk.3ds");
  std::set<std::string> names{"libmaterial"};
  for (TGameModel *model : {&ship, &disk})
    for (const TMaterial3DS *material : model->Materials)
      EXPECT_TRUE(names.insert(Lower(material->NameText)).second) << material->NameText << " is taken";
}

// ---------------------------------------------------------------------------------------------
// The ship: drawn at a tenth of its size in a frame where +Y is ahead and +Z up

TEST(ShipModel, PartsAndMaterials) {
  TGameModel ship("nave.3ds");
  EXPECT_EQ(ship.Meshes.size(), 4u);
  ASSERT_EQ(ship.Materials.size(), 5u);
  int faces = 0;
  for (const TMesh3DS *mesh : ship.Meshes)
    faces += mesh->FaceCount;
  EXPECT_GE(faces, 200);
  EXPECT_LE(faces, 1000);

  // At least two clearly different colours, so that the parts read apart.
  const TRGB3DS &first = ship.Materials.front()->DiffuseColor;
  double largestDifference = 0;
  for (const TMaterial3DS *material : ship.Materials) {
    const TRGB3DS &c = material->DiffuseColor;
    const double difference = std::abs(c.R - first.R) + std::abs(c.G - first.G) + std::abs(c.B - first.B);
    largestDifference = std::max(largestDifference, difference);
  }
  EXPECT_GT(largestDifference, 0.5);
}

TEST(ShipModel, NoseAlongYWithZUp) {
  TGameModel ship("nave.3ds");
  const TBounds bounds = ship.Bounds();
  // 10 long, centred on the ship's physics box.
  EXPECT_NEAR(bounds.Size().Y, 10, 0.5);
  EXPECT_NEAR(bounds.Min.Y + bounds.Max.Y, 0, 0.5);
  EXPECT_NEAR(bounds.Min.X + bounds.Max.X, 0, 1e-4);
  // Wings span sideways, so the ship is wider than tall: +Z is up, not +X.
  EXPECT_GT(bounds.Size().X, 2 * bounds.Size().Z);

  // The canopy sits on top in the front half, the glowing engine at the tail.
  const TBounds canopy = ship.FacesOf("ShipGlass");
  EXPECT_GT(canopy.Min.Y + canopy.Max.Y, 0);
  EXPECT_GT(canopy.Max.Z, ship.FacesOf("ShipHull").Max.Z);
  const TBounds engine = ship.FacesOf("ShipEngine");
  EXPECT_LT(engine.Max.Y, bounds.Min.Y + 2);
  EXPECT_NEAR(engine.Min.X + engine.Max.X, 0, 1e-4);
}

// ---------------------------------------------------------------------------------------------
// The disk: the game stands it on its Direction, the vertical, so its axis is +Z

TEST(DiskModel, BrightRingFlatInXY) {
  TGameModel disk("disk.3ds");
  ASSERT_EQ(disk.Meshes.size(), 1u);
  ASSERT_EQ(disk.Materials.size(), 1u);
  const TRGB3DS &colour = disk.Materials.front()->DiffuseColor;
  EXPECT_GT(0.3 * colour.R + 0.59 * colour.G + 0.11 * colour.B, 0.6);

  const TBounds bounds = disk.Bounds();
  EXPECT_NEAR(bounds.Size().X, 4, 0.5);
  EXPECT_NEAR(bounds.Size().Y, bounds.Size().X, 1e-3);
  EXPECT_LT(bounds.Size().Z, bounds.Size().X / 3);
  for (double centre :
       {bounds.Min.X + bounds.Max.X, bounds.Min.Y + bounds.Max.Y, bounds.Min.Z + bounds.Max.Z})
    EXPECT_NEAR(centre, 0, 1e-4);

  // A ring: open around its axis.
  const TMesh3DS &ring = *disk.Meshes.front();
  for (std::uint16_t v = 0; v < ring.VertexCount; ++v)
    EXPECT_GT(std::hypot(ring.VertexList[v].X, ring.VertexList[v].Y), 1) << "vertex " << v;
}

} // namespace
