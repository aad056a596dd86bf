// The whole program on the headless backend: start-up, pictures, layout, plotting, frames.
#include <gtest/gtest.h>

#include <unistd.h>
#include "app/options.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "app/main_form.h"
#include "app/options.h"
#include "platform/picture.h"
#include "raster/raster.h"
#include "tests/demo_harness.h"
#include "tests/dot_records.h"
#include "util/fnc.h"

namespace fs = std::filesystem;

namespace {

// The directory is made at the first call and then shared by the tests that ask for it, so a test
// that needs altered or missing files must build its own with FreshDir. The reference stays valid
// until the program ends.
const std::string& Pictures() {
  static const std::string dir = MakePictureDir("pictures");
  return dir;
}

// The process id keeps test programs that run side by side out of each other's directories. A
// repeated name within one process gets an empty directory, because the old one is removed first.
// The result ends in a slash, since callers append file names straight to it: "decode" in process
// 1234 gives a path ending in "dm-1234-decode/".
std::string FreshDir(const std::string& Name) {
  const fs::path dir = fs::temp_directory_path() / ("dm-" + std::to_string(getpid()) + "-" + Name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string() + "/";
}

// The checks fall into two stages: those before demo.Show() see what the constructor leaves, with
// no targeting run yet, and those after it see the one targeting that start-up performs. Moving a
// check across that call changes what it proves.
TEST(StartUp, SeedsBeforeTheFirstTargetingAndSetsPaths) {
  Demo demo(Pictures());
  EXPECT_EQ(Main->ClientWidth(), 640);
  EXPECT_EQ(Main->ClientHeight(), 480);
  EXPECT_TRUE(headless::CursorHidden());
  EXPECT_EQ(headless::WindowCaption(), "Vennaro 예제");
  EXPECT_EQ(AppPath, GetAppPath(Application));
  EXPECT_EQ(demo.FormImagePath, AppPath + "Img" + PathDelim());  // Img\ on Windows
  EXPECT_EQ(Dots.X[0][0], 0);  // seeded in FormCreate, before the window is shown
  EXPECT_EQ(TargetingCount, 0u);
  demo.Show();
  EXPECT_EQ(TargetingCount, 1u);
  EXPECT_EQ(Dots.Steps[0][0], 9);
  EXPECT_EQ(demo.Back().Width(), 640);
  EXPECT_EQ(demo.Back().Height(), 480);
  EXPECT_TRUE(headless::Boxes().empty());
  EXPECT_EQ(Main->BorderStyle, bsSingle);
}

// The frame a dropped picture goes to is the frame under the point, by the frames' own
// half-open rectangles; no frame outside them or without a main form.
TEST(StartUp, PictureSlotsAreTheFramesUnderAPoint) {
  // This check has to stay above the Demo object, because constructing one brings up the main form
  // that the call must do without here.
  EXPECT_EQ(Application.PictureSlotAt({100, 100}), -1) << "no main form";
  Demo demo(Pictures());
  // Each frame is 120 pixels on a side, and its right and bottom edges lie outside it. Frame 0
  // spans x 70 to 189 and y 60 to 179, so (189, 179) is in and (190, 100) is out. The points sit
  // on such corners to catch an error of one pixel.
  const std::pair<TPoint, int32_t> cases[] = {
      {{70, 60}, 0},    {{189, 179}, 0},  {{69, 60}, -1},  {{190, 100}, -1},
      {{100, 180}, -1}, {{260, 180}, 1},  {{379, 299}, 1}, {{450, 300}, 2},
      {{569, 419}, 2},  {{570, 419}, -1}, {{0, 0}, -1},    {{-1, -1}, -1},
  };
  for (const auto& [at, slot] : cases) {
    EXPECT_EQ(Application.PictureSlotAt(at), slot) << at.X << "," << at.Y;
  }
}

// The two 16-bit layouts must give their masks and shifts and let the program run. The 32-bit and
// the palette layout must give one box, ask the program to terminate and leave the colour tables
// untouched.
TEST(Layout, UsableLayoutsRunAndOthersGetTheKoreanBox) {
  struct {
    const char* Name;
    TPixelFormat Format;
    bool Usable;
    uint16_t R, G, B;
    uint8_t RS, GS, BS;
  } cases[] = {
      {"rgb565", FormatRGB565, true, 0xF800, 0x07E0, 0x001F, 11, 5, 0},
      {"rgb555", FormatRGB555, true, 0x7C00, 0x03E0, 0x001F, 10, 5, 0},
      {"xrgb8888", FormatXRGB8888, false, 0, 0, 0, 0, 0, 0},
      {"index8", FormatIndex8, false, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // Each case has a Demo of its own. The count of targetings and the list of boxes must start
    // afresh with it, as the checks expect 1 targeting and 1 box however many cases ran before.
    Demo demo(Pictures(), c.Format);
    demo.Show();
    if (c.Usable) {
      EXPECT_TRUE(headless::Boxes().empty()) << c.Name;
      EXPECT_EQ(RMask, c.R) << c.Name;
      EXPECT_EQ(GMask, c.G) << c.Name;
      EXPECT_EQ(BMask, c.B) << c.Name;
      EXPECT_EQ(RShift, c.RS) << c.Name;
      EXPECT_EQ(GShift, c.GS) << c.Name;
      EXPECT_EQ(BShift, c.BS) << c.Name;
      EXPECT_EQ(TargetingCount, 1u);
      EXPECT_FALSE(Application.Terminated);
      continue;
    }
    ASSERT_EQ(headless::Boxes().size(), 1u) << c.Name;
    const headless::TBox& box = headless::Boxes()[0];
    EXPECT_EQ(box.Caption, "오류");
    EXPECT_EQ(box.Text, "마스크 설정에 실패했습니다.\r화면설정을 16 bit 컬러로 맞춰주셔요...");
    EXPECT_EQ(box.Icon, TMsgIcon::None);
    EXPECT_TRUE(Application.Terminated) << "the form closes before any frame";
    EXPECT_EQ(TargetingCount, 0u);
    EXPECT_EQ(PictureColors[0][10][10], TDotColor{});
    EXPECT_EQ(headless::Presents(), 1) << "only the clear after set-up";
    // The picture surfaces are globals, and closing is what frees them, so their pointers can be
    // tested for null only after this call.
    demo.Close();
    for (const auto& s : PictureSurfaces) EXPECT_EQ(s, nullptr) << "finalize freed them";
  }
}

TEST(Pictures, DecodeIntoColumnMajorTablesAtLayoutPrecision) {
  const std::string dir = FreshDir("decode");
  // Three marked pixels stand out from a gradient that has x in red and y in green. The gradient
  // makes the colour depend on both coordinates, so swapped or flipped axes show up in the table.
  const auto colour = [](int x, int y) -> uint32_t {
    if (x == 0 && y == 0) return 0xFFFFFF;
    if (x == 1 && y == 0) return 0xFF00FF;
    if (x == 5 && y == 7) return 0x08F010;
    return static_cast<uint32_t>(x << 16 | y << 8);
  };
  WriteBmp24(dir + "0.bmp", 120, 120, colour);
  WriteBmp24(dir + "1.bmp", 120, 120, colour, /*TopDown=*/true);
  // This picture is smaller than the 120 x 120 table, to show that the part it doesn't cover, from
  // column 60 and from row 50 on, stays at the default colour.
  WriteBmp24(dir + "2.bmp", 60, 50, [](int, int) { return 0xFFFFFFu; });
  Demo demo(dir);
  demo.Show();
  ASSERT_TRUE(headless::Boxes().empty());
  EXPECT_EQ(PictureColors[0][0][0], (TDotColor{31, 63, 31}));
  EXPECT_EQ(PictureColors[0][1][0], (TDotColor{31, 0, 31}));
  // The table is indexed by x first, then y. Each channel loses its low bits: 0x08F010 gives red 8
  // >> 3 = 1, green 240 >> 2 = 60 and blue 16 >> 3 = 2.
  EXPECT_EQ(PictureColors[0][5][7], (TDotColor{1, 60, 2}));
  // The mirrored position holds 0x070500, which comes down to red 0, green 5 >> 2 = 1 and blue 0.
  // With the axes swapped, {1, 60, 2} would turn up here instead.
  EXPECT_EQ(PictureColors[0][7][5], (TDotColor{0, 1, 0}));
  EXPECT_EQ(std::memcmp(PictureColors[0], PictureColors[1], sizeof PictureColors[0]), 0)
      << "bottom-up and top-down give the same table";
  EXPECT_EQ(PictureColors[2][59][49], (TDotColor{31, 63, 31}));
  EXPECT_EQ(PictureColors[2][60][10], TDotColor{});
  EXPECT_EQ(PictureColors[2][10][50], TDotColor{});
  EXPECT_EQ(PictureColors[2][119][119], TDotColor{});
}

// The left 120 columns of the top 120 rows are blue and the rest is red. Any scaling, centring or
// reading from the wrong end of the rows would bring red into the table.
TEST(Pictures, LargerPictureContributesItsTopLeft) {
  const std::string dir = FreshDir("large");
  for (int p = 0; p < 3; p++) {
    WriteBmp24(dir + std::to_string(p) + ".bmp", 200, 150,
               [](int x, int y) { return x < 120 && y < 120 ? 0x0000FFu : 0xFF0000u; });
  }
  Demo demo(dir);
  demo.Show();
  for (int x = 0; x < 120; x++) {
    for (int y = 0; y < 120; y++) ASSERT_EQ(PictureColors[1][x][y], (TDotColor{0, 0, 31}));
  }
}

// Each case spoils one of three pictures in its own way and expects one box with the matching
// text. It then runs frames to show that the program survives with empty tables, and closes to
// check that the surfaces are freed.
TEST(Pictures, LoadFailuresShowTheirTextAndTheDemoRunsOn) {
  struct {
    const char* Name;
    int Broken;  // which picture
    std::function<void(const std::string&)> Make;
    std::string Text;  // without the directory; %s = the full file name
  } cases[] = {
      {"missing", 1, [](const std::string&) {}, "Cannot open file %s."},
      {"text file", 0, [](const std::string& f) { std::ofstream(f) << "not a picture at all\n"; },
       "Bitmap image is not valid."},
      {"truncated", 2,
       [](const std::string& f) {
         WriteBmp24(f, 120, 120, [](int, int) { return 0x123456u; });
         // The pixels of a 120 x 120 picture at 24 bits take 120 * 360 = 43200 bytes, so cutting
         // the file to 2000 bytes keeps the header whole but loses most of the rows.
         fs::resize_file(f, 2000);
       },
       "Bitmap image is not valid."},
      {"directory", 0, [](const std::string& f) { fs::create_directories(f); },
       "Cannot open file %s."},
      {"huge header", 1,
       [](const std::string& f) {
         WriteBmp24(f, 4, 4, [](int, int) { return 0u; });
         std::fstream s(f, std::ios::in | std::ios::out | std::ios::binary);
         const int32_t side = 100000;
         // In a BMP file the width is the 4 bytes at offset 18 and the height the 4 bytes after
         // it, so two writes in a row set both to 100000 while the file keeps the pixels of a 4 x
         // 4 picture.
         s.seekp(18);
         s.write(reinterpret_cast<const char*>(&side), 4);
         s.write(reinterpret_cast<const char*>(&side), 4);
       },
       "Bitmap image is not valid."},
  };
  for (const auto& c : cases) {
    // Cases that break the same picture share a directory name, such as "fail-0" for the text file
    // and the directory. They don't disturb each other because FreshDir empties the directory each
    // time.
    const std::string dir = FreshDir(std::string("fail-") + std::to_string(c.Broken));
    for (int p = 0; p < 3; p++) {
      if (p == c.Broken) continue;
      WriteBmp24(dir + std::to_string(p) + ".bmp", 120, 120, [](int, int) { return 0xFFu; });
    }
    const std::string file = dir + std::to_string(c.Broken) + ".bmp";
    c.Make(file);
    std::string text = c.Text;
    // A text without "%s" is used as it stands; in the others the two characters give way to the
    // full path of the broken file.
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, file);

    Demo demo(dir);
    demo.Show();
    ASSERT_EQ(headless::Boxes().size(), 1u) << c.Name;
    EXPECT_EQ(headless::Boxes()[0].Text, text) << c.Name;
    EXPECT_EQ(headless::Boxes()[0].Icon, TMsgIcon::Stop);
    for (int p = 0; p < 3; p++) {
      // Loading goes through the slots in order and stops at the first failure. With picture 1
      // broken, slots 0 and 1 have a surface object and slot 2 is still null.
      EXPECT_EQ(PictureSurfaces[p] != nullptr, p <= c.Broken) << c.Name << " slot " << p;
    }
    EXPECT_EQ(PictureSurfaces[c.Broken]->Width(), 0) << "the failed surface has no storage";
    // Masks of zero and no targeting show that start-up stopped at the failed load, before the
    // pixel layout was read.
    EXPECT_EQ(RMask, 0);
    EXPECT_EQ(TargetingCount, 0u);
    // Frames run with the zero tables; the first frame in a frame morphs to black.
    for (int f = 0; f < 40; f++) demo.Frame({100, 100});
    EXPECT_EQ(DotAt(3, 3).Color, TDotColor{});
    EXPECT_EQ(headless::Boxes().size(), 1u);
    demo.Close();
    for (const auto& s : PictureSurfaces) EXPECT_EQ(s, nullptr);
  }
}

// With a folder of one's own, each picture comes from there, decoded and covered as the page
// does it, into the same colours as its cover square in a 120 x 120 bitmap file; one missing
// there or refused comes from Img beside the program, with a line that says why; and when Img
// lacks it too, its box comes as without the folder, with the colour tables left empty.
TEST(Pictures, OwnFolderFirstThenImgWithALine) {
  // OwnImagePath is a global that outlives the test. Clearing it in a destructor also covers the
  // early return of a failed ASSERT, so later tests don't read their pictures from this folder.
  struct TRestore {
    ~TRestore() { OwnImagePath.clear(); }
  } restore;
  // A 300 x 200 picture whose cover square, written as a bitmap file, is the reference.
  const auto wide = [](int x, int y) {
    // The multiplied channels wrap at 256 and so change from pixel to pixel, which makes a shifted
    // or differently scaled square visible. At (100, 50) red is 700 & 255 = 188, green 550 & 255 =
    // 38 and blue 450 & 255 = 194.
    return static_cast<uint32_t>((x * 7 & 255) << 16 | (y * 11 & 255) << 8 | ((x + y) * 3 & 255));
  };
  const std::string own = FreshDir("own");
  WriteBmp24(own + "0.bmp", 300, 200, wide);
  std::ofstream(own + "2.png") << "not a picture\n";
  TPicture whole;
  whole.Width = 300;
  whole.Height = 200;
  // Pixels are stored row by row from the top, so y must be the outer loop for them to be appended
  // in the right order.
  for (int y = 0; y < 200; y++) {
    for (int x = 0; x < 300; x++) whole.Pixels.push_back(wide(x, y));
  }
  TPicture square;
  CoverPicture(whole, 120, square);
  // Img beside the program has that square as its 0.bmp: the colours the folder's 0.bmp
  // must give.
  const std::string img = FreshDir("own-img");
  WriteBmp24(img + "0.bmp", 120, 120,
             [&square](int x, int y) { return square.Pixels[static_cast<size_t>(y) * 120 + x]; });
  for (int p = 1; p < 3; p++) {
    // Shifting by 22 puts the picture's number into red, 64 for picture 1 and 128 for picture 2.
    // Shifting x by 9 gives a green of 2 * x, at most 238, and y is the blue. The two pictures
    // therefore can't be taken for each other.
    WriteBmp24(img + std::to_string(p) + ".bmp", 120, 120,
               [p](int x, int y) { return static_cast<uint32_t>(p << 22 | x << 9 | y); });
  }
  static TDotColor want[PictureCount][120][120];
  {
    Demo demo(img);
    demo.Show();
    ASSERT_TRUE(headless::Boxes().empty());
    // The colour tables are globals that the next Demo fills again, so the expected values have to
    // be copied out before this one goes.
    std::memcpy(want, PictureColors, sizeof want);
  }
  // The complete case must run first, because the other one deletes 1.bmp from the shared
  // directory.
  for (bool imgComplete : {true, false}) {
    SCOPED_TRACE(imgComplete ? "Img has pictures 1 and 2" : "Img lacks picture 1");
    if (!imgComplete) fs::remove(img + "1.bmp");
    Demo demo(img);
    // The folder has to be set before Show, where the pictures are loaded. The lines about the
    // fallbacks are written during that call too, which is why the capture encloses just that.
    OwnImagePath = own;
    testing::internal::CaptureStderr();
    demo.Show();
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string title = Application.Title();
    // The line for picture 1 is expected in both cases, as the program names the file it falls
    // back to before it finds out whether that file opens. The line for picture 2 is added below
    // for the complete case alone, since loading otherwise stops at picture 1.
    std::string lines = title + ": " + own + " has no 1.png, 1.jpg, 1.jpeg, 1.gif, 1.webp or " +
                        "1.bmp; picture 1 is " + img + "1.bmp\n";
    if (imgComplete) {
      EXPECT_TRUE(headless::Boxes().empty());
      EXPECT_EQ(std::memcmp(PictureColors, want, sizeof want), 0);
      lines += title + ": " + own + "2.png can't be used: it is not a PNG, JPEG, GIF, WebP or " +
               "BMP picture; picture 2 is " + img + "2.bmp\n";
    } else {
      ASSERT_EQ(headless::Boxes().size(), 1u);
      EXPECT_EQ(headless::Boxes()[0].Text, "Cannot open file " + img + "1.bmp.");
      EXPECT_EQ(RMask, 0);
      EXPECT_EQ(PictureSurfaces[2], nullptr);
    }
#if !defined(_WIN32)  // Windows' lines go to its own standard error handle
    EXPECT_EQ(said, lines);
#endif
  }
}

// A picture the user hands in at run time (a file dropped on the page's frame) takes the path
// of one read from a file into its colour table, shows the next time the dots assemble in its
// frame, and leaves the generator and the dots' motion alone.
TEST(Pictures, HandedInPictureShowsAtTheNextAssemblyAsItsFileWould) {
  const auto colour = [](int x, int y) {
    return static_cast<uint32_t>((x * 2 + 1) << 16 | (255 - y) << 8 | ((x ^ y) & 0xFF));
  };
  const std::string dir = FreshDir("handed");
  for (int p = 0; p < 3; p++) WriteBmp24(dir + std::to_string(p) + ".bmp", 120, 120, colour);
  static TDotColor want[PictureSize][PictureSize];
  {
    Demo demo(dir);
    demo.Show();
    // This table, loaded from a file, is the reference for the same pixels handed in from memory
    // later on.
    std::memcpy(want, PictureColors[1], sizeof want);
  }
  TPicture picture;
  picture.Width = picture.Height = 120;
  for (int y = 0; y < 120; y++) {
    for (int x = 0; x < 120; x++) picture.Pixels.push_back(colour(x, y));
  }

  // One pointer path twice: into frame 1 until assembled, out, and in again. The second run
  // hands the picture in, between two frames, while the dots are assembled.
  const TPoint in{320, 240}, out{600, 50};
  struct TRun {
    std::vector<TDot> Assembled, StillIn, Again;
    uint32_t Seed = 0;
    uint32_t Pixel = 0;  // of the window at frame 1's pixel (5, 7)
  };
  // Both runs go through the same frames with the same pointer, and the flag decides only whether
  // the picture is handed in after the first 40. Any other difference between the results must
  // come from HandPicture.
  auto run = [&](bool Hand) {
    TRun r;
    Demo demo(Pictures());
    demo.Show();
    for (int f = 0; f < 40; f++) demo.Frame(in);
    r.Assembled = AllDots();
    if (Hand) {
      // The colour table changes at once, while the dots already assembled keep their colours:
      // StillIn, taken five frames later, must equal that of the plain run.
      EXPECT_TRUE(Application.HandPicture(1, picture));
      EXPECT_EQ(std::memcmp(PictureColors[1], want, sizeof want), 0) << "the file's table";
    }
    for (int f = 0; f < 5; f++) demo.Frame(in);
    r.StillIn = AllDots();
    for (int f = 0; f < 40; f++) demo.Frame(out);
    for (int f = 0; f < 40; f++) demo.Frame(in);
    r.Again = AllDots();
    r.Seed = RandSeed;
    r.Pixel = demo.Pixel(PictureRects[1].Left + 5, PictureRects[1].Top + 7);
    return r;
  };
  const TRun plain = run(false), handed = run(true);
  EXPECT_EQ(handed.StillIn, plain.StillIn) << "the assembled picture stays as it was";
  EXPECT_EQ(handed.Seed, plain.Seed) << "the generator is where it would be";
  ASSERT_EQ(handed.Again.size(), plain.Again.size());
  for (size_t i = 0; i < handed.Again.size(); i++) {
    const TDot &h = handed.Again[i], &p = plain.Again[i];
    // Colour is left out of the comparison on purpose, as it is the one field that may differ
    // between the runs. A changed target or step count would mean that handing in a picture had
    // disturbed the generator.
    ASSERT_EQ(std::tie(h.X, h.Y, h.TargetX, h.TargetY, h.Step, h.Steps),
              std::tie(p.X, p.Y, p.TargetX, p.TargetY, p.Step, p.Steps))
        << "dot " << i << " moves as it would";
    // Taking the frame's corner from a dot's target gives its place in the table: a target of
    // (265, 187) in frame 1 reads want[5][7], the pixel that is also looked up in the window
    // below.
    const TDotColor& c = want[h.TargetX - PictureRects[1].Left][h.TargetY - PictureRects[1].Top];
    ASSERT_EQ(h.Color, c) << "dot " << i << " has its pixel's colour in the new picture";
  }
  EXPECT_EQ(handed.Pixel, ComposePixel(want[5][7]));
}

// Each case has one reason to refuse, and the call must return false without touching any of the
// three tables. The slots on either side of the valid range 0 to 2 are among them.
TEST(Pictures, HandedInPictureIsRefusedWithoutAUsableLayoutSlotOrProgram) {
  TPicture white;
  white.Width = white.Height = 120;
  white.Pixels.assign(120 * 120, 0xFFFFFF);
  const std::string missing = FreshDir("handed-missing");
  struct {
    const char* Name;
    std::string Dir;
    TPixelFormat Format;
    int32_t Slot;
    bool Ended = false;
  } cases[] = {
      {"slot below", Pictures(), FormatRGB565, -1},
      {"slot above", Pictures(), FormatRGB565, 3},
      {"the layout refused", Pictures(), FormatIndex8, 1},
      {"a picture failed at start", missing, FormatRGB565, 1},
      {"the program has ended", Pictures(), FormatRGB565, 1, true},
  };
  for (const auto& c : cases) {
    Demo demo(c.Dir, c.Format);
    demo.Show();
    static TDotColor before[PictureCount][PictureSize][PictureSize];
    // The copy is taken before Close, so in the last case the comparison also shows that ending
    // the program leaves the tables as they were.
    std::memcpy(before, PictureColors, sizeof before);
    if (c.Ended) demo.Close();
    EXPECT_FALSE(Application.HandPicture(c.Slot, white)) << c.Name;
    EXPECT_EQ(std::memcmp(before, PictureColors, sizeof before), 0) << c.Name;
  }
}

// Plotting straight into the back buffer: every dot is parked off-screen except the few a
// case places.
class Plot : public ::testing::Test {
 protected:
  std::unique_ptr<Demo> D;
  void SetUp() override {
    D = std::make_unique<Demo>(Pictures());
    D->Show();
    // The coordinate array is filled as one flat run of DotCount values. At (-5, -5) a dot is
    // outside the buffer and plots nothing, so a pixel that isn't zero must come from a dot the
    // test placed.
    std::fill(&Dots.X[0][0], &Dots.X[0][0] + DotCount, -5);
    std::fill(&Dots.Y[0][0], &Dots.Y[0][0] + DotCount, -5);
    D->Back().Fill(0);
  }
  uint16_t At(int x, int y) { return static_cast<uint16_t>(D->Back().Pixel(x, y)); }
};

TEST_F(Plot, OnlyDotsInsideTheClientAreaArePlotted) {
  // One dot sits on the last valid pixel and four lie one step outside. The zero checks below are
  // the pixels the four would hit if they were clamped: (640, 0) would land on (639, 0), (0, 480)
  // on (0, 479), and the negative ones on (0, 0).
  const TPoint places[] = {{639, 479}, {640, 0}, {0, 480}, {-1, 0}, {0, -1}};
  for (int i = 0; i < 5; i++) {
    Dots.X[0][i] = places[i].X;
    Dots.Y[0][i] = places[i].Y;
    SetColor(Dots.Color, 0, i, TDotColor{31, 0, 0});
  }
  DrawDots(Main->DXDraw);
  EXPECT_EQ(At(639, 479), 0xF800);
  EXPECT_EQ(At(0, 0), 0);
  EXPECT_EQ(At(639, 0), 0);
  EXPECT_EQ(At(0, 479), 0);
}

TEST_F(Plot, LaterDotInRowMajorOrderWins) {
  Dots.X[5][6] = Dots.X[5][7] = 10;
  Dots.Y[5][6] = Dots.Y[5][7] = 20;
  SetColor(Dots.Color, 5, 6, TDotColor{1, 0, 0});
  SetColor(Dots.Color, 5, 7, TDotColor{0, 0, 1});
  DrawDots(Main->DXDraw);
  // Blue 1 composes to 1 and red 1 to 2048, so the value tells that dot (5, 7) was drawn after dot
  // (5, 6), and that it replaced the pixel rather than being combined with it.
  EXPECT_EQ(At(10, 20), 1);
}

// A channel too large for its field spills over or falls off the top. Green 64 << 5 = 2048 reads
// as red 1, and red 32 << 11 = 65536 leaves 0 in 16 bits. For (220, 51, 69) the parts 0xE000,
// 0x0660 and 0x0045 combine to 0xE665.
TEST_F(Plot, CompositionShiftsWithoutMasking) {
  struct {
    TDotColor Color;
    uint8_t RS, GS, BS;
    uint16_t Pixel;
  } cases[] = {
      {{31, 63, 31}, 11, 5, 0, 0xFFFF},
      {{1, 0, 0}, 11, 5, 0, 2048},
      {{0, 64, 0}, 11, 5, 0, 2048},
      {{32, 0, 0}, 11, 5, 0, 0},
      {{0, 0, 200}, 11, 5, 0, 200},
      {{220, 51, 69}, 11, 5, 0, 0xE665},
      {{220, 51, 69}, 0, 0, 0, 220 | 51 | 69},
  };
  for (const auto& c : cases) {
    // DrawDots reads these global shifts at each call, so setting them here overrides what
    // start-up found. The buffer isn't cleared between cases: the expected 0 after a 2048 also
    // shows that a plotted pixel overwrites the old one.
    RShift = c.RS;
    GShift = c.GS;
    BShift = c.BS;
    Dots.X[0][0] = 3;
    Dots.Y[0][0] = 4;
    SetColor(Dots.Color, 0, 0, c.Color);
    DrawDots(Main->DXDraw);
    EXPECT_EQ(At(3, 4), c.Pixel) << int{c.Color.R} << "," << int{c.Color.G} << ","
                                 << int{c.Color.B};
  }
}

// The real start and first frame: seeded dots keep their colours in swarm mode and reach the
// window composed by shifts alone, e.g. (220, 51, 69) as 0xE665, whose 5-6-5 fields read red
// 28, green 51, blue 5.
TEST(FirstFrame, SeededColoursReachTheWindowComposedByShifts) {
  Demo demo(Pictures());
  demo.Show();
  // The pointer is in no picture frame, so the dots stay a swarm and keep the colours they were
  // seeded with.
  demo.Frame({600, 50});
  struct {
    int Row, Col;
    TDotColor Color;
    uint32_t Pixel;
  } cases[] = {
      {0, 0, {220, 51, 69}, 0xE665},
      {0, 1, {41, 95, 108}, 0x4BEC},
      {119, 119, {230, 14, 68}, 0x31C4},
  };
  for (const auto& c : cases) {
    // Positions are read after the frame, when the dots have moved, because that is where they
    // were drawn.
    const int32_t x = Dots.X[c.Row][c.Col], y = Dots.Y[c.Row][c.Col];
    SCOPED_TRACE("dot (" + std::to_string(c.Row) + ", " + std::to_string(c.Col) + ") at (" +
                 std::to_string(x) + ", " + std::to_string(y) + ")");
    EXPECT_EQ(Dots.Color.R[c.Row][c.Col], c.Color.R);
    EXPECT_EQ(Dots.Color.G[c.Row][c.Col], c.Color.G);
    EXPECT_EQ(Dots.Color.B[c.Row][c.Col], c.Color.B);
    EXPECT_EQ(demo.Pixel(x, y), c.Pixel);
  }
  const uint32_t first = demo.Pixel(Dots.X[0][0], Dots.Y[0][0]);
  // Red 220 keeps its low five bits, 28, and blue 69 its low five, 5. The 64 left over from blue
  // lands on a green bit that 51 already sets, so green still reads 51.
  EXPECT_EQ((first & RMask) >> RShift, 28u);
  EXPECT_EQ((first & GMask) >> GShift, 51u);
  EXPECT_EQ((first & BMask) >> BShift, 5u);
}

TEST_F(Plot, RowsFollowThePitchAndPaddingStaysUntouched) {
  TDirectDrawSurface& back = D->Back();
  // A row has 640 * 2 = 1280 bytes of pixels and 96 of padding. Code that took the row length from
  // the width would drift by 96 bytes with each row.
  back.SetSize(640, 480, 96);  // rows of 1376 bytes
  TSurfaceLock l;
  ASSERT_TRUE(back.Lock(l));
  ASSERT_EQ(l.Pitch, 1376);
  std::memset(l.Bits, 0xAB, static_cast<size_t>(l.Pitch) * 480);
  // The surface is unlocked before DrawDots, which takes a lock itself, and is locked again
  // afterwards to read the raw bytes.
  back.Unlock();
  for (int i = 0; i < DotRows; i++) {
    for (int j = 0; j < DotCols; j++) {
      Dots.X[i][j] = (i * 7 + j * 13) % 640;
      Dots.Y[i][j] = (i * 3 + j) % 480;
      SetColor(Dots.Color, i, j, TDotColor{1, 1, 1});
    }
  }
  // This dot takes the last pixel of row 10, bytes 1278 and 1279, right beside the padding that
  // starts at 1280. Since all dots share one colour, it doesn't matter if another lands there too.
  Dots.X[0][0] = 639;
  Dots.Y[0][0] = 10;
  DrawDots(Main->DXDraw);
  ASSERT_TRUE(back.Lock(l));
  for (int y = 0; y < 480; y++) {
    for (int b = 1280; b < 1376; b++) ASSERT_EQ(l.Bits[y * l.Pitch + b], 0xAB) << y << " " << b;
  }
  uint16_t v;
  std::memcpy(&v, l.Bits + 10 * l.Pitch + 639 * 2, 2);
  back.Unlock();
  EXPECT_EQ(v, ComposePixel(TDotColor{1, 1, 1}));
}

TEST_F(Plot, FailedLockWritesNothing) {
  for (int i = 0; i < DotRows; i++) {
    for (int j = 0; j < DotCols; j++) {
      // The dots fill the top-left 120 x 120 pixels in full white, so a single write made despite
      // the refused lock would show up in the check below.
      Dots.X[i][j] = j;
      Dots.Y[i][j] = i;
      SetColor(Dots.Color, i, j, TDotColor{31, 63, 31});
    }
  }
  headless::RefuseLocks(true);
  DrawDots(Main->DXDraw);
  // The refusal is lifted right after the draw, so that it doesn't carry over into reading the
  // pixels or into later tests.
  headless::RefuseLocks(false);
  for (int y = 0; y < 120; y++) {
    for (int x = 0; x < 120; x++) ASSERT_EQ(At(x, y), 0);
  }
}

TEST(Frames, TargetingOnlyWhenThePictureUnderThePointerChanges) {
  Demo demo(Pictures());
  demo.Show();
  struct {
    TPoint Pointer;
    int32_t Active;
    // The count starts at 1 from Show. Column 190 is just outside frame 0, so the first frame adds
    // nothing; entering a frame and leaving it each add one, while moving within it or staying
    // outside adds none.
    uint32_t Targetings;
  } steps[] = {
      {{190, 100}, -1, 1}, {{189, 100}, 0, 2}, {{150, 120}, 0, 2}, {{150, 120}, 0, 2},
      {{300, 200}, 1, 3},  {{300, 210}, 1, 3}, {{620, 20}, -1, 4}, {{-50, -70}, -1, 4},
  };
  for (const auto& s : steps) {
    demo.Frame(s.Pointer);
    EXPECT_EQ(MousePos, s.Pointer);
    EXPECT_EQ(ActivePicture, s.Active) << s.Pointer.X << "," << s.Pointer.Y;
    EXPECT_EQ(TargetingCount, s.Targetings) << s.Pointer.X << "," << s.Pointer.Y;
  }
}

// --scale and --fullscreen ask for a screen mode, which reaches the window before it is shown;
// without them the program asks for none.
TEST(Frames, ScaleAndFullScreenOptionsAskForAScreenMode) {
  struct {
    std::vector<std::string> Args;
    bool Refused, Set;
    int32_t Scale;
    bool FullScreen;
  } cases[] = {
      {{}, false, false, 1, false},
      {{"--fps", "60"}, false, false, 1, false},
      {{"--scale", "2"}, false, true, 2, false},
      {{"--scale", "8"}, false, true, 8, false},
      {{"--scale", "auto"}, false, true, TScreenMode::AutoScale, false},
      {{"--fullscreen"}, false, true, 1, true},
      {{"--fullscreen", "--scale", "3"}, false, true, 3, true},
      {{"--scale", "0"}, true, false, 1, false},
      {{"--scale", "9"}, true, false, 1, false},
      {{"--scale", "2x"}, true, false, 1, false},
      {{"--scale", "-1"}, true, false, 1, false},
      {{"--scale", "Auto"}, true, false, 1, false},
  };
  for (const auto& c : cases) {
    // The empty list is handled apart, because element 0 and back() don't exist for it.
    SCOPED_TRACE(c.Args.empty() ? "none" : c.Args[0] + " " + c.Args.back());
    TCommandLine options;
    std::string error;
    // The table is built from the options object and reading the arguments through it fills that
    // object, so options has to live as long as the table is used.
    const auto table = CommandLineOptions(options);
    const TOptionsRead read = ReadOptions(c.Args, table, error);
    ASSERT_EQ(read, c.Refused ? TOptionsRead::Refused : TOptionsRead::Run) << error;
    if (c.Refused) {
      EXPECT_NE(error.find("--scale wants a whole number from 1 to 8, or \"auto\""),
                std::string::npos)
          << error;
      continue;
    }
    Demo demo(Pictures());
    // This goes after the constructor, which creates the main form, and before Show, which hands
    // the screen mode to the window.
    ApplyToMainForm(options);
    demo.Show();
    ASSERT_EQ(headless::ScreenModes().size(), c.Set ? 1u : 0u);
    if (!c.Set) continue;
    EXPECT_EQ(headless::ScreenModes()[0].Scale, c.Scale);
    EXPECT_EQ(headless::ScreenModes()[0].FullScreen, c.FullScreen);
  }
}

// A scaled or full-screen window reports where the back buffer stands in it: the frames see the
// pointer in the buffer's pixels, and the buffer, the client size and the scene stay 640 x 480.
TEST(Frames, PointerOfAScaledWindowMapsBackToTheBuffersPixels) {
  Demo demo(Pictures());
  Main->SetScreenMode(TScreenMode{TScreenMode::AutoScale, true});
  demo.Show();
  ASSERT_EQ(headless::ScreenModes().size(), 1u);
  EXPECT_EQ(headless::ScreenModes()[0].Scale, TScreenMode::AutoScale);
  EXPECT_TRUE(headless::ScreenModes()[0].FullScreen);
  struct {
    TPlacement Place;
    TPoint Client, Want;
    int32_t Active;
  } steps[] = {
      {{2, 0, 0}, {379, 201}, {189, 100}, 0},    {{2, 0, 0}, {380, 201}, {190, 100}, -1},
      {{2, 320, 60}, {921, 461}, {300, 200}, 1},  // 1920 x 1080 full screen
      {{2, 320, 60}, {319, 300}, {-1, 120}, -1},  // over the black margin: outside
      {{3, 0, 0}, {-1, -2}, {-1, -1}, -1},
  };
  for (const auto& s : steps) {
    headless::SetPlacement(s.Place);
    demo.Frame(s.Client);
    EXPECT_EQ(MousePos, s.Want) << s.Client.X << "," << s.Client.Y;
    EXPECT_EQ(ActivePicture, s.Active) << s.Client.X << "," << s.Client.Y;
  }
  EXPECT_EQ(demo.Back().Width(), 640);
  EXPECT_EQ(demo.Back().Height(), 480);
  EXPECT_EQ(Main->ClientWidth(), 640);
  EXPECT_EQ(Main->ClientHeight(), 480);
}

TEST(Frames, OutlinesDotsAndCounterStackInOrder) {
  Demo demo(Pictures());
  demo.Show();
  // These frames let the swarm gather round a point away from the three outlines, so that the
  // lines can be checked without dots on them.
  for (int f = 0; f < 120; f++) demo.Frame({600, 50});
  const uint32_t lime = 0x07E0;
  // The outlines are drawn two pixels outside the frames, with both ends included: frame 0 covers
  // x 70 to 189 and its lines stand at 68 and 191. That leaves a black pixel between line and
  // frame, which the corner checks below look at.
  const TRect outlines[] = {{68, 58, 191, 181}, {258, 178, 381, 301}, {448, 298, 571, 421}};
  for (const TRect& r : outlines) {
    for (int x = r.Left; x <= r.Right; x++) {
      ASSERT_EQ(demo.Pixel(x, r.Top), lime) << x;
      ASSERT_EQ(demo.Pixel(x, r.Bottom), lime) << x;
    }
    for (int y = r.Top; y <= r.Bottom; y++) {
      ASSERT_EQ(demo.Pixel(r.Left, y), lime) << y;
      ASSERT_EQ(demo.Pixel(r.Right, y), lime) << y;
    }
    EXPECT_EQ(demo.Pixel(r.Left + 1, r.Top + 1), 0u);
    EXPECT_EQ(demo.Pixel(r.Right - 1, r.Bottom - 1), 0u);
  }
  // The swarm on the left outline of frame 0: dots cover the line.
  for (int f = 0; f < 80; f++) demo.Frame({68, 120});
  int covered = 0;
  for (const TDot& d : AllDots()) {
    // A dot on the line whose pixel isn't lime shows that dots are drawn after the outlines.
    if (d.X == 68 && d.Y > 100 && d.Y < 140 && demo.Pixel(d.X, d.Y) != lime) covered++;
  }
  EXPECT_GT(covered, 0);
  // The swarm under the counter: the text covers dots.
  for (int f = 0; f < 80; f++) demo.Frame({30, 16});
  const uint32_t silver = demo.Back().ColorMatch(clSilver);
  int overDots = 0;
  for (const TDot& d : AllDots()) {
    // Dots may be outside the window, so the bounds are tested before the pixel is read. Silver at
    // a dot's position shows that the counter's text is drawn after the dots.
    if (PointInRect({d.X, d.Y}, TRect{0, 0, 640, 480}) && demo.Pixel(d.X, d.Y) == silver) {
      overDots++;
    }
  }
  EXPECT_GT(overDots, 0);
}

TEST(Frames, CounterShowsTheRateWithoutLeadingZeros) {
  Demo demo(Pictures());
  demo.Show();
  demo.Frame({600, 50}, 16);
  // Text of a known width: "F/S : 0" before the first window closes.
  TDirectDrawSurfaceCanvas& c = demo.Back().Canvas();
  c.Font.Size = 10;
  const int32_t zeroWidth = c.TextWidth("F/S : 0");
  c.Release();
  auto rightmostSilver = [&] {
    int right = -1;
    for (int y = 5; y < 30; y++) {
      for (int x = 0; x < 200; x++) {
        if (demo.Pixel(x, y) == demo.Back().ColorMatch(clSilver)) right = std::max(right, x);
      }
    }
    return right;
  };
  // The text starts at x = 10, so its last silver pixel must fall within the final 10 pixels of
  // the measured width. A leading zero would make the text wider and break the upper bound.
  EXPECT_LE(rightmostSilver(), 10 + zeroWidth);
  EXPECT_GT(rightmostSilver(), 10 + zeroWidth - 10);
  for (int f = 0; f < 70; f++) demo.Frame({600, 50}, 16);
  EXPECT_EQ(Main->DXTimer.FrameRate(), 62);  // 63 events in 1008 ms: 62.5 goes to the even 62
}

TEST(Frames, SceneAdvancesOneStepPerFrameWhateverItsLength) {
  std::vector<TDot> slow, fast;
  for (uint32_t ms : {50u, 5u}) {
    Demo demo(Pictures());
    demo.Show();
    // The pointer depends on the frame number alone. It stays outside the frames for 15 frames,
    // then enters frame 0 at (120, 95) and ends at (120, 137), so the comparison covers both the
    // swarm and the start of an assembly.
    for (int f = 0; f < 30; f++) demo.Frame({f < 15 ? 600 : 120, 50 + f * 3}, ms);
    (ms == 50 ? slow : fast) = AllDots();
  }
  EXPECT_TRUE(slow == fast);
}

TEST(Frames, NoFrameWhileInactiveAndTheSceneGoesOnAfterwards) {
  Demo demo(Pictures());
  demo.Show();
  for (int f = 0; f < 10; f++) demo.Frame({600, 50});
  const std::vector<TDot> before = AllDots();
  const int presents = headless::Presents();
  headless::Post(backend::EventKind::FocusLost);
  // The posted event takes effect when it is handled, so this must run before the frames that are
  // expected to do nothing.
  Application.HandleMessage();
  for (int f = 0; f < 10; f++) demo.Frame({100, 100});
  EXPECT_TRUE(before == AllDots());
  EXPECT_EQ(headless::Presents(), presents);
  // The window is still without focus here: a repaint has to show the existing buffer again even
  // though no frames run.
  headless::Post(backend::EventKind::Expose);
  Application.HandleMessage();
  EXPECT_EQ(headless::Presents(), presents + 1) << "a repaint presents again";
  headless::Post(backend::EventKind::FocusGained);
  Application.HandleMessage();
  demo.Frame({100, 100});
  EXPECT_EQ(ActivePicture, 0);
}

// After every present the window shows exactly the back buffer, over walks whose frames move
// the swarm, assemble a picture, leave it, and grow and shrink the counter (frames of 1 ms
// and of 300 ms), with repaints and focus changes between them; and a frame presents only a
// part of the rows once the swarm has gathered.
TEST(Frames, WindowShowsTheBackBufferAfterEveryPresent) {
  Demo demo(Pictures());
  demo.Show();
  struct {
    TPoint From, To;  // the pointer goes from one to the other over the frames
    int Frames;
    uint32_t Ms;
    backend::EventKind Before;  // posted before the first frame, unless Close
  } legs[] = {
      {{600, 50}, {600, 50}, 120, 16, backend::EventKind::Close},      // gathering
      {{600, 50}, {300, 400}, 60, 1, backend::EventKind::Close},       // moving: 4-digit rate
      {{130, 120}, {130, 120}, 40, 1, backend::EventKind::Close},      // assembling picture 0
      {{130, 120}, {620, 460}, 30, 300, backend::EventKind::Close},    // leaving: 1-digit rate
      {{320, 240}, {-900, 240}, 40, 16, backend::EventKind::Expose},   // off the window
      {{400, 300}, {400, 300}, 40, 1, backend::EventKind::FocusLost},  // focus lost and back
      {{500, 350}, {500, 350}, 30, 250, backend::EventKind::FocusGained},
  };
  const TDirectDrawSurface& back = demo.Back();
  int frames = 0, partial = 0;
  std::string lastCounter;
  bool grew = false, shrank = false;
  for (const auto& leg : legs) {
    if (leg.Before != backend::EventKind::Close) {
      headless::Post(leg.Before);
      Application.HandleMessage();
    }
    for (int f = 0; f < leg.Frames; f++) {
      // Whole-number steps lead from one point towards the other, and the end itself isn't reached
      // because f stops one short of the count. In the second leg, frame 30 of 60 is at (450,
      // 225).
      const TPoint p{leg.From.X + (leg.To.X - leg.From.X) * f / leg.Frames,
                     leg.From.Y + (leg.To.Y - leg.From.Y) * f / leg.Frames};
      const int presents = headless::Presents();
      demo.Frame(p, leg.Ms);
      // Without focus no frame is presented, so the whole leg after FocusLost is skipped here and
      // doesn't count towards the share of partial presents.
      if (headless::Presents() == presents) continue;
      frames++;
      partial += headless::PresentedRows() < 240;
      const std::string counter = std::to_string(Main->DXTimer.FrameRate());
      // The first counter has no predecessor, and the test for an empty string keeps it from
      // counting as growth.
      grew |= counter.size() > lastCounter.size() && !lastCounter.empty();
      shrank |= counter.size() < lastCounter.size();
      lastCounter = counter;
      const TSurfaceView v = back.View();
      const headless::TImage& shown = headless::Presented();
      ASSERT_EQ(shown.Width, v.Width);
      ASSERT_EQ(shown.Height, v.Height);
      for (int y = 0; y < v.Height; y++) {
        // Every row is compared, not just those the last present copied. A row that changed in the
        // buffer but was left out of the copy would still hold old pixels in the window and fail
        // here.
        ASSERT_EQ(std::memcmp(shown.Bits.data() + static_cast<size_t>(y) * shown.Pitch,
                              v.Bits + static_cast<size_t>(y) * v.Pitch, shown.Pitch),
                  0)
            << "frame " << frames << " at (" << p.X << ", " << p.Y << "), row " << y;
      }
    }
  }
  EXPECT_TRUE(grew && shrank) << "the counter should grow and shrink";
  EXPECT_GT(partial, frames / 2) << "most presents should copy only some rows";
}

TEST(Frames, FailedSetUpDrawsAndPresentsNothing) {
  headless::Reset();
  Demo demo(Pictures());
  // The failure is armed between the constructor and Show, where the drawing surfaces are set up.
  // The box shows this message with a full stop added.
  headless::FailSetup("Primary Surface cannot be made");
  demo.Show();
  // The dots are recorded after the failed set-up, and the five frames that follow must neither
  // move them nor present anything.
  const std::vector<TDot> before = AllDots();
  for (int f = 0; f < 5; f++) demo.Frame({100, 100});
  ASSERT_EQ(headless::Boxes().size(), 1u);
  EXPECT_EQ(headless::Boxes()[0].Text, "Primary Surface cannot be made.");
  EXPECT_EQ(headless::Presents(), 0);
  EXPECT_TRUE(before == AllDots());
  EXPECT_EQ(Main->DXDraw.Surface, nullptr);
}

}  // namespace
