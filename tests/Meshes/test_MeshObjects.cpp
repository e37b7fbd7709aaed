// The mesh model: counting, bounds, triangle collection, ownership, material resolution and
// the archive record.

#include <driftfield/Meshes/GLMeshObjects.h>
#include <driftfield/Platform/Materials/MaterialLibrary.h>
#include <driftfield/Platform/Math/VectorGeometry.h>

#include "Meshes/Internal/VectorListArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace driftfield;

namespace {

// These match what MeshWithPositions fills in: vertex i lies at x = i + 1, so index 0 is A and
// index 4 is E. Expected triangles can then be written as letters.
const TAffineVector A{1, 0, 0}, B{2, 0, 0}, C{3, 0, 0}, D{4, 0, 0}, E{5, 0, 0};

// The list owns the mesh, so the reference is good only while the list lives and the mesh stays in
// it. The draw mode is left at its default, which the tests below count and collect as separate
// triangles.
TMeshObject &MeshWithPositions(TMeshObjectList &list, int count) {
  TMeshObject &mo = *TMeshObject::CreateIn(&list);
  for (int i = 0; i < count; ++i)
    mo.Positions.Add(static_cast<float>(i + 1), 0, 0);
  return mo;
}

// Copies the items into a vector, so that a whole list can be compared with an expected one in a
// single check.
std::vector<TAffineVector> Items(const TAffineVectorList &list) { return {list.begin(), list.end()}; }

// The new group joins mo.Groups on creation and is freed along with it; callers use the reference
// only to fill in further fields.
TFGVertexIndexList &IndexGroup(TMeshObject &mo, TFaceGroupDrawMode mode,
                               std::initializer_list<std::int32_t> indexes) {
  TFGVertexIndexList &group = *TFGVertexIndexList::CreateIn(&mo.Groups);
  group.GroupMode = mode;
  group.PositionIndexes.AddIntegers(indexes);
  return group;
}

// A group that counts its own destruction.
class TCountedGroup : public TFGVertexIndexList {
public:
  // The base constructor enters the group in the list, which then owns it. The counter is held by
  // reference and must outlive the group, because the destructor writes to it.
  TCountedGroup(TFaceGroups *groups, int &freed) : TFGVertexIndexList(groups), freed_(freed) {}
  ~TCountedGroup() override { ++freed_; }

private:
  int &freed_;
};

} // namespace

// Name becomes the suffix of the generated test's name, so it must be unique and made of letters,
// digits or underscores.
struct TCountCase {
  const char *Name;
  TMeshObjectDrawMode Mode;
  int Positions;
  int Triangles;
};

class MeshTriangleCount : public testing::TestWithParam<TCountCase> {};

TEST_P(MeshTriangleCount, FollowsTheDrawMode) {
  TMeshObjectList list;
  TMeshObject &mo = MeshWithPositions(list, GetParam().Positions);
  mo.DrawMode = GetParam().Mode;
  EXPECT_EQ(mo.CountTriangles(), GetParam().Triangles);
}

// Separate triangles take three positions each and drop the rest: 7 / 3 = 2. A strip gives two
// fewer triangles than positions, 5 - 2 = 3, but stays at 0 for one or two positions. In face
// group mode the positions themselves count for nothing, so five of them without a group give 0.
INSTANTIATE_TEST_SUITE_P(Modes, MeshTriangleCount,
                         testing::Values(TCountCase{"ListEmpty", TMeshObjectDrawMode::odmTriangles, 0, 0},
                                         TCountCase{"ListSeven", TMeshObjectDrawMode::odmTriangles, 7, 2},
                                         TCountCase{"StripEmpty", TMeshObjectDrawMode::odmTriangleStrip, 0,
                                                    0},
                                         TCountCase{"StripOne", TMeshObjectDrawMode::odmTriangleStrip, 1, 0},
                                         TCountCase{"StripTwo", TMeshObjectDrawMode::odmTriangleStrip, 2, 0},
                                         TCountCase{"StripFive", TMeshObjectDrawMode::odmTriangleStrip, 5, 3},
                                         TCountCase{"GroupsNone", TMeshObjectDrawMode::odmFaceGroups, 5, 0}),
                         [](const testing::TestParamInfo<TCountCase> &info) { return info.param.Name; });

