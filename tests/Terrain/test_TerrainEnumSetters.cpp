// The bitmap source's and the tiles' enumeration settings refuse a number that is none of their
// members, naming the object, the setting, the value and the members, before anything changes
// (the height-file source's: HeightFiles.ACallersMistakeIsAnErrorNamingTheFileTheValueAndTheLimit).
#include <driftfield/Platform/Core/Exceptions.h>
#include <driftfield/Terrain/GLBitmapHDS.h>
#include <driftfield/Terrain/GLHeightData.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace driftfield;

namespace {

TEST(TerrainEnumSetters, RefuseANumberThatIsNoMember) {
  TGLBitmapHDS bitmap(nullptr);
  bitmap.SetName("bitmap");
  THeightDataPtr tile(new THeightData(nullptr, 0, 0, 5, TTileDataType::tdInt16));
  const struct {
    std::function<void()> Set;
    std::string Message;
  } cases[] = {
      {[&] { bitmap.SetRowOrder(static_cast<THeightRowOrder>(2)); },
       "TGLBitmapHDS bitmap: RowOrder 2 is none of roFirstRowNorth, roFirstRowSouth"},
      // A tile's samples are of one of the three types; "any" is only a request's wish.
      {[&] { tile->AllocateData(TTileDataType::tdAny); },
       "THeightData: AllocateData's type 3 is none of tdUInt8, tdInt16, tdFloat32"},
      {[&] { tile->ConvertData(static_cast<TTileDataType>(9)); },
       "THeightData: ConvertData's type 9 is none of tdUInt8, tdInt16, tdFloat32, tdAny"},
  };
  for (const auto &c : cases) {
    try {
      c.Set();
      ADD_FAILURE() << "taken: " << c.Message;
    } catch (const EInvalidArgument &e) {
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
  }
  EXPECT_EQ(bitmap.RowOrder(), THeightRowOrder::roFirstRowSouth);
  tile->AllocateData(TTileDataType::tdInt16);
  EXPECT_NE(tile->Int16Data(), nullptr);
}

} // namespace
