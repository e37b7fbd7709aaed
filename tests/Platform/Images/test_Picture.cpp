/*
 * Checks that TPicture decodes BMP, PNG, JPEG, TGA and SGI data and refuses damaged data without
 * changing what it holds. Encoders from the fixtures turn small known images into file bytes;
 * Decode loads them, and ExpectSamePixels compares the result with the source image. Damaged input
 * is made from the same valid bytes by patching header fields or cutting the end. Other tests
 * cover loading from disk, change notification, copying and moving.
 */
#include <driftfield/Platform/Core/Streams.h>
#include <driftfield/Platform/Images/Picture.h>

#include "PictureFixtures.h"
#include "Sanitizers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

using namespace driftfield;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The default name has no extension, so a format must then be recognised from the bytes alone; TGA
// without a footer needs a telling name.
TPicture Decode(const Bytes &bytes, const std::string &name = "fixture") {
  TPicture picture;
  picture.LoadFromBytes(bytes, name);
  return picture;
}

// Walks the image's bytes and indexes the picture with the same positions, so both must have the
// same size before it is called. The subtraction is done in int and can be negative without
// wrapping.
int MaxChannelDifference(const TPicture &picture, const TRgbaImage &image) {
  int worst = 0;
  for (std::size_t i = 0; i < image.Rgba.size(); ++i)
    worst = std::max(worst, std::abs(picture.Pixels()[i] - image.Rgba[i]));
  return worst;
}

// The size checks are fatal and return from this helper before the pixels are compared, which
// keeps the comparison within both buffers. They do not end the calling test.
void ExpectSamePixels(const TPicture &picture, const TRgbaImage &image) {
  ASSERT_EQ(picture.Width(), image.Width);
  ASSERT_EQ(picture.Height(), image.Height);
  EXPECT_EQ(MaxChannelDifference(picture, image), 0);
}

// A small picture with an odd width, so that BMP rows carry padding.
const TRgbaImage colours = ColourImage(5, 3);
// The greatest value is 6 * 30 + 3 * 7 = 201, so the cast loses nothing.
const TRgbaImage greys =
    GreyImage(7, 4, [](int x, int y) { return static_cast<std::uint8_t>(x * 30 + y * 7); });

TEST(Picture, DecodesBMPOfEveryLayoutWePromise) {
  struct Case {
    const char *name;
    // A reference, not a copy: the images are declared before the cases and outlive them.
    const TRgbaImage &image;
    int bitCount;
    bool topDown;
  };
  // Nine pixels at one bit each need a second byte in the row, which tests the step from one byte
  // to the next.
  const TRgbaImage twoColours = GreyImage(9, 3, [](int x, int y) { return (x + y) % 2 ? 255 : 0; });
  // Fifteen pixels take the values 0, 16 and so on up to 224, so they fit the sixteen palette
  // entries that 4 bits can address.
  const TRgbaImage sixteenGreys =
      GreyImage(5, 3, [](int x, int y) { return static_cast<std::uint8_t>((x + 5 * y) * 16); });
  for (const Case &c :
       {Case{"8-bit bottom-up", greys, 8, false}, Case{"8-bit top-down", greys, 8, true},
        Case{"4-bit", sixteenGreys, 4, false}, Case{"1-bit", twoColours, 1, false},
        Case{"24-bit bottom-up", colours, 24, false}, Case{"24-bit top-down", colours, 24, true},
        Case{"32-bit bottom-up", colours, 32, false}, Case{"32-bit top-down", colours, 32, true}}) {
    SCOPED_TRACE(c.name);
    TPicture picture = Decode(EncodeBMP(c.image, c.bitCount, c.topDown));
    EXPECT_EQ(picture.Format(), TPictureFormat::pfBMP);
    ExpectSamePixels(picture, c.image);
  }
}

TEST(Picture, DecodesPNGExactly) {
  ExpectSamePixels(Decode(EncodePNG(colours)), colours);
  TPicture grey = Decode(EncodePNG(greys, true));
  EXPECT_EQ(grey.Format(), TPictureFormat::pfPNG);
  ExpectSamePixels(grey, greys);
}