// The groups add up to 1 + 2 + 3 + 0 + 2 = 8. The five positions of the mesh play no part, because
// only the index counts matter here.
TEST(MeshObjects, FaceGroupsCountTrianglesByTheirMode) {
  TMeshObjectList list;
  TMeshObject &mo = MeshWithPositions(list, 5);
  mo.DrawMode = TMeshObjectDrawMode::odmFaceGroups;
  IndexGroup(mo, TFaceGroupDrawMode::fdmTriangles, {0, 1, 2, 3, 4});       // 1
  IndexGroup(mo, TFaceGroupDrawMode::fdmTrianglesAlt, {0, 1, 2, 2, 3, 4}); // 2
  IndexGroup(mo, TFaceGroupDrawMode::fdmTriangleStrip, {0, 1, 2, 3, 4});   // 3
  IndexGroup(mo, TFaceGroupDrawMode::fdmTriangleFan, {0, 1});              // 0, never negative
  IndexGroup(mo, TFaceGroupDrawMode::fdmTriangleFan, {0, 1, 2, 3});        // 2
  EXPECT_EQ(mo.CountTriangles(), 8);

  // One group with an unknown mode is enough to make the count of the whole mesh fail; it is not
  // passed over as zero triangles.
  IndexGroup(mo, static_cast<TFaceGroupDrawMode>(7), {0, 1, 2});
  EXPECT_THROW(mo.CountTriangles(), EAssertionFailed);
  // An unknown mode on the mesh itself must stop counting and collecting alike, so that neither
  // quietly returns an empty result.
  mo.DrawMode = static_cast<TMeshObjectDrawMode>(9);
  EXPECT_THROW(mo.CountTriangles(), EAssertionFailed);
  EXPECT_THROW(mo.CollectTriangles(nullptr, nullptr), EAssertionFailed);
}

TEST(MeshObjects, BoundsOfNothingAreInfiniteForAnObjectAndHugeForAList) {
  TMeshObjectList list;
  TAffineVector min, max;
  // With no items the box keeps its starting values, minimum above maximum, so that the first real
  // point would replace both. Callers must expect such an inverted box from an empty list.
  list.ComputeBounds(min, max);
  EXPECT_EQ(min, (TAffineVector{1e30f, 1e30f, 1e30f}));
  EXPECT_EQ(max, (TAffineVector{-1e30f, -1e30f, -1e30f}));

  TMeshObject &empty = *TMeshObject::CreateIn(&list);
  empty.ComputeBounds(min, max);
  constexpr float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(min, (TAffineVector{inf, inf, inf}));
  EXPECT_EQ(max, (TAffineVector{-inf, -inf, -inf}));

  // A hidden object counts all the same.
  TMeshObject &hidden = *TMeshObject::CreateIn(&list);
  hidden.Shown = false;
  hidden.Positions.Add(-1, 2, 3);
  hidden.Positions.Add(4, -5, 6);
  // Each axis is taken on its own, so the corners (-1, -5, 3) and (4, 2, 6) are not points of the
  // mesh. The empty object is still in the list, and its infinite bounds leave the result
  // untouched.
  list.ComputeBounds(min, max);
  EXPECT_EQ(min, (TAffineVector{-1, -5, 3}));
  EXPECT_EQ(max, (TAffineVector{4, 2, 6}));
  // The borders belong to the box: x and y lie on the maximum here and z on the minimum. A step of
  // 0.01 past x = 4 is outside.
  EXPECT_TRUE(hidden.ContainsPoint({4, 2, 3}));
  EXPECT_FALSE(hidden.ContainsPoint({4.01f, 0, 4}));
}

