// The tour: its curves, the demonstration's path through the frames, the real main form touring
// on the headless backend at several frame rates, the user taking over, and its recording.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/tour.h"
#include "platform/pointer.h"
#include "platform/tour.h"
#include "tests/demo_harness.h"
#include "tests/dot_records.h"

namespace {

bool Inside(TPoint P, const TRect& R, int32_t Margin = 0) {
  return P.X >= R.Left - Margin && P.X < R.Right + Margin && P.Y >= R.Top - Margin &&
         P.Y < R.Bottom + Margin;
}

int FrameUnder(TPoint P) {
  for (int i = 0; i < PictureCount; i++) {
    if (Inside(P, PictureRects[i])) return i;
  }
  return -1;
}

TEST(TourPoint, StartsAndEndsAtTheEndsAndEasesAlongTheCurve) {
  const TTourLeg line{{{0, 0}, {100, 0}, {200, 0}, {300, 0}}, 1000, {}};
  const TTourLeg bent{{{-50, 400}, {600, -300}, {20, 900}, {640, 10}}, 4321, {}};
  struct TCase {
    const TTourLeg& Leg;
    uint32_t Ms;
    TPoint Want;
  };
  const TCase cases[] = {
      {line, 0, {0, 0}},      {line, 500, {150, 0}},   {line, 1000, {300, 0}},
      {line, 5000, {300, 0}}, {line, 100, {8, 0}},     {line, 900, {292, 0}},
      {bent, 0, {-50, 400}},  {bent, 4321, {640, 10}}, {bent, UINT32_MAX, {640, 10}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Ms);
    EXPECT_EQ(TourPoint(c.Leg, c.Ms), c.Want);
  }
  // Along the whole of a bent curve, the points are the curve's to within rounding.
  for (uint32_t t = 0; t <= bent.Ms; t += 7) {
    const double u = static_cast<double>(t) / bent.Ms, s = u * u * (3 - 2 * u), r = 1 - s;
    const double w[4] = {r * r * r, 3 * r * r * s, 3 * r * s * s, s * s * s};
    double x = 0, y = 0;
    for (int i = 0; i < 4; i++) {
      x += w[i] * bent.P[i].X;
      y += w[i] * bent.P[i].Y;
    }
    const TPoint p = TourPoint(bent, t);
    ASSERT_NEAR(p.X, x, 0.6) << t;
    ASSERT_NEAR(p.Y, y, 0.6) << t;
  }
}

class Tour : public ::testing::Test {
 protected:
  void SetUp() override { Pictures = MakePictureDir("tour"); }
  void TearDown() override {
    PointerTour.Stop();
    PointerTour.OnEnd = nullptr;
    PointerPlayer.Stop();
    PointerRecorder.Finish();
    std::filesystem::remove_all(Pictures);
  }
  // A demonstration touring from its first frame on.
  void StartTour(Demo& D) {
    PointerTour.Path = DemoTour();
    PointerTour.Start();
    D.Show();
  }
  std::string Pictures;
};

// Each leg of the path joins two stops at the frames' centres, keeps well clear of every
// other frame's outline and inside the client area, and swarms outside every frame for more
// than two seconds.
TEST_F(Tour, PathJoinsTheFramesWithoutCrossingAnother) {
  Demo d(Pictures);
  const TTourPath path = DemoTour();
  ASSERT_EQ(path.Count, PictureCount);
  EXPECT_EQ(path.RestFrames, LongestGlide + 1);
  EXPECT_EQ(path.RestMs, 2000u);
  auto centre = [](int I) {
    const TRect& r = PictureRects[I];
    return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  };
  for (int leg = -1; leg < path.Count; leg++) {
    SCOPED_TRACE(leg);
    const TTourLeg& l = leg < 0 ? path.Intro : path.Legs[leg];
    const int from = leg < 0 ? -1 : leg, to = (leg + 1) % path.Count;
    EXPECT_EQ(l.P[0], from < 0 ? l.P[0] : centre(from));
    EXPECT_EQ(l.P[3], centre(to));
    if (from < 0) {
      EXPECT_EQ(FrameUnder(l.P[0]), -1);
    }
    uint32_t outside = 0;
    for (uint32_t t = 0; t <= l.Ms; t++) {
      const TPoint p = TourPoint(l, t);
      ASSERT_TRUE(Inside(p, TRect{10, 10, ClientW - 10, ClientH - 10})) << t;
      for (int i = 0; i < PictureCount; i++) {
        if (i != from && i != to) {
          ASSERT_FALSE(Inside(p, PictureRects[i], 12)) << t << " " << i;
        }
      }
      if (FrameUnder(p) < 0) outside++;
    }
    EXPECT_GT(outside, 2000u);
  }
}

// Touring with no pointer moved, at a thousand, sixty and ten frames a second: the frames come
// in the order 0, 1, 2, 0, each picture stands complete (every dot at its target) for at least
// two seconds, and the swarm runs for at least two seconds between two frames.
TEST_F(Tour, VisitsTheFramesInTurnAtAnyFrameRate) {
  for (const uint32_t frameMs : {1u, 16u, 100u}) {
    SCOPED_TRACE(frameMs);
    Demo d(Pictures);
    headless::KeepPresented(false);
    StartTour(d);
    struct TVisit {
      int Picture;
      uint32_t Entered, Complete, Left;
    };
    std::vector<TVisit> visits;
    uint32_t now = 0;
    while (now < 40000 && visits.size() < 5) {
      d.Frame({600, 400}, frameMs);
      now += frameMs;
      ASSERT_TRUE(PointerTour.Touring());
      if (!visits.empty() && visits.back().Left == 0 && ActivePicture != visits.back().Picture) {
        visits.back().Left = now;
      }
      if (ActivePicture < 0) continue;
      if (visits.empty() || visits.back().Left != 0) visits.push_back({ActivePicture, now, 0, 0});
      TVisit& v = visits.back();
      if (v.Complete) continue;
      bool complete = true;
      for (int i = 0; i < DotCount && complete; i++) {
        complete = Flat(Dots.Step)[i] >= Flat(Dots.Steps)[i] &&
                   Flat(Dots.X)[i] == Flat(Dots.TargetX)[i] &&
                   Flat(Dots.Y)[i] == Flat(Dots.TargetY)[i];
      }
      if (complete) v.Complete = now;
    }
    ASSERT_GE(visits.size(), 4u);
    for (size_t i = 0; i + 1 < visits.size(); i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(visits[i].Picture, static_cast<int>(i % 3));
      ASSERT_NE(visits[i].Complete, 0u);
      EXPECT_GE(visits[i].Left - visits[i].Complete, 2000u);
      EXPECT_LE(visits[i].Left - visits[i].Complete, 4000u);
      EXPECT_GE(visits[i + 1].Entered - visits[i].Left, 2000u);
    }
  }
}

// The user takes over with a motion of more than 8 pixels inside the window from where the
// pointer first was, a key or a button; a pointer that rests, stirs a little or moves outside
// the window leaves the tour running. From the frame that ends it, the live pointer is the
// frames' pointer.
TEST_F(Tour, EndsWhenTheUserTakesOver) {
  const TPoint rest{600, 400};
  struct TCase {
    const char* Name;
    TPoint Pointer;
    backend::EventKind Event;
    bool Ends;
  };
  constexpr auto none = backend::EventKind::Expose;
  const TCase cases[] = {
      {"resting", rest, none, false},
      {"stirring", {rest.X + 5, rest.Y - 6}, none, false},
      {"8 pixels", {rest.X - 8, rest.Y}, none, false},
      {"9 pixels", {rest.X, rest.Y + 9}, none, true},
      {"6 and 6 pixels", {rest.X + 6, rest.Y + 6}, none, true},
      {"20 pixels", {rest.X + 20, rest.Y}, none, true},
      {"outside the window", {rest.X + 60, rest.Y}, none, false},
      {"a key", rest, backend::EventKind::KeyDown, true},
      {"a button or a touch", rest, backend::EventKind::ButtonDown, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Demo d(Pictures);
    int ended = 0;
    PointerTour.OnEnd = [&] { ended++; };
    StartTour(d);
    for (int i = 0; i < 100; i++) d.Frame(rest);
    ASSERT_TRUE(PointerTour.Touring());
    if (c.Event != none) {
      headless::Post(c.Event);
      Application.HandleMessage();
    }
    d.Frame(c.Pointer);
    EXPECT_EQ(PointerTour.Touring(), !c.Ends);
    EXPECT_EQ(ended, c.Ends ? 1 : 0);
    EXPECT_EQ(MousePos == c.Pointer, c.Ends);
    d.Frame(rest);
    EXPECT_EQ(ended, c.Ends ? 1 : 0);
  }
}

// A recording of a tour, played back, gives the same run, the generator's numbers included:
// the tour draws none of them.
TEST_F(Tour, RecordingPlayedBackGivesTheSameRun) {
  const std::string file = Pictures + "tour.txt";
  std::vector<TDot> toured;
  std::vector<uint8_t> shown;
  uint32_t seed = 0;
  {
    Demo d(Pictures);
    std::string error;
    ASSERT_TRUE(PointerRecorder.Start(file, error)) << error;
    StartTour(d);
    for (int i = 0; i < 900; i++) d.Frame({600, 400}, 17);
    EXPECT_TRUE(PointerTour.Touring());
    toured = AllDots();
    shown = headless::Presented().Bits;
    seed = RandSeed;
    d.Close();
    PointerTour.Stop();
  }
  TScript lines;
  std::string error;
  ASSERT_TRUE(ParseScript(ReadText(file), lines, error)) << error;
  ASSERT_EQ(lines.Size(), 900u);
  Demo d(Pictures);
  bool same = false;
  PointerPlayer.OnEnd = [&](int64_t, double) {
    same = RandSeed == seed && AllDots() == toured && headless::Presented().Bits == shown;
  };
  PointerPlayer.Play(lines);
  d.Show();
  while (PointerPlayer.Playing()) d.Frame({5, 5}, 17);
  PointerPlayer.OnEnd = nullptr;
  EXPECT_TRUE(same);
}

// --tour paces to the display unless --fps says otherwise, and gives the pointer alone.
TEST_F(Tour, OptionPacesToTheDisplayUnlessTold) {
  const std::string script = Pictures + "script.txt";
  std::ofstream(script) << "1 2\n";
  struct TCase {
    std::vector<std::string> Args;
    int Status;  // of the options applied before the window
    bool Touring;
    int32_t FramesPerSecond;
  };
  const TCase cases[] = {
      {{"--tour"}, -1, true, TDXTimer::FollowDisplay}, {{"--tour", "--fps", "30"}, -1, true, 30},
      {{"--fps", "1000", "--tour"}, -1, true, 1000},   {{"--fps", "30"}, -1, false, 30},
      {{"--tour", "--play", script}, 2, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args[0]);
    TCommandLine options;
    std::string error;
    ASSERT_EQ(ReadOptions(c.Args, CommandLineOptions(options), error), TOptionsRead::Run);
    EXPECT_EQ(ApplyBeforeWindow(options), c.Status);
    if (c.Status >= 0) continue;
    Demo d(Pictures);
    PointerTour.Path = DemoTour();
    ApplyToMainForm(options);
    EXPECT_EQ(PointerTour.Touring(), c.Touring);
    EXPECT_EQ(Main->DXTimer.FramesPerSecond, c.FramesPerSecond);
    PointerTour.Stop();
    PointerRecorder.Finish();
  }
}

}  // namespace

namespace {

// A screen saver's options: XScreenSaver's (--root and --window-id, each also with one dash) and
// the arguments Windows gives a program named .scr.
TEST_F(Tour, ScreenSaverOptions) {
  constexpr uint64_t saver = TScreenMode::IntoSaverWindow;
  struct TCase {
    std::vector<std::string> Args;
    bool Windows;  // Windows' arguments, else the options' table
    bool Read;
    uint64_t Into;
    bool Screen, Settings;
  };
  const TCase cases[] = {
      {{"--root"}, false, true, saver, false, false},
      {{"-root"}, false, true, saver, false, false},
      {{"--window-id", "0x2a"}, false, true, 42, false, false},
      {{"-window-id", "42"}, false, true, 42, false, false},
      {{"--window-id", "0"}, false, false, 0, false, false},
      {{"--window-id", "0x"}, false, false, 0, false, false},
      {{"--window-id", "4x"}, false, false, 0, false, false},
      {{}, true, true, 0, false, true},
      {{"/s"}, true, true, saver, true, false},
      {{"/S"}, true, true, saver, true, false},
      {{"-s"}, true, true, saver, true, false},
      {{"/p", "1234"}, true, true, 1234, false, false},
      {{"/P", "1234"}, true, true, 1234, false, false},
      {{"/p:1234"}, true, true, 1234, false, false},
      {{"/c"}, true, true, 0, false, true},
      {{"/c:99"}, true, true, 0, false, true},
      {{"/p"}, true, false, 0, false, false},
      {{"/p", "x"}, true, false, 0, false, false},
      {{"/s", "/p"}, true, false, 0, false, false},
      {{"--tour"}, true, false, 0, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args.empty() ? "none" : c.Args[0] + (c.Args.size() > 1 ? " " + c.Args[1] : ""));
    TCommandLine o;
    std::string error;
    const bool read = c.Windows
                          ? ReadSaverArguments(c.Args, o)
                          : ReadOptions(c.Args, CommandLineOptions(o), error) == TOptionsRead::Run;
    EXPECT_EQ(read, c.Read);
    if (!read) continue;
    EXPECT_EQ(o.ScreenMode.Into, c.Into);
    EXPECT_EQ(o.Saver, c.Into != 0);
    EXPECT_EQ(o.Tour, c.Into != 0);
    EXPECT_EQ(o.SaverScreen, c.Screen);
    EXPECT_EQ(o.SaverSettings, c.Settings);
  }
}

// In a window given to it the saver tours whatever the user does (its host watches the user);
// over the whole screen (/s) a key or a motion of more than 8 pixels anywhere ends the program.
TEST_F(Tour, ScreenSaversEndAsTheirHostsExpect) {
  struct TCase {
    std::vector<std::string> Args;
    bool Windows;
    TPoint Moved;
    backend::EventKind Event;
    bool Ends;
  };
  constexpr auto none = backend::EventKind::Expose;
  const TCase cases[] = {
      {{"--root"}, false, {900, 900}, backend::EventKind::ButtonDown, false},
      {{"/p", "77"}, true, {300, 200}, backend::EventKind::KeyDown, false},
      {{"/s"}, true, {700, 400}, none, true},  // beyond the picture: anywhere counts
      {{"/s"}, true, {605, 404}, none, false},
      {{"/s"}, true, {600, 400}, backend::EventKind::KeyDown, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args[0]);
    TCommandLine o;
    std::string error;
    ASSERT_TRUE(c.Windows ? ReadSaverArguments(c.Args, o)
                          : ReadOptions(c.Args, CommandLineOptions(o), error) == TOptionsRead::Run);
    Demo d(Pictures);
    PointerTour.Path = DemoTour();
    ApplyToMainForm(o);
    d.Show();
    for (int i = 0; i < 50; i++) d.Frame({600, 400});
    ASSERT_TRUE(PointerTour.Touring());
    if (c.Event != none) {
      headless::Post(c.Event);
      Application.HandleMessage();
    }
    d.Frame(c.Moved);
    EXPECT_EQ(PointerTour.Touring(), !c.Ends);
    EXPECT_EQ(Application.Terminated, c.Ends);
    PointerTour.Stop();
    PointerTour.OnEnd = nullptr;
    PointerTour.UserEnds = true;
    PointerTour.EndsAnywhere = false;
  }
}

}  // namespace