TEST(Picture, DecodesBaselineProgressiveAndGreyJPEG) {
  // A gentle slope from 64 to 64 + 62 + 15 = 141 without sharp edges, which keeps the loss of JPEG
  // small enough for a tight limit.
  const TRgbaImage smooth =
      GreyImage(32, 16, [](int x, int y) { return static_cast<std::uint8_t>(64 + x * 2 + y); });
  for (bool progressive : {false, true})
    for (bool grey : {false, true}) {
      SCOPED_TRACE(std::string(progressive ? "progressive" : "baseline") + (grey ? " grey" : " colour"));
      TPicture picture = Decode(EncodeJPEG(smooth, progressive, grey));
      EXPECT_EQ(picture.Format(), TPictureFormat::pfJPEG);
      ASSERT_EQ(picture.Width(), 32);
      ASSERT_EQ(picture.Height(), 16);
      EXPECT_LE(MaxChannelDifference(picture, smooth), 3); // lossy, at the highest quality
    }
}

// Runs of three equal pixels, some running on into the next row, in four colours whose
// channels and alpha are 0 or 255 (exact in every depth TGA stores).
TRgbaImage Patches(bool translucent) {
  static const std::uint8_t colours[4][4] = {
      {255, 0, 0, 255}, {0, 255, 255, 0}, {255, 255, 0, 255}, {0, 0, 255, 0}};
  TRgbaImage image{7, 4, std::vector<std::uint8_t>(7 * 4 * 4)};
  for (int n = 0; n < 28; ++n) {
    // n / 3 changes the colour after three pixels and n / 7 shifts it by one with each row. Pixels
    // 0 to 2 take colour 0 and pixels 3 to 5 colour 1; pixel 7 opens the second row with 2 + 1 =
    // 3.
    const std::uint8_t *c = colours[(n / 3 + n / 7) % 4];
    std::uint8_t *p = image.Rgba.data() + n * 4;
    // Without translucency alpha is forced to 255, because layouts that store no alpha are
    // expected to decode as opaque.
    p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = translucent ? c[3] : 255;
  }
  return image;
}
const TRgbaImage opaquePatches = Patches(false);
const TRgbaImage translucentPatches = Patches(true);
// Runs of three again; twelve runs give greys from 0 to 11 * 17 = 187, and the width of 9 ends
// each row with a complete run.
const TRgbaImage greyRuns =
    GreyImage(9, 4, [](int x, int y) { return static_cast<std::uint8_t>((x + 9 * y) / 3 * 17); });

TEST(Picture, DecodesTGAOfEveryLayoutWePromise) {
  struct Case {
    const char *name;
    const TRgbaImage &image;
    TTgaLayout layout;
  };
  // Layouts without alpha are paired with opaque images and the 16-bit and 32-bit ones with
  // translucent images, since the comparison covers alpha too. The image without runs gives the
  // run-length pass something other than repeated pixels.
  std::vector<Case> cases = {
      {"8-bit grey", greyRuns, {.Bits = 8}},
      {"8-bit colour-mapped", opaquePatches, {.Bits = 8, .Mapped = true}},
      {"16-bit with alpha bit", translucentPatches, {.Bits = 16}},
      {"24-bit", opaquePatches, {.Bits = 24}},
      {"24-bit without runs", colours, {.Bits = 24}},
      {"32-bit with alpha", translucentPatches, {.Bits = 32}},
      {"24-bit top-down", opaquePatches, {.Bits = 24, .TopDown = true}},
      {"24-bit right-to-left", opaquePatches, {.Bits = 24, .RightToLeft = true}},
      {"32-bit from the top right", translucentPatches, {.Bits = 32, .TopDown = true, .RightToLeft = true}},
  };
  for (bool runLength : {false, true})
    for (Case c : cases) {
      // c is a copy, so the shared list keeps its layouts and both passes start from the same
      // ones.
      c.layout.RunLength = runLength;
      SCOPED_TRACE(std::string(c.name) + (runLength ? " run-length" : " plain"));
      TPicture picture = Decode(EncodeTGA(c.image, c.layout));
      EXPECT_EQ(picture.Format(), TPictureFormat::pfTGA);
      ExpectSamePixels(picture, c.image);
    }
}