// Five indexes run through each mode. A fan keeps its first vertex: 0 1 2, 0 2 3, 0 3 4. A strip
// turns every second triangle round, giving 0 1 2, 3 2 1, 2 3 4, so that all of them face the same
// way. The two list modes make one triangle and drop the two indexes left over.
TEST(MeshObjects, GroupsCollectListsStripsAndFans) {
  TMeshObjectList list;
  TMeshObject &mo = MeshWithPositions(list, 5);
  mo.DrawMode = TMeshObjectDrawMode::odmFaceGroups;
  struct {
    TFaceGroupDrawMode Mode;
    std::vector<TAffineVector> Expected;
  } cases[] = {
      {TFaceGroupDrawMode::fdmTriangleFan, {A, B, C, A, C, D, A, D, E}},
      {TFaceGroupDrawMode::fdmTriangleStrip, {A, B, C, D, C, B, C, D, E}},
      {TFaceGroupDrawMode::fdmTriangles, {A, B, C}},
      {TFaceGroupDrawMode::fdmTrianglesAlt, {A, B, C}},
  };
  for (const auto &c : cases) {
    // Without this the groups of the earlier cases would still be collected ahead of the new one.
    mo.Groups.DisposeAll();
    IndexGroup(mo, c.Mode, {0, 1, 2, 3, 4});
    EXPECT_EQ(Items(*mo.CollectTriangles(nullptr, nullptr)), c.Expected) << static_cast<int>(c.Mode);
  }
}

// Callers match the three outputs by index, so a mesh without normals must still deliver one entry
// per collected vertex. The triangle gives 3 vertices and the fan 6, hence 9 positions, 9 texture
// coordinates and 9 added normals.
TEST(MeshObjects, OutputsStayParallelWhenAListIsMissing) {
  TMeshObjectList list;
  TMeshObject &mo = MeshWithPositions(list, 4);
  mo.DrawMode = TMeshObjectDrawMode::odmFaceGroups;
  mo.TextureCoords.Add(0, 0, 0);
  mo.TextureCoords.Add(1, 0, 0);
  mo.TextureCoords.Add(1, 1, 0);
  mo.TextureCoords.Add(0, 1, 0);
  IndexGroup(mo, TFaceGroupDrawMode::fdmTriangles, {0, 1, 2});
  IndexGroup(mo, TFaceGroupDrawMode::fdmTriangleFan, {0, 2, 3, 1});
  TAffineVectorList tex, normals;
  normals.Add(9, 9, 9); // what an earlier user left there stays
  const auto positions = mo.CollectTriangles(&tex, &normals);
  EXPECT_EQ(positions->Count(), 9);
  EXPECT_EQ(tex.Count(), 9);
  // Entry 4 is the second vertex of the fan, after the three of the first group. It uses index 2,
  // whose texture coordinate is (1, 1, 0).
  EXPECT_EQ(tex[4], (TAffineVector{1, 1, 0}));
  ASSERT_EQ(normals.Count(), 10);
  EXPECT_EQ(normals[0], (TAffineVector{9, 9, 9}));
  // The missing normals are filled in as null vectors, after the one that was already there.
  for (int i = 1; i < 10; ++i)
    EXPECT_EQ(normals[i], NullVector);
}

TEST(MeshObjects, PlainModesCollectTheirPositions) {
  TMeshObjectList list;
  TMeshObject &seven = MeshWithPositions(list, 7);
  // Collecting is stricter than counting here: seven positions count as two triangles, yet none is
  // collected. Code that sizes a buffer with CountTriangles can't assume that as many vertices
  // follow.
  EXPECT_EQ(seven.CollectTriangles(nullptr, nullptr)->Count(), 0) << "7 is not a multiple of 3";
  TMeshObject &strip = MeshWithPositions(list, 4);
  strip.DrawMode = TMeshObjectDrawMode::odmTriangleStrip;
  EXPECT_EQ(Items(*strip.CollectTriangles(nullptr, nullptr)), (std::vector<TAffineVector>{A, B, C, D, C, B}));
  // The list joins its items' triangles in order.
  TMeshObject &six = MeshWithPositions(list, 6);
  (void)six;
  // The seven positions add nothing, the strip of four gives two triangles, or 6 vertices, and the
  // last mesh gives its 6 positions as they are.
  EXPECT_EQ(list.CollectTriangles(nullptr, nullptr)->Count(), 0 + 6 + 6);
}