// The first version of TGA has no signature: only its name says what it is.
TEST(Picture, TGAWithoutFooterIsKnownByItsName) {
  // The same bytes are tried under two names. An upper-case extension behind a directory is
  // accepted, while ".bin" leaves nothing to recognise the format by.
  const Bytes tga = EncodeTGA(opaquePatches, {.Bits = 24, .Footer = false});
  ExpectSamePixels(Decode(tga, "textures/WALL.TGA"), opaquePatches);
  EXPECT_THROW(Decode(tga, "wall.bin"), EInvalidGraphic);
}

TEST(Picture, DecodesSGIOfEveryLayoutWePromise) {
  struct Case {
    const char *name;
    const TRgbaImage &image;
    int channels;
  };
  // Four images, with and without run-length coding and with one or two bytes per value, make
  // sixteen files. The two-byte files must come back to the same 8-bit pixels.
  for (const Case &c : {Case{"grey", greyRuns, 1}, Case{"RGB", opaquePatches, 3},
                        Case{"RGB without runs", colours, 3}, Case{"RGBA", translucentPatches, 4}})
    for (bool runLength : {false, true})
      for (int valueBytes : {1, 2}) {
        SCOPED_TRACE(std::string(c.name) + (runLength ? " run-length " : " verbatim ") +
                     std::to_string(valueBytes) + " bytes");
        TPicture picture = Decode(EncodeSGI(c.image, c.channels, runLength, valueBytes));
        EXPECT_EQ(picture.Format(), TPictureFormat::pfSGI);
        ExpectSamePixels(picture, c.image);
      }
}

TEST(Picture, AFileOverTheLimitIsRefusedBeforeItIsRead) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "driftfield_huge_picture.tga";
  // A sparse file: its size is all that counts.
  { TFileStream create(path.string(), fmCreate); }
  // One byte over the limit, the smallest size that must be refused. The stream above is confined
  // to its own block, so it is gone before the size changes.
  std::filesystem::resize_file(path, MaxPictureFileBytes + 1);
  TPicture picture;
  try {
    picture.LoadFromFile(path.string());
    ADD_FAILURE() << "read a file over the limit";
  } catch (const EInvalidGraphic &e) {
    // The message must name the file as well as the reason, so that a user can tell which picture
    // was refused.
    EXPECT_NE(e.Message().find(path.string()), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("file too large"), std::string::npos) << e.Message();
  }
  std::filesystem::remove(path);
  EXPECT_TRUE(picture.Empty());
}

TEST(Picture, LoadFromFileKeepsTheEncodedBytesAndReportsTheChange) {
  const std::string path = (std::filesystem::temp_directory_path() / "driftfield_picture.png").string();
  const Bytes png = EncodePNG(colours);
  TMemoryStream(png).SaveToFile(path);
  TPicture picture;
  int changes = 0;
  // Counts notifications: a successful load must report one change, not one for each step of it.
  picture.OnChange = [&] { ++changes; };
  picture.LoadFromFile(path);
  // The file is removed before the picture is examined, so the picture must hold its own bytes.
  // The second load below then fails because the file is gone.
  std::filesystem::remove(path);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(picture.EncodedBytes(), png);
  ExpectSamePixels(picture, colours);
  EXPECT_THROW(picture.LoadFromFile(path), EFOpenError);
}

TEST(Picture, AssigningKeepsTheReceiversHandlerAndMovingLeavesTheSourceEmpty) {
  TPicture source = Decode(EncodePNG(colours));
  int sourceChanges = 0, changes = 0;
  source.OnChange = [&] { ++sourceChanges; };
  TPicture copy, taken;
  // One counter serves both receivers. Each assignment must call the handler the receiver already
  // had, giving 2, and the source's own handler must stay silent even when its contents are moved
  // away.
  copy.OnChange = taken.OnChange = [&] { ++changes; };
  copy.Assign(source);
  // Taken before the move, so that the address can be compared afterwards: the same address in
  // taken means that the pixel buffer itself changed hands.
  const std::uint8_t *pixels = source.Pixels();
  taken.Assign(std::move(source));
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(sourceChanges, 0);
  for (const TPicture *picture : {&copy, &taken}) {
    ExpectSamePixels(*picture, colours);
    EXPECT_EQ(picture->EncodedBytes(), copy.EncodedBytes());
  }
  EXPECT_EQ(taken.Pixels(), pixels) << "moved, not copied";
  EXPECT_TRUE(source.Empty());
  EXPECT_TRUE(source.EncodedBytes().empty());
}