// The first group has an index list of its own for normals and for texture coordinates. The second
// uses its position indexes for the normals too, but takes texture coordinates corner by corner
// from its own list.
TEST(MeshObjects, GroupsOfTheTwoSubclassesUseTheirOwnCoordinates) {
  TMeshObjectList list;
  TMeshObject &mo = MeshWithPositions(list, 3);
  mo.DrawMode = TMeshObjectDrawMode::odmFaceGroups;
  mo.VertexNormals.Add(0, 0, 1);
  mo.VertexNormals.Add(0, 1, 0);
  mo.VertexNormals.Add(1, 0, 0);
  mo.TextureCoords.Add(0.5f, 0.5f, 0);
  TFGVertexNormalTexIndexList &separate = *TFGVertexNormalTexIndexList::CreateIn(&mo.Groups);
  separate.PositionIndexes.AddIntegers({0, 1, 2});
  separate.NormalIndexes.AddIntegers({1, 1, 0});
  separate.TexCoordIndexes.AddIntegers({0, 0, 0});
  TFGIndexTexCoordList &corners = *TFGIndexTexCoordList::CreateIn(&mo.Groups);
  corners.PositionIndexes.AddIntegers({2, 1, 0});
  TAffineVectorList tex, normals;
  // A group with per-corner coordinates needs them once texture output is asked for; having none
  // is a broken invariant, not something to pad with null vectors.
  EXPECT_THROW(mo.CollectTriangles(&tex, &normals), EAssertionFailed) << "corner coordinates missing";
  corners.CornerTexCoords.Add(7, 0, 0);
  corners.CornerTexCoords.Add(8, 0, 0);
  corners.CornerTexCoords.Add(9, 0, 0);
  // Collecting appends, so anything the failed call had already put out must go before the indexes
  // below can be relied on.
  tex.ClearAll();
  normals.ClearAll();
  EXPECT_EQ(Items(*mo.CollectTriangles(&tex, &normals)), (std::vector<TAffineVector>{A, B, C, C, B, A}));
  // Normal indexes 1, 1, 0 give the first three entries. The last three follow the second group's
  // position indexes 2, 1, 0.
  EXPECT_EQ(Items(normals),
            (std::vector<TAffineVector>{{0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
  EXPECT_EQ(tex[0], (TAffineVector{0.5f, 0.5f, 0}));
  // The first corner gets the first coordinate, 7, although its position index is 2: corner
  // coordinates go by place in the group, not by vertex.
  EXPECT_EQ(tex[3], (TAffineVector{7, 0, 0}));
  EXPECT_EQ(tex[5], (TAffineVector{9, 0, 0}));
}

TEST(MeshObjects, ReverseIndexesTurnsTheGroupAround) {
  TMeshObjectList list;
  TMeshObject &mo = MeshWithPositions(list, 5);
  TFGVertexIndexList &group = IndexGroup(mo, TFaceGroupDrawMode::fdmTriangles, {0, 1, 2, 3, 4});
  // The whole list is reversed, not each triangle by itself. With five indexes the one full
  // triangle was 0 1 2 and becomes 4 3 2, so a list with leftovers changes its triangles as well
  // as their facing.
  group.ReverseIndexes();
  EXPECT_EQ(std::vector<int>(group.PositionIndexes.begin(), group.PositionIndexes.end()),
            (std::vector<int>{4, 3, 2, 1, 0}));
}

TEST(MeshObjects, ItemsLeaveTheirListWhenFreedAndListsFreeTheirItemsOnce) {
  TMeshObjectList list;
  TMeshObject *first = TMeshObject::CreateIn(&list);
  TMeshObject *second = TMeshObject::CreateIn(&list);
  EXPECT_EQ(first->HostList(), &list);
  EXPECT_EQ(first->Groups.Host(), first);
  // Deleting an item directly is allowed because its destructor takes it out of the list;
  // otherwise the list would free it a second time.
  delete first;
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.ItemAt(0), second);

  int freed = 0;
  auto *g1 = new TCountedGroup(&second->Groups, freed);
  // The pointers are dropped on purpose, as each group already belongs to second->Groups.
  new TCountedGroup(&second->Groups, freed);
  new TCountedGroup(&second->Groups, freed);
  EXPECT_EQ(&g1->Owner(), second);
  delete g1;
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(second->Groups.Count(), 2);
  new TCountedGroup(&second->Groups, freed);
  // Freeing the list frees second and through it the three groups left, which with g1 makes 4. It
  // also has to happen before the test ends: the counter is declared after the list and would be
  // gone by the time the list's destructor ran.
  list.DisposeAll();
  EXPECT_EQ(freed, 4);
  EXPECT_EQ(list.Count(), 0);
  // The storage is given back too, not just the items.
  EXPECT_EQ(list.Capacity(), 0);
}

// The library holds two names that differ only in case, so a lookup that ignored case would give
// both groups the same material or find one for HULL. A key without a match and a group without a
// key both end with a null pointer instead of an error, so users of the pointer must check it.
TEST(MeshObjects, MaterialKeysResolveByExactName) {
  TGLMaterialLibrary library(nullptr);
  TGLLibMaterial *upper = library.AddMaterial("Hull");
  TGLLibMaterial *lower = library.AddMaterial("hull");
  TMeshObjectList list;
  TMeshObject &mo = *TMeshObject::CreateIn(&list);
  TFGVertexIndexList &a = *TFGVertexIndexList::CreateIn(&mo.Groups);
  TFGVertexIndexList &b = *TFGVertexIndexList::CreateIn(&mo.Groups);
  TFGVertexIndexList &missing = *TFGVertexIndexList::CreateIn(&mo.Groups);
  TFGVertexIndexList &none = *TFGVertexIndexList::CreateIn(&mo.Groups);
  a.MaterialKey = "Hull";
  b.MaterialKey = "hull";
  missing.MaterialKey = "HULL";
  list.ResolveMaterials(&library);
  EXPECT_EQ(a.ResolvedMaterial, upper);
  EXPECT_EQ(b.ResolvedMaterial, lower);
  EXPECT_EQ(missing.ResolvedMaterial, nullptr);
  EXPECT_EQ(none.ResolvedMaterial, nullptr);
  // The resolved pointers refer to materials owned by the library and would dangle if they were
  // kept past its lifetime.
  list.ForgetMaterials();
  EXPECT_EQ(a.ResolvedMaterial, nullptr);
}

TEST(MeshObjects, CentringHelpersMoveOnlyPositions) {
  TMeshObjectList list;
  TMeshObject &mo = MeshWithPositions(list, 2);
  mo.VertexNormals.Add(0, 0, 1);
  mo.VertexNormals.Add(0, 0, 1);
  TAffineVector sum;
  int count = 0;
  // Adds to running totals instead of returning a mean, so several meshes can share one sum and
  // count. Here x gives 1 + 2 = 3 over 2 positions, a centre of 1.5.
  mo.AccumulatePositionSum(sum, count);
  EXPECT_EQ(sum, (TAffineVector{3, 0, 0}));
  EXPECT_EQ(count, 2);
  list.OffsetPositions({0, 1, 0});
  EXPECT_EQ(mo.Positions[1], (TAffineVector{2, 1, 0}));
  // Normals are directions, so moving the mesh must leave them alone.
  EXPECT_EQ(mo.VertexNormals[1], (TAffineVector{0, 0, 1}));
  mo.MeshName = "kept";
  // Clears vertices, normals and groups but keeps the mesh object and its name, so it can be
  // filled again.
  mo.ResetGeometry();
  EXPECT_EQ(mo.Positions.Count() + mo.VertexNormals.Count() + mo.Groups.Count(), 0);
  EXPECT_EQ(mo.MeshName, "kept");
}

// --- the archive record ----------------------------------------------------------------------

namespace {

// Gives the raw bytes of the record, which lets a test alter them before reading them back.
std::vector<std::uint8_t> ArchiveOf(const TMeshObjectList &list) {
  TMemoryStream stream;
  TArchiveWriter writer(stream);
  list.WriteToArchive(writer);
  return stream.Bytes();
}

// Objects are created from the class names in the bytes, so RegisterMeshObjectClasses must have
// run before a list with items is read.
void ReadArchive(TMeshObjectList &list, const std::vector<std::uint8_t> &bytes) {
  TMemoryStream stream(bytes);
  TArchiveReader reader(stream);
  list.ReadFromArchive(reader);
}

} // namespace

// Most fields are given values that differ from one another, so that a field lost or swapped on
// the way shows up in the comparison.
TEST(MeshArchive, EveryClassAndFieldComesBack) {
  RegisterMeshObjectClasses();
  TMeshObjectList source;
  TMeshObject &mo = MeshWithPositions(source, 3);
  mo.MeshName = "Hull";
  mo.Shown = false;
  mo.VertexNormals.Add(0, 0, 1);
  mo.TextureCoords.Add(0.25f, 0.5f, 0);
  mo.LightmapCoords.Add(0.75f, 1);
  mo.VertexColors.Append({1, 0.5f, 0, 1});
  mo.DrawMode = TMeshObjectDrawMode::odmFaceGroups;
  mo.DrawOptions = odoBatchByMaterial;
  TFGVertexIndexList &plain = IndexGroup(mo, TFaceGroupDrawMode::fdmTriangleFan, {0, 1, 2});
  plain.MaterialKey = "Paint";
  plain.LightmapSlot = 2;
  TFGVertexNormalTexIndexList &separate = *TFGVertexNormalTexIndexList::CreateIn(&mo.Groups);
  separate.NormalIndexes.AddIntegers({0, 0, 0});
  TFGIndexTexCoordList &corners = *TFGIndexTexCoordList::CreateIn(&mo.Groups);
  corners.CornerTexCoords.Add(1, 2, 3);
  TMeshObject::CreateIn(&source)->MeshName = "Second";

  TMeshObjectList copy;
  // Reading replaces what the list held: the count afterwards is 2, not 3.
  TMeshObject::CreateIn(&copy)->MeshName = "replaced";
  ReadArchive(copy, ArchiveOf(source));
  ASSERT_EQ(copy.Count(), 2);
  const TMeshObject &read = *copy.ItemAt(0);
  EXPECT_EQ(read.HostList(), &copy);
  EXPECT_EQ(read.MeshName, "Hull");
  EXPECT_FALSE(read.Shown);
  EXPECT_EQ(Items(read.Positions), Items(mo.Positions));
  EXPECT_EQ(Items(read.VertexNormals), Items(mo.VertexNormals));
  EXPECT_EQ(Items(read.TextureCoords), Items(mo.TextureCoords));
  EXPECT_EQ(read.LightmapCoords[0], (TTexPoint{0.75f, 1}));
  EXPECT_EQ(read.VertexColors[0], (TVector{1, 0.5f, 0, 1}));
  EXPECT_EQ(read.DrawMode, TMeshObjectDrawMode::odmFaceGroups);
  EXPECT_EQ(read.DrawOptions, odoBatchByMaterial);
  ASSERT_EQ(read.Groups.Count(), 3);
  // The reference cast throws if the class is unrelated but would accept a derived one, which is
  // why the class name is compared as well.
  const auto &readPlain = dynamic_cast<const TFGVertexIndexList &>(*read.Groups.ItemAt(0));
  EXPECT_EQ(readPlain.ClassName(), "TFGVertexIndexList");
  EXPECT_EQ(readPlain.HostList(), &read.Groups);
  EXPECT_EQ(readPlain.MaterialKey, "Paint");
  EXPECT_EQ(readPlain.LightmapSlot, 2);
  EXPECT_EQ(readPlain.GroupMode, TFaceGroupDrawMode::fdmTriangleFan);
  EXPECT_EQ(readPlain.PositionIndexes.Count(), 3);
  const auto &readSeparate = dynamic_cast<const TFGVertexNormalTexIndexList &>(*read.Groups.ItemAt(1));
  // The slot of this group was not set in the source, so -1 is the default surviving the round
  // trip.
  EXPECT_EQ(readSeparate.LightmapSlot, -1);
  EXPECT_EQ(readSeparate.NormalIndexes.Count(), 3);
  const auto &readCorners = dynamic_cast<const TFGIndexTexCoordList &>(*read.Groups.ItemAt(2));
  EXPECT_EQ(readCorners.CornerTexCoords[0], (TAffineVector{1, 2, 3}));
  EXPECT_EQ(copy.ItemAt(1)->MeshName, "Second");
}

TEST(MeshArchive, AModePastItsTypeIsTheFilesFaultWhenRead) {
  RegisterMeshObjectClasses();
  // Written as the Integers they are, then read back: the reader refuses each as bad input
  // instead of keeping it for the drawing to trip over as a broken invariant.
  struct Case {
    TMeshObjectDrawMode drawMode;
    TFaceGroupDrawMode groupMode;
    const char *message;
  };
  // Only one of the two modes is bad in each case, so the message shows whether the mesh or the
  // face group refused it. The writer lets the bad value through, which is what makes such a
  // record possible here.
  const Case cases[] = {
      {static_cast<TMeshObjectDrawMode>(3), TFaceGroupDrawMode::fdmTriangles, "TMeshObject : unknown mode 3"},
      {TMeshObjectDrawMode::odmFaceGroups, static_cast<TFaceGroupDrawMode>(4),
       "TFGVertexIndexList : unknown mode 4"},
  };
  for (const Case &c : cases) {
    TMeshObjectList source;
    TMeshObject &mo = *TMeshObject::CreateIn(&source);
    mo.DrawMode = c.drawMode;
    TFGVertexIndexList::CreateIn(&mo.Groups)->GroupMode = c.groupMode;
    TMeshObjectList copy;
    try {
      ReadArchive(copy, ArchiveOf(source));
      ADD_FAILURE() << c.message << " was accepted";
    } catch (const EReadError &e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(MeshArchive, VersionsAreCheckedClassByClass) {
  RegisterMeshObjectClasses();
  // A face group record whose version is 2: the class writes 0 and 1 only.
  TMeshObjectList source;
  TMeshObject &mo = *TMeshObject::CreateIn(&source);
  // With this slot set the group is written as version 1, which the check on the byte below
  // confirms.
  TFGVertexIndexList::CreateIn(&mo.Groups)->LightmapSlot = 0x55;
  std::vector<std::uint8_t> bytes = ArchiveOf(source);
  // The face group's version Integer comes right after its class name.
  const std::string name = "TFGVertexIndexList";
  auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
  ASSERT_NE(at, bytes.end());
  // One byte lies between the end of the class name and the value of the version. The assertion
  // that follows proves the offset before the byte is changed, so a change of the record layout
  // fails there and not with a puzzling message later.
  const std::size_t version = static_cast<std::size_t>(at - bytes.begin()) + name.size() + 1;
  ASSERT_EQ(bytes[version], 1);
  bytes[version] = 2;
  TMeshObjectList copy;
  try {
    ReadArchive(copy, bytes);
    FAIL() << "version 2 was accepted";
  } catch (const EFilerError &e) {
    // The message names TFaceGroup although the record belongs to TFGVertexIndexList: the version
    // refused is that of the base class's part, checked under its own name.
    EXPECT_STREQ(e.what(), "TFaceGroup : unknown archive version 2");
  }
  // A failed read leaves no half-read mesh behind in the list.
  EXPECT_EQ(copy.Count(), 0);

  // A list record whose version is not 0.
  TMemoryStream stream;
  TArchiveWriter writer(stream);
  writer.WriteInteger(1);
  // Writer and reader share one stream, so it has to be wound back before reading.
  stream.SetPosition(0);
  TArchiveReader reader(stream);
  TIntegerList list;
  EXPECT_THROW(ReadVectorList(reader, list, "TIntegerList"), EFilerError);
}

TEST(MeshArchive, BrokenRecordsAreRefusedWithoutHugeAllocations) {
  RegisterMeshObjectClasses();
  TMemoryStream stream;
  TArchiveWriter writer(stream);
  writer.WriteInteger(0);
  // The count claims 2147483647 vectors of three floats, about 25 GB, in a stream that ends just
  // after the header. It must be refused as a read error and not trusted for an allocation first.
  writer.WriteInteger(0x7FFFFFFF); // items
  writer.WriteInteger(12);
  stream.SetPosition(0);
  TArchiveReader reader(stream);
  TAffineVectorList list;
  EXPECT_THROW(ReadVectorList(reader, list, "TAffineVectorList"), EReadError);

  TMemoryStream unknown;
  TArchiveWriter unknownWriter(unknown);
  unknownWriter.WriteInteger(1);
  unknownWriter.WriteString("TNoSuchMesh");
  TMeshObjectList meshes;
  try {
    ReadArchive(meshes, unknown.Bytes());
    FAIL() << "an unknown class was accepted";
  } catch (const EFilerError &e) {
    // The message has to carry the class name, since that is what tells a user which class is not
    // registered.
    EXPECT_NE(std::string(e.what()).find("TNoSuchMesh"), std::string::npos);
  }
}