// Each case is a damaged file; the cause must show in the message.
struct BadPicture {
  const char *name;
  Bytes bytes;
  const char *cause;
};

// Works on its own copy, so one valid file can serve many cases. Positions from at onward must lie
// inside the data, as the vector is not extended.
Bytes Patched(Bytes bytes, std::size_t at, std::initializer_list<std::uint8_t> values) {
  for (std::uint8_t v : values)
    bytes[at++] = v;
  return bytes;
}
// Keeps the first bytes. keep must not exceed the size, because resize would then append zeros
// instead of cutting.
Bytes Cut(Bytes bytes, std::size_t keep) {
  bytes.resize(keep);
  return bytes;
}
Bytes PNGWithSize(std::uint32_t width, std::uint32_t height) {
  Bytes png = EncodePNG(colours);
  // The signature takes 8 bytes and the length and type of the first chunk 4 each, which puts the
  // width at 16 and the height 4 bytes later.
  PatchPNGChunk(png, 16, width); // IHDR data starts at 16
  PatchPNGChunk(png, 20, height);
  return png;
}
// The first SOF marker's height and width fields.
Bytes JPEGWithSize(std::uint16_t width, std::uint16_t height) {
  // Encoded as baseline, because the search below looks for the marker FF C0, and a progressive
  // file begins its frame with another one.
  Bytes jpeg = EncodeJPEG(colours, false);
  // Starts after the two-byte start marker. The bound i + 8 is the last byte to be patched:
  // marker, length and precision fill i to i + 4, then come height and width, high byte first.
  for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0)
      return Patched(jpeg, i + 5,
                     {static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height),
                      static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width)});
  throw std::runtime_error("no SOF0 marker");
}

// A header may claim a picture of 16384 x 16384 (a GiB of pixels) over a few bytes: the data
// must be found wanting before the pixels are allocated. Under a memory limit an allocation
// first would fail with bad_alloc instead; the sanitizers cannot run under such a limit.
TEST(Picture, AClaimedPictureLargerThanItsDataIsRefusedBeforeItIsAllocated) {
  if (BuiltWithSanitizer)
    GTEST_SKIP() << "a memory limit cannot be set under a sanitizer";
  // The size fields at 12 to 15 store the low byte first, so 00 40 reads as 0x4000 = 16384. The
  // SGI fields below, at 6 to 9, store the high byte first.
  const Bytes tga = Patched(EncodeTGA(colours, {.Bits = 32}), 12, {0x00, 0x40, 0x00, 0x40});
  const Bytes tgaRuns =
      Patched(EncodeTGA(colours, {.Bits = 32, .RunLength = true}), 12, {0x00, 0x40, 0x00, 0x40});
  const Bytes sgi = Patched(EncodeSGI(colours, 4, false), 6, {0x40, 0x00, 0x40, 0x00});
  auto decodeUnderLimit = [](const Bytes &bytes) {
    // 256 MiB of address space, a quarter of what the claimed pixels would need. EXPECT_EXIT runs
    // this in a child process, so the limit does not reach the other tests.
    rlimit limit{256u << 20, 256u << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
      std::exit(3);
    try {
      Decode(bytes);
    } catch (const EInvalidGraphic &) {
      // The exit code carries the result: 0 for a refusal, 1 for a picture that decoded, 3 when
      // the limit could not be set. A bad_alloc is not caught here, so it cannot end in code 0.
      std::exit(0);
    }
    std::exit(1);
  };
  for (const Bytes &bytes : {tga, tgaRuns, sgi})
    EXPECT_EXIT(decodeUnderLimit(bytes), testing::ExitedWithCode(0), "");
}

TEST(Picture, DamagedFilesRaiseInvalidGraphicAndLeaveThePictureAsItWas) {
  // The file header takes 14 bytes. The cases patch the header size at 14, width at 18, height at
  // 22, bit count at 28 and compression at 30, low byte first: A0 86 01 00 is 100000. The height
  // 0x80000000 has no positive counterpart in 32 bits, so it cannot simply be negated as for other
  // top-down files.
  const Bytes bmp = EncodeBMP(colours, 24);
  // The palette starts at 14 + 40 = 54 with four bytes for each colour, so the cut after 6 more
  // bytes ends inside the second entry. The colour count at 46 is patched to 0x012C = 300, more
  // than 8 bits can address.
  const Bytes bmp8 = EncodeBMP(greys, 8);
  const Bytes jpeg = EncodeJPEG(ColourImage(40, 24), true);
  const Bytes png = EncodePNG(colours);
  // The cases patch the image type at 2, the width at 12 and the depth at 16.
  const Bytes tga = EncodeTGA(colours, {.Bits = 24});
  // Patched to 0x3E80 = 16000 pixels a side, a size that must pass the check for being too large,
  // so that the missing packets are what gets reported.
  const Bytes tgaRuns = EncodeTGA(opaquePatches, {.Bits = 24, .RunLength = true});
  // Bytes 3 and 4 hold the first index of the colour map. Raised to 10, it leaves the small
  // indices of the pixels below the map.
  const Bytes tgaMapped = EncodeTGA(opaquePatches, {.Bits = 8, .Mapped = true});
  // SGI numbers store the high byte first. The cases patch storage at 2, bytes per value at 3,
  // dimension at 4, channels at 10 and the last byte of the colour map kind at 107.
  const Bytes sgi = EncodeSGI(colours, 3, false);
  // The row tables follow the 512-byte header, so patching byte 512 sends the first row far past
  // the end. The rows hold 5 pixels: a claimed width of 1 makes them too long and a width of 9 too
  // short. A height of 16000 needs larger tables than the file has.
  const Bytes sgiRuns = EncodeSGI(colours, 3, true);
  // The causes are parts of messages, and some are short, such as "PNG: ", where the exact wording
  // is left open. The bad checksum case changes a byte of the width but not the checksum stored
  // after it, so the two no longer agree.
  const std::vector<BadPicture> cases = {
      {"empty", {}, "no data"},
      {"unknown", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, "unknown picture format"},
      {"BMP header cut", Cut(bmp, 20), "truncated BMP header"},
      {"BMP pixels cut", Cut(bmp, bmp.size() - 8), "truncated BMP pixel data"},
      {"BMP palette cut", Cut(bmp8, 14 + 40 + 6), "truncated BMP palette"},
      {"BMP odd header size", Patched(bmp, 14, {20, 0, 0, 0}), "unsupported BMP header size 20"},
      {"BMP width 0", Patched(bmp, 18, {0, 0, 0, 0}), "invalid BMP size"},
      {"BMP negative width", Patched(bmp, 18, {0xFB, 0xFF, 0xFF, 0xFF}), "invalid BMP size"},
      {"BMP huge", Patched(bmp, 18, {0xA0, 0x86, 0x01, 0x00, 0xA0, 0x86, 0x01, 0x00}), "BMP too large"},
      {"BMP height of most negative int", Patched(bmp, 22, {0, 0, 0, 0x80}), "BMP too large"},
      {"BMP 7 bits per pixel", Patched(bmp, 28, {7, 0}), "unsupported BMP bit count 7"},
      {"BMP run-length 24-bit", Patched(bmp, 30, {1, 0, 0, 0}), "unsupported BMP compression 1"},
      {"BMP palette of 300 colours", Patched(bmp8, 46, {0x2C, 0x01, 0, 0}), "BMP palette of 300 colours"},
      {"JPEG only its start", Cut(jpeg, 3), "JPEG"},
      {"JPEG cut in the middle", Cut(jpeg, jpeg.size() / 2), "JPEG: Premature end of JPEG file"},
      {"JPEG huge", JPEGWithSize(60000, 60000), "JPEG too large (60000 x 60000"},
      {"JPEG height 0", JPEGWithSize(5, 0), "JPEG: "},
      {"PNG cut in the middle", Cut(png, png.size() / 2), "PNG: "},
      {"PNG bad checksum", Patched(png, 17, {0x7F}), "PNG: "},
      {"PNG huge", PNGWithSize(100000, 100000), "PNG too large"},
      {"TGA image type 4", Patched(tga, 2, {4}), "TGA: unsupported image type 4"},
      {"TGA 12 bits per pixel", Patched(tga, 16, {12}), "TGA: unsupported depth of 12 bits"},
      {"TGA width 0", Patched(tga, 12, {0, 0}), "invalid TGA size"},
      {"TGA huge", Patched(tga, 12, {0xFF, 0xFF}), "TGA too large"},
      {"TGA large picture over a few packets", Patched(tgaRuns, 12, {0x80, 0x3E, 0x80, 0x3E}),
       "TGA: truncated run-length data"},
      {"TGA colour index below the map", Patched(tgaMapped, 3, {10, 0}), "outside the colour map"},
      {"SGI storage 2", Patched(sgi, 2, {2}), "SGI: unsupported storage 2"},
      {"SGI 3 bytes per value", Patched(sgi, 3, {3}), "SGI: unsupported 3 bytes per value"},
      {"SGI dimension 4", Patched(sgi, 4, {0, 4}), "SGI: unsupported dimension 4"},
      {"SGI 5 channels", Patched(sgi, 10, {0, 5}), "SGI: unsupported number of channels 5"},
      {"SGI colour map", Patched(sgi, 107, {1}), "SGI: unsupported colour map kind 1"},
      {"SGI pixels cut", Cut(sgi, sgi.size() - 1), "SGI: truncated pixel data"},
      {"SGI row tables past the end", Patched(sgiRuns, 8, {0x3E, 0x80}), "SGI: truncated row tables"},
      {"SGI row outside the file", Patched(sgiRuns, 512, {0x7F}), "SGI: row data past the end of the file"},
      {"SGI rows longer than the picture", Patched(sgiRuns, 6, {0, 1}), "is longer than the picture"},
      {"SGI rows shorter than the picture", Patched(sgiRuns, 6, {0, 9}), "is shorter than the picture"},
  };
  for (const BadPicture &c : cases) {
    SCOPED_TRACE(c.name);
    TPicture picture;
    // The picture is filled before the handler is attached, so this first change is not counted as
    // one made by the failed load.
    picture.SetPixels(colours.Width, colours.Height, colours.Rgba);
    bool changed = false;
    picture.OnChange = [&] { changed = true; };
    try {
      picture.LoadFromBytes(c.bytes, "damaged.pic");
      ADD_FAILURE() << "decoded without error";
    } catch (const EInvalidGraphic &e) {
      EXPECT_NE(e.Message().find("damaged.pic"), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(c.cause), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(changed);
    // The old pixels must still be there, so a decoder may not write into the picture until the
    // whole file has proved valid.
    ExpectSamePixels(picture, colours);
  }
}

// Every prefix of a valid file either decodes or raises EInvalidGraphic; under the sanitizers
// this also shows that no read strays past the data.
TEST(Picture, EveryTruncationFailsCleanly) {
  // The TGA files are made without a footer: with one, a cut inside the footer would leave the
  // pixels complete, and such a prefix could decode.
  const std::vector<std::pair<const char *, Bytes>> files = {
      {"BMP", EncodeBMP(greys, 8)},
      {"JPEG", EncodeJPEG(colours, false)},
      {"progressive JPEG", EncodeJPEG(colours, true)},
      {"PNG", EncodePNG(greys, true)},
      {"TGA", EncodeTGA(colours, {.Bits = 24, .Footer = false})},
      {"run-length TGA",
       EncodeTGA(opaquePatches, {.Bits = 8, .Mapped = true, .RunLength = true, .Footer = false})},
      {"SGI", EncodeSGI(colours, 4, false)},
      {"run-length SGI", EncodeSGI(opaquePatches, 3, true, 2)}};
  for (const auto &[name, bytes] : files) {
    SCOPED_TRACE(name);
    int failures = 0;
    // Runs from no bytes to one short of the whole, which makes as many prefixes as the file has
    // bytes. The grey BMP is 7 pixels wide, so its last row ends in a single byte of padding,
    // within the three successes allowed below.
    for (std::size_t keep = 0; keep < bytes.size(); ++keep) {
      try {
        Decode(Cut(bytes, keep), "cut.tga"); // a TGA of the first version is known by its name
      } catch (const EInvalidGraphic &) {
        // Other exception types are not caught and fail the test, so a cut file must raise exactly
        // this kind of error.
        ++failures;
      }
    }
    // Only a BMP may lose the padding of its last row and still be whole.
    EXPECT_GE(failures, static_cast<int>(bytes.size()) - 3);
  }
}

} // namespace
