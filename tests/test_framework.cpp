// The framework on the headless backend: event order, errors, title, timer and canvas.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/box_line.h"
#include "platform/command_line.h"
#include "platform/dx.h"
#include "platform/forms.h"
#include "platform/headless/headless.h"
#if defined(_WIN32)
#include "platform/win32/text.h"
#else
#include "platform/posix/exe_name.h"
#include "platform/sdl2/text.h"
#include "platform/sdl2/wrap.h"
#endif
#include "platform/text.h"
#include "util/dxfnc.h"
#include "util/fnc.h"

namespace {

// Drives a form, its timer, the option reader, the box texts and the drawing surface with a
// simulated clock and posted events, and compares what comes out with expected logs, strings and
// pixels. The form tests share this log: the probe form's handlers append to it, and the fixture
// empties it before each test. They create the form, show it, then advance the clock or post an
// event and let one HandleMessage pass react. The pixel tests paint a known pattern, draw through
// the canvas, release it and only then read back. The rest walk tables of inputs and wanted
// results and need no form.
std::vector<std::string> Log;

// A form with both components that records every event it gets.
class TProbe : public TForm {
 public:
  TDXDraw DXDraw{*this};
  TDXTimer DXTimer{*this};
  // While this is set, a timer event is logged first and throws afterwards, so even a failing
  // event leaves its entry in the log.
  bool ThrowInTimer = false;
  TProbe() {
    OnCreate = [this](TObject*) {
      Log.push_back("create");
      SetClientWidth(640);
      SetClientHeight(480);
    };
    DXDraw.OnInitialize = [](TObject*) { Log.push_back("initialize"); };
    DXDraw.OnFinalize = [](TObject*) { Log.push_back("finalize"); };
    // Lag is the time in milliseconds since the previous event: a clock advanced by 5 before the
    // first pass is logged as "timer 5".
    DXTimer.OnTimer = [this](TObject*, int32_t Lag) {
      Log.push_back("timer " + std::to_string(Lag));
      if (ThrowInTimer) throw EPlatformError("Lock failed");
    };
  }
};

class Framework : public ::testing::Test {
 protected:
  // Null until Create has run. The form's life ends through Application.DestroyMainForm, so the
  // fixture never deletes it, and the pointer must not be used after that call.
  TProbe* Probe = nullptr;
  // Some tests also call this in the middle of a loop to give each case a fresh backend,
  // application and log. A form from the case before has to be destroyed first.
  void SetUp() override {
    Log.clear();
    headless::Reset();
    Application.Reset();
  }
  // Runs even where a test has already destroyed the form, so DestroyMainForm has to tolerate
  // being repeated.
  void TearDown() override { Application.DestroyMainForm(); }
  void Create() { Application.CreateForm(Probe); }
};

TEST_F(Framework, EventsComeInOrderAndFinalizeOnce) {
  Create();
  EXPECT_FALSE(headless::WindowVisible());
  Application.ShowMainForm();
  EXPECT_TRUE(headless::WindowVisible());
  headless::AdvanceClock(5);
  Application.HandleMessage();
  // The clock has not moved since the last pass, and the wanted log has no second timer entry:
  // this pass only ends the application.
  headless::Post(backend::EventKind::Close);
  Application.HandleMessage();
  EXPECT_TRUE(Application.Terminated);
  Application.DestroyMainForm();
  // The repeated call must add nothing: the log below holds a single "finalize".
  Application.DestroyMainForm();
  EXPECT_EQ(Log, (std::vector<std::string>{"create", "initialize", "timer 5", "finalize"}));
  EXPECT_TRUE(headless::Boxes().empty());
}

TEST_F(Framework, SetUpFailureShowsOneBoxAndRaisesNoEvents) {
  const std::string texts[] = {"Primary Surface cannot be made", "Surface cannot be made",
                               "SDL2 video cannot be initialized"};
  for (const std::string& text : texts) {
    // The test framework calls SetUp once for the whole test, but each failure text needs an empty
    // log and no boxes left over, so it is called again here.
    SetUp();
    // Set after SetUp, whose reset comes first, and before the form exists, so that the set-up of
    // the drawing meets the failure.
    headless::FailSetup(text);
    Create();
    Application.ShowMainForm();
    // Nothing to draw: the timer does not fire and each pass waits for a message.
    for (int i = 0; i < 3; i++) Application.HandleMessage();
    EXPECT_EQ(headless::Waits(), 3);
    // A request to repaint a form that has no surface must neither present anything nor show the
    // box a second time.
    headless::Post(backend::EventKind::Expose);
    Application.HandleMessage();
    ASSERT_EQ(headless::Boxes().size(), 1u) << text;
    EXPECT_EQ(headless::Boxes()[0].Text, text + ".");
    EXPECT_EQ(headless::Boxes()[0].Icon, TMsgIcon::Stop);
    EXPECT_EQ(headless::Presents(), 0);
    EXPECT_TRUE(headless::WindowVisible());
    EXPECT_FALSE(Application.Terminated);
    EXPECT_FALSE(Probe->DXDraw.Initialized());
    // Destroyed inside the loop, before the next SetUp resets the application. The log stays at
    // "create", because drawing that was never initialized is not finalized either.
    Application.DestroyMainForm();
    EXPECT_EQ(Log, (std::vector<std::string>{"create"}));
  }
}

TEST_F(Framework, HandlerErrorIsShownAndTheLoopGoesOn) {
  Create();
  Application.ShowMainForm();
  // Two passes 3 ms apart each raise one failing event. Two boxes therefore show both that each
  // failure is reported and that the first one did not stop the timer.
  Probe->ThrowInTimer = true;
  headless::AdvanceClock(3);
  Application.HandleMessage();
  headless::AdvanceClock(3);
  Application.HandleMessage();
  ASSERT_EQ(headless::Boxes().size(), 2u);
  EXPECT_EQ(headless::Boxes()[0].Text, "Lock failed.");
  EXPECT_EQ(headless::Boxes()[0].Caption, Application.Title());
  EXPECT_EQ(headless::Boxes()[0].Icon, TMsgIcon::Stop);
  EXPECT_FALSE(Application.Terminated);
}

// The options' reader walks any table: values taken through their rows, flags, the first fault
// refused with its message, and the usage lined up whatever the names' lengths.
TEST(Options, ReadThroughTheTableAndRefusedAtTheFirstFault) {
  // Name and Flag are what the table's functions should have stored by the time reading stopped.
  // They are not compared for refused lines, since options ahead of the fault may already have
  // been taken.
  struct TCase {
    std::vector<std::string> Args;
    TOptionsRead Read;
    std::string Error, Name;
    bool Flag;
  };
  // Reading goes from left to right and stops at the first help, version or fault. So "--version
  // --bogus" is Version, while "--picky 7 --version" is refused. The word after a value option is
  // taken as its value even if it looks like an option, but an empty one counts as missing. An
  // overlong unknown option is quoted by its first 40 characters, here "--" and 38 of the 1000
  // letters, then "...".
  const TCase cases[] = {
      {{}, TOptionsRead::Run, "", "", false},
      {{"--name", "a", "--flag", "--name", "b"}, TOptionsRead::Run, "", "b", true},
      {{"--name", "--flag"}, TOptionsRead::Run, "", "--flag", false},  // a value is a value
      {{"--flag", "--help", "--bogus"}, TOptionsRead::Help, "", "", true},
      {{"--bogus", "--help"}, TOptionsRead::Refused, "unknown option: --bogus", "", false},
      {{"--name", "a", "--version", "--bogus"}, TOptionsRead::Version, "", "a", false},
      {{"--picky", "7", "--version"}, TOptionsRead::Refused, "--picky wants 8: 7", "", false},
      {{"--name"}, TOptionsRead::Refused, "--name wants a name", "", false},
      {{"--name", "", "--flag"}, TOptionsRead::Refused, "--name wants a name", "", false},
      {{"--picky", "7"}, TOptionsRead::Refused, "--picky wants 8: 7", "", false},
      {{"--picky", "8", "-f"}, TOptionsRead::Refused, "unknown option: -f", "", false},
      {{"--" + std::string(1000, 'y')},
       TOptionsRead::Refused,
       "unknown option: --" + std::string(38, 'y') + "...",
       "",
       false},
  };
  for (const TCase& c : cases) {
    // The empty list has no first argument to name the case by, and the 1000-letter one is cut to
    // keep the trace readable.
    SCOPED_TRACE(c.Args.empty() ? "none" : c.Args[0].substr(0, 20));
    // Declared inside the loop because the table's functions write to them by reference: a value
    // left from one case would otherwise pass for the next one's.
    std::string name, error;
    bool flag = false;
    // Each function takes the option's value and returns an empty string to accept it or the
    // message to refuse it with. The last row has no function at all; it serves the usage text
    // only, and no case above names that option.
    const TOption table[] = {
        {"--name", "NAME", "a name", "a name\nover two lines",
         [&](std::string_view V) {
           name = V;
           return std::string();
         }},
        {"--flag", "", "", "no value",
         [&](std::string_view) {
           flag = true;
           return std::string();
         }},
        {"--picky", "N|none", "8", "only 8",
         [](std::string_view V) {
           return V == "8" ? std::string() : "--picky wants 8: " + std::string(V);
         }},
        {"--a-long-option", "VALUE", "", "its text two spaces on", nullptr},
    };
    EXPECT_EQ(ReadOptions(c.Args, table, error), c.Read);
    EXPECT_EQ(error, c.Error);
    if (c.Read != TOptionsRead::Refused) {
      EXPECT_EQ(name, c.Name);
      EXPECT_EQ(flag, c.Flag);
    }
    // The summary line shows "N|none" in full, but the list keeps only the part before the bar.
    // Descriptions start in column 17; "  --a-long-option VALUE" is 23 characters and already past
    // it, so its text follows after two spaces instead.
    EXPECT_EQ(OptionsUsage("tool", table),
              "usage: tool [--name NAME] [--flag] [--picky N|none] [--a-long-option VALUE]\n"
              "       tool --help | --version\n"
              "  --name NAME    a name\n"
              "                 over two lines\n"
              "  --flag         no value\n"
              "  --picky N      only 8\n"
              "  --a-long-option VALUE  its text two spaces on");
  }
  // A line of options that would pass 80 columns goes on under its first option.
  std::vector<TOption> wide;
  // Each option takes 14 characters with its brackets. After the 12 of "usage: tool ", four of
  // them with their spaces reach column 71, and a fifth would reach 86, so it moves to the next
  // line.
  for (const char* n : {"--aaaaaaaaaa", "--bbbbbbbbbb", "--cccccccccc", "--dddddddddd",
                        "--eeeeeeeeee", "--ffffffffff"})
    wide.push_back({n, "", "", "x", nullptr});
  const std::string usage = OptionsUsage("tool", wide);
  // Compares only the lines of options, cutting at the "tool --help" line. Continuation lines are
  // indented by 12 spaces and so do not match the 7 spaces searched for.
  EXPECT_EQ(usage.substr(0, usage.find("\n       tool")),
            "usage: tool [--aaaaaaaaaa] [--bbbbbbbbbb] [--cccccccccc] [--dddddddddd]\n"
            "            [--eeeeeeeeee] [--ffffffffff]");
  std::string folder;
  // An empty result means the folder was accepted. The platform's first delimiter is added only if
  // the name does not already end in one, so "pics/" stays as it is.
  EXPECT_EQ(TakeFolder("pics", folder), "");
  EXPECT_EQ(folder, std::string("pics") + backend::sys::PathDelimiters()[0]);
  EXPECT_EQ(TakeFolder("pics/", folder), "");
  EXPECT_EQ(folder, "pics/");
}

TEST(ErrorBoxText, FullStopOnlyAfterCharactersAboveIt) {
  // Only the last character decides, by its code against the full stop's 0x2E: "7" (0x37) gets a
  // stop added, while "-" (0x2D), ")" (0x29), "!" (0x21) and the stop itself do not. Empty text
  // has no last character and stays empty.
  const std::pair<std::string, std::string> cases[] = {
      {"Surface cannot be made", "Surface cannot be made."},
      {"Cannot open file /x/0.bmp", "Cannot open file /x/0.bmp."},
      {"Version 7", "Version 7."},
      {"Done.", "Done."},
      {"Wait...", "Wait..."},
      {"(closed)", "(closed)"},
      {"Stop!", "Stop!"},
      {"a-", "a-"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ErrorBoxText(in), out) << in;
}

// A box's line on standard error carries no control character a terminal would act on.
TEST(BoxLine, ControlCharactersAreEscaped) {
  // The text with a NUL gives its length of 7, or the string would end after "nul". Bytes of UTF-8
  // characters pass unchanged, and backslashes are not doubled, so a file path stays readable but
  // the escaping cannot be reversed for certain.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"one\rtwo", "one\\rtwo"},
      {"one\ntwo", "one\\ntwo"},
      {"one\r\ntwo", "one\\r\\ntwo"},
      {"a\tb", "a\\tb"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x01\x08\x0b\x0c\x1f", "\\x01\\x08\\x0b\\x0c\\x1f"},
      {"del\x7f", "del\\x7f"},
      {"C:\\Img\\0.bmp", "C:\\Img\\0.bmp"},
      {"화면설정 ~ é", "화면설정 ~ é"},
  };
  for (const auto& [text, escaped] : cases) {
    EXPECT_EQ(BoxLine("Cap", text), "Cap: " + escaped) << escaped;
  }
  // The caption is escaped as well as the text. The literal is split because "b" is a hexadecimal
  // digit and would otherwise become part of the \x1b escape.
  EXPECT_EQ(BoxLine("a\x1b"
                    "b",
                    "t"),
            "a\\x1bb: t");
}

// Boxes that break lines only at line feeds get one break for each carriage return, line feed
// or pair of the two.
TEST(BoxLine, LineBreaksBecomeOneLineFeedEach) {
  // Only a carriage return followed by a line feed is a pair. In "\n\r" the order is reversed, so
  // the two count separately and give two breaks.
  const std::pair<std::string, std::string> cases[] = {
      {"one\rtwo", "one\ntwo"},     {"one\ntwo", "one\ntwo"},     {"one\r\ntwo", "one\ntwo"},
      {"one\n\rtwo", "one\n\ntwo"}, {"one\r\rtwo", "one\n\ntwo"}, {"end\r", "end\n"},
      {"plain", "plain"},
  };
  for (const auto& [text, broken] : cases) EXPECT_EQ(BoxTextWithLineFeeds(text), broken) << text;
}

// A usage laid out for a box with a proportional typeface: each option a paragraph of its own,
// whatever its continuation lines, the groups parted by an empty line.
TEST(BoxLine, UsageLaidOutForABox) {
  const std::string usage =
      "usage: demo [--img DIR]\n"
      "            [--fps N]\n"
      "       demo --help\n"
      "  --img DIR      take the pictures\n"
      "                 from DIR\n"
      "  --fps N        at most N frames a second\n"
      "A script has one frame a line, or\n"
      "\"close\"; blank lines are skipped.";
  // The second input ends just before the "  --fps" row of the list; the "[--fps N]" in the
  // summary has a bracket before it and does not match the search. Its trailing line feed must not
  // show in the result. A line that is no usage passes unchanged, and an indented option without a
  // description loses its indent and gets no colon.
  const struct {
    std::string In, Want;
  } cases[] = {
      {usage,
       "usage: demo [--img DIR] [--fps N]\ndemo --help\n\n--img DIR: take the pictures from DIR\n"
       "--fps N: at most N frames a second\n\nA script has one frame a line, or \"close\"; "
       "blank lines are skipped."},
      {"demo: unknown option: --x\n" + usage.substr(0, usage.find("  --fps")),
       "demo: unknown option: --x\n\nusage: demo [--img DIR] [--fps N]\ndemo --help\n\n"
       "--img DIR: take the pictures from DIR"},
      {"played 5 frames in 0.010 s: 500 frames/s", "played 5 frames in 0.010 s: 500 frames/s"},
      {"  --help", "--help"},
  };
  for (const auto& c : cases) EXPECT_EQ(UsageForBox(c.In), c.Want) << c.In;
}

TEST(Title, FileNameCutAtFirstFullStopLowerCaseAfterFirst) {
  // The folder is dropped first, so the full stop in "/a.b/DOTMORPH" does not cut anything.
  // "My.Demo.Tool" then ends at its first stop, as "My". Where that cut would leave nothing, as in
  // ".Hidden.SH", the whole name is kept and only lowered after its first character. The
  // delimiters are passed in, so both platforms' rules are tested on either one.
  struct {
    const char* Delimiters;  // POSIX or Windows
    std::string Exe, Title;
  } cases[] = {
      {"/", "C:/x/Demo.EXE", "Demo"},
      {"/", "/usr/lib/dotmorph/dotmorph", "dotmorph"},
      {"/", "/a.b/DOTMORPH", "Dotmorph"},
      {"/", "/opt/My.Demo.Tool", "My"},
      {"/", "plain", "plain"},
      {"/", "/x/.hidden", ".hidden"},  // never empty
      {"/", "/x/.Hidden.SH", ".hidden.sh"},
      {"/", "/x/ABC.def.ghi.jkl", "Abc"},
      {"/", "/x/My\\Tool.sh", "My\\tool"},  // a backslash is part of a POSIX name
      {"\\/:", "C:\\x\\dotmorph.exe", "dotmorph"},
      {"\\/:", "C:\\Program Files\\Demo.v2\\DEMO.EXE", "Demo"},
      {"\\/:", "C:/x/Demo.EXE", "Demo"},
      {"\\/:", "C:Demo.exe", "Demo"},
      {"\\/:", "\\\\server\\share\\dotmorph.exe", "dotmorph"},
  };
  for (const auto& c : cases) EXPECT_EQ(TitleFromExeName(c.Exe, c.Delimiters), c.Title) << c.Exe;
}

TEST_F(Framework, TimerStopsWhileInactiveAndMeasuresAfreshWhenActiveAgain) {
  Create();
  Application.ShowMainForm();
  headless::AdvanceClock(10);
  Application.HandleMessage();  // timer
  headless::Post(backend::EventKind::FocusLost);
  Application.HandleMessage();
  // These 500 ms pass without focus. They must appear neither as events of their own nor in the
  // lag of the next one, which is 7 and not 507.
  for (int i = 0; i < 5; i++) {
    headless::AdvanceClock(100);
    Application.HandleMessage();  // nothing: inactive
  }
  headless::Post(backend::EventKind::FocusGained);
  Application.HandleMessage();  // re-attach: last event time and window start := now
  headless::AdvanceClock(7);
  Application.HandleMessage();
  EXPECT_EQ(Log, (std::vector<std::string>{"create", "initialize", "timer 10", "timer 7"}));
}

// A paced timer over 3 s of the loop's clock, each wait taking as long as it was allowed: the
// events come exactly on schedule, the waits never run past the next one, no pass spins, and
// the measured rate is the pace. A pass two and a half periods late catches up with the two or
// three events of the schedule it missed; a stall skips them without a burst.
TEST_F(Framework, PacedTimerKeepsItsRateWaitingInBetween) {
  struct {
    int32_t FramesPerSecond, DisplayRate, Pace;
  } cases[] = {
      {30, 0, 30}, {60, 0, 60}, {144, 0, 144}, {1000, 0, 1000}, {-1, 75, 75},  // the display's rate
      {-1, 0, 60},  // a display that does not tell its rate
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("--fps " + std::to_string(c.FramesPerSecond) + ", display at " +
                 std::to_string(c.DisplayRate) + " Hz");
    // The order matters: the form of the case before is destroyed before SetUp resets the backend
    // and the application. For the first case there is nothing to destroy yet.
    TearDown();
    SetUp();
    headless::SetRefreshRate(c.DisplayRate);
    Create();
    // -1 asks for the display's rate, and a display rate of 0 then falls back to 60. Set before
    // the form is shown, so the schedule runs at this pace from its first event.
    Probe->DXTimer.FramesPerSecond = c.FramesPerSecond;
    Application.ShowMainForm();
    // Drops "create" and "initialize", so that from here the size of the log is the number of
    // timer events.
    Log.clear();
    int passes = 0;
    uint32_t clock = 0;
    while (clock < 3000) {
      // The simulated clock does not move by itself. A pass that waited advances it by the time it
      // was allowed; a pass that did not wait leaves it alone, and the bound on passes below
      // catches a loop that spins that way.
      const int waits = headless::Waits();
      Application.HandleMessage();
      passes++;
      if (headless::Waits() == waits) continue;
      const uint32_t wait = headless::LastWaitMs();
      ASSERT_GE(wait, 1u);
      // The period rounded up to whole milliseconds: 1143 / 144 = 7 for a pace of 144, whose
      // period is 6.94 ms, and 1029 / 30 = 34 for a pace of 30.
      ASSERT_LE(wait, static_cast<uint32_t>((1000 + c.Pace - 1) / c.Pace));
      headless::AdvanceClock(wait);
      clock += wait;
    }
    EXPECT_EQ(static_cast<int32_t>(Log.size()), 3 * c.Pace);
    // Allows one pass to wait and one to fire for each event, with two to spare.
    EXPECT_LE(passes, 2 * static_cast<int>(Log.size()) + 2);
    EXPECT_EQ(Probe->DXTimer.FrameRate(), c.Pace);

    Log.clear();
    headless::AdvanceClock(500);  // a stall
    // At 30 a second the stall covers 15 periods, yet three passes may raise only one event
    // between them.
    for (int i = 0; i < 3; i++) Application.HandleMessage();
    EXPECT_EQ(Log.size(), 1u) << "events in a burst after a stall";
    Log.clear();
    // 83 ms at 30 a second. At 1000 a second the whole-number division gives 2 ms, which is why
    // two events are enough below. Four passes leave room for the three that may be due.
    headless::AdvanceClock(static_cast<uint32_t>(5 * 1000 / c.Pace / 2));  // two and a half periods
    for (int i = 0; i < 4; i++) Application.HandleMessage();
    EXPECT_GE(Log.size(), 2u) << "the events missed by a little";
    EXPECT_LE(Log.size(), 3u) << "the events missed by a little";
  }
}

// 600 events in 600 ms, a pause, then 1000 events a millisecond apart: the first reading after
// the pause is the real 1000 a second, not one that counts the 600 from before it.
TEST_F(Framework, FirstRateAfterAPauseCountsOnlyTheNewWindow) {
  Create();
  Application.ShowMainForm();
  for (int i = 0; i < 600; i++) {
    headless::AdvanceClock(1);
    Application.HandleMessage();
  }
  // Still 0, because a reading needs a window of at least 1000 ms and only 600 have passed.
  EXPECT_EQ(Probe->DXTimer.FrameRate(), 0);
  headless::Post(backend::EventKind::FocusLost);
  Application.HandleMessage();
  headless::AdvanceClock(5000);
  Application.HandleMessage();
  headless::Post(backend::EventKind::FocusGained);
  Application.HandleMessage();
  for (int i = 0; i < 999; i++) {
    headless::AdvanceClock(1);
    Application.HandleMessage();
  }
  // Shows that the start of the window moved as well as the count: measured from the old start,
  // more than 5000 ms would have gone by and the first event after the pause would have closed the
  // window.
  EXPECT_EQ(Probe->DXTimer.FrameRate(), 0);
  headless::AdvanceClock(1);  // the 1000th event, 1000 ms after the window restarted
  Application.HandleMessage();
  EXPECT_EQ(Probe->DXTimer.FrameRate(), 1000);
}

TEST(FrameRate, RoundsToNearestTiesToEven) {
  // The rate is Count * 1000 / Elapsed. The ties are 13 / 1040 (12.5 gives 12), 75 / 1200 (62.5
  // gives 62) and 3 / 1200 (2.5 gives 2); rounding halves up would give 13, 63 and 3.
  struct {
    int32_t Count, Elapsed, Rate;
  } cases[] = {{61, 1016, 60},   {13, 1040, 12}, {75, 1200, 62}, {7, 1000, 7},
               {120, 1000, 120}, {27, 1080, 25}, {3, 1200, 2}};
  for (const auto& c : cases) {
    EXPECT_EQ(FrameRateOf(c.Count, c.Elapsed), c.Rate) << c.Count << "/" << c.Elapsed;
  }
}

TEST_F(Framework, FrameRateReadsZeroUntilTheFirstWindowCloses) {
  Create();
  Application.ShowMainForm();
  for (int i = 0; i < 60; i++) {
    headless::AdvanceClock(16);  // 60 events in 960 ms
    Application.HandleMessage();
  }
  EXPECT_EQ(Probe->DXTimer.FrameRate(), 0);
  // 61 events in 1016 ms make 60.04 a second, so the window that closes late still reads 60. The
  // count is divided by the time really elapsed, not by a nominal second.
  headless::AdvanceClock(56);  // the 61st event at 1016 ms
  Application.HandleMessage();
  EXPECT_EQ(Probe->DXTimer.FrameRate(), 60);
}

TEST(MouseButtonDown, ReadsOnlyTheLeftAndRightButtons) {
  // This test has no fixture, so it clears the keys left by other tests itself.
  headless::Reset();
  headless::SetKeyDown(VK_LBUTTON, true);
  EXPECT_TRUE(MouseButtonDown(0));
  EXPECT_FALSE(MouseButtonDown(1));
  headless::SetKeyDown(VK_RBUTTON, true);
  EXPECT_TRUE(MouseButtonDown(1));
  // Both buttons are still held here, so false means that the number itself is turned down.
  EXPECT_FALSE(MouseButtonDown(2));
  EXPECT_FALSE(MouseButtonDown(255));
}

#if !defined(_WIN32)  // Windows always names the program: GetModuleFileNameW
// Without /proc the program's file name comes from argv[0], as the shell found it.
TEST(ResolveExeName, FollowsTheWorkingDirectoryAndPath) {
  // Takes the place of the file system, so the result does not depend on the machine. Only these
  // three files exist for the search.
  const auto onDisk = [](const std::string& Name) {
    return Name == "/usr/bin/dotmorph" || Name == "/home/u/bin/dotmorph" ||
           Name == "/home/u/dotmorph";
  };
  // A name with a slash is resolved against the working directory and not looked up:
  // "/opt/dm/dotmorph" comes back although onDisk denies it. A bare name tries the entries of PATH
  // in order and the first file found wins. Relative entries, and empty ones, start from the
  // working directory; an empty PATH counts as one empty entry. An empty result means the name
  // could not be resolved.
  struct {
    const char *Argv0, *Cwd, *Path, *Expected;
  } cases[] = {
      {"/opt/dm/dotmorph", "/home/u", "/usr/bin", "/opt/dm/dotmorph"},
      {"./dotmorph", "/home/u", "/usr/bin", "/home/u/dotmorph"},
      {"build/../bin/dotmorph", "/home/u", "", "/home/u/bin/dotmorph"},
      {"dotmorph", "/home/u", "/nowhere:/usr/bin:/home/u/bin", "/usr/bin/dotmorph"},
      {"dotmorph", "/home/u", "/nowhere:bin", "/home/u/bin/dotmorph"},
      {"dotmorph", "/home/u", "/nowhere::/usr/bin", "/home/u/dotmorph"},  // "" is the cwd
      {"dotmorph", "/home/u", "/nowhere:", "/home/u/dotmorph"},
      {"dotmorph", "/home/u", "/nowhere", ""},
      {"dotmorph", "/home/u", "", "/home/u/dotmorph"},
      {"./dotmorph", "", "/usr/bin", ""},  // the working directory is unknown
      {"", "/home/u", "/usr/bin", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveExeName(c.Argv0, c.Cwd, c.Path, onDisk), c.Expected)
        << c.Argv0 << " in " << c.Cwd << " with PATH=" << c.Path;
  }
}
#endif

TEST(GetAppPath, IsTheRunningExecutablesDirectory) {
  const std::string path = GetAppPath(Application);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.back(), PathDelim());
  const std::string exe = Application.ExeName();
  // The search for the full stop starts behind the folder, so one in a folder's name is not taken
  // for the extension's. Without any extension, find gives npos and substr keeps the whole name.
  EXPECT_EQ(path + TitleFromExeName(exe), exe.substr(0, exe.find('.', path.size())));
  // Ties this test to the name of the test program's file: renaming it means changing this line.
  EXPECT_EQ(TitleFromExeName(exe), "dm_tests");
}

// A 200 x 40 RGB565 test surface filled with a pattern, and a count of changed pixels.
class Canvas : public ::testing::Test {
 protected:
  // Declared before the surface, which keeps a pointer to it, so that it is constructed first and
  // destroyed last.
  TDirectDraw DDraw{FormatRGB565};
  TDirectDrawSurface Surface{&DDraw};
  // Tests call this again between drawings to get the untouched pattern back. It also returns the
  // brush to bsClear, so a test that wants a solid one must set it afterwards.
  void SetUp() override {
    headless::Reset();
    ResetText();
    Surface.SetSize(200, 40);
    Surface.Canvas().Brush.Style = bsClear;
    for (int y = 0; y < 40; y++) {
      for (int x = 0; x < 200; x++) Put(x, y, Background(x, y));
    }
  }
  // Gives each pixel a value of its own, from 0x1000 to 0x2F3F. Black (0), lime (0x07E0) and
  // silver lie outside that range, so a drawn pixel can never be mistaken for an untouched one.
  static uint16_t Background(int x, int y) { return static_cast<uint16_t>(0x1000 + x + 200 * y); }
  void Put(int x, int y, uint16_t v) {
    TSurfaceLock l;
    ASSERT_TRUE(Surface.Lock(l));
    // Pitch counts bytes, so the row is added before the cast and the column after it.
    reinterpret_cast<uint16_t*>(l.Bits + y * l.Pitch)[x] = v;
    Surface.Unlock();
  }
};

TEST_F(Canvas, OutlineTextChangesOnlyGlyphsAndTheirBorder) {
  DrawOutlineText(Surface, 10, 10, "F/S : 60", clSilver, clBlack, 10, false);
  const uint32_t silver = Surface.ColorMatch(clSilver);
  int glyph = 0;
  for (int y = 0; y < 40; y++) {
    for (int x = 0; x < 200; x++) {
      const uint32_t v = Surface.Pixel(x, y);
      if (v == Background(x, y)) continue;
      if (v == silver) {
        glyph++;
        continue;
      }
      ASSERT_EQ(v, 0u) << x << "," << y;
      // A black pixel borders a silver one.
      bool nextToGlyph = false;
      // Neighbours beyond the surface may be asked for without a check, because Pixel reads 0
      // there, which is not silver.
      for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
        nextToGlyph |= Surface.Pixel(x + dx, y + dy) == silver;
      }
      ASSERT_TRUE(nextToGlyph) << x << "," << y;
    }
  }
  // Without this the loop above would also pass if no text had been drawn.
  EXPECT_GT(glyph, 40);
  TSurfaceLock l;
  EXPECT_TRUE(Surface.Lock(l)) << "the canvas was released";
  Surface.Unlock();
}

TEST_F(Canvas, CharacterHeightAndCentering) {
  // Both heights agree with points at 96 pixels to the inch, rounded to the nearest: 10 * 96 / 72
  // = 13.3 and 8 * 96 / 72 = 10.7.
  EXPECT_EQ(PixelHeightOf(10), 13);
  EXPECT_EQ(PixelHeightOf(8), 11);
  TDirectDrawSurfaceCanvas& c = Surface.Canvas();
  c.Font.Size = 10;
  const std::string text = "F/S : 123";
  const int32_t w = c.TextWidth(text);
  c.Release();
  ASSERT_GT(w, 20);
  // The centred fill copy starts at X - w / 2: its leftmost silver pixel equals the
  // uncentred one's shifted by w / 2.
  auto leftmostSilver = [&] {
    // Goes column by column, so the first hit is the leftmost. If nothing is silver, both calls
    // return -1 and the comparison at the end still fails, as -1 is not 29.
    for (int x = 0; x < 200; x++) {
      for (int y = 0; y < 40; y++) {
        if (Surface.Pixel(x, y) == Surface.ColorMatch(clSilver)) return x;
      }
    }
    return -1;
  };
  DrawOutlineText(Surface, 20, 10, text, clSilver, clBlack, 10, false);
  const int plain = leftmostSilver();
  SetUp();
  // The same w / 2 is added here and taken off by the centring, so an odd width cancels out. With
  // w = 61 the centre is 20 + 30 + 30 = 80 and the text starts at 50, which is 30 to the right of
  // the first one.
  DrawOutlineText(Surface, 20 + w / 2 + 30, 10, text, clSilver, clBlack, 10, true);
  EXPECT_EQ(leftmostSilver(), plain + 30);
}

TEST_F(Canvas, MissingFontRaisesOnceThenDrawsNothing) {
  SetFontFileForTest("/nonexistent/font.ttf");
  EXPECT_THROW(DrawOutlineText(Surface, 10, 10, "F/S : 1", clSilver, clBlack, 10, false),
               EPlatformError);
  TSurfaceLock l;
  EXPECT_TRUE(Surface.Lock(l)) << "a failed text draw holds no device context";
  Surface.Unlock();
  // The failure was reported by the first draw. The same call must now be quiet and, as the loop
  // below checks, leave the pattern untouched.
  EXPECT_NO_THROW(DrawOutlineText(Surface, 10, 10, "F/S : 1", clSilver, clBlack, 10, false));
  for (int y = 0; y < 40; y++) {
    for (int x = 0; x < 200; x++) ASSERT_EQ(Surface.Pixel(x, y), Background(x, y));
  }
  SetFontFileForTest("");
}

TEST_F(Canvas, CanvasHoldsTheSurfaceUntilRelease) {
  TDirectDrawSurfaceCanvas& c = Surface.Canvas();
  EXPECT_EQ(&c, &Surface.Canvas());
  const TPoint pts[5] = {{1, 1}, {5, 1}, {5, 4}, {1, 4}, {1, 1}};
  c.Pen.Color = clLime;
  c.Polygon(pts, 5);
  TSurfaceLock l;
  // Drawing took the surface for the canvas, and it stays taken until Release. Code that forgets
  // the Release can neither lock the surface nor read its pixels.
  EXPECT_FALSE(Surface.Lock(l));
  EXPECT_EQ(Surface.Pixel(1, 1), 0u) << "a locked surface reads 0";
  c.Release();
  EXPECT_EQ(Surface.Pixel(1, 1), 0x07E0u);
  EXPECT_EQ(Surface.Pixel(5, 4), 0x07E0u);
  EXPECT_EQ(Surface.Pixel(3, 2), Background(3, 2)) << "bsClear leaves the inside";
  headless::RefuseLocks(true);
  EXPECT_THROW(c.Polygon(pts, 5), EPlatformError);
  // The refusal is a setting of the backend and not of this surface, so it is taken back before
  // the test ends.
  headless::RefuseLocks(false);
}

// Outlines and text at and past every edge of the surface, in every direction, against plain
// pixel-by-pixel drawing: the canvas clips rows and runs once, and must give the same pixels.
TEST_F(Canvas, LinesAndTextClipAtEveryEdgeAsPlainDrawingDoes) {
  const int W = 200, H = 40;
  auto plainPlot = [&](std::vector<uint16_t>& img, int64_t x, int64_t y, uint16_t v) {
    if (x >= 0 && y >= 0 && x < W && y < H) img[static_cast<size_t>(y * W + x)] = v;
  };
  // Bresenham's line with dy kept negative, leaving out the end point b, which the next edge
  // starts with. From (0,0) to (2,1), err starts at 1, (0,0) is plotted and both coordinates step;
  // (1,1) is plotted, then only x steps and the end is reached. The arithmetic is 64-bit, so
  // far-off points cannot overflow it.
  auto plainLine = [&](std::vector<uint16_t>& img, TPoint a, TPoint b, uint16_t v) {
    const int64_t dx = std::abs(int64_t{b.X} - a.X), dy = -std::abs(int64_t{b.Y} - a.Y);
    const int64_t sx = a.X < b.X ? 1 : -1, sy = a.Y < b.Y ? 1 : -1;
    int64_t err = dx + dy, x = a.X, y = a.Y;
    while (x != b.X || y != b.Y) {
      plainPlot(img, x, y, v);
      const int64_t e2 = 2 * err;
      if (e2 >= dy) err += dy, x += sx;
      if (e2 <= dx) err += dx, y += sy;
    }
  };
  auto image = [&] {
    std::vector<uint16_t> img(W * H);
    for (int y = 0; y < H; y++) {
      for (int x = 0; x < W; x++) img[y * W + x] = static_cast<uint16_t>(Surface.Pixel(x, y));
    }
    return img;
  };
  const std::vector<std::vector<TPoint>> polygons = {
      {{-2, -2}, {201, -2}, {201, 41}, {-2, 41}, {-2, -2}},   // around the surface
      {{-5, 0}, {204, 0}, {204, 39}, {-5, 39}, {-5, 0}},      // on its first and last rows
      {{0, -9}, {0, 50}, {199, 50}, {199, -9}, {0, -9}},      // on its first and last columns
      {{150, 10}, {10, 10}, {10, 30}, {150, 30}, {150, 10}},  // drawn the other way round
      {{5, 5}, {5, 5}},                                       // a single point
      {{-30, -30}, {230, 70}, {100, -10}, {-30, -30}},        // slanted, through the edges
      {{-1000000, 20}, {1000000, 20}},                        // far beyond both sides
      // Just outside each edge, from beyond one end to beyond the other: nothing is drawn.
      {{200, -5}, {200, 45}},
      {{-1, -5}, {-1, 45}},
      {{-5, 40}, {205, 40}},
      {{-5, -1}, {205, -1}},
      {{-5, -1}, {205, -1}, {205, 40}, {-5, 40}, {-5, -1}}};
  TDirectDrawSurfaceCanvas& c = Surface.Canvas();
  c.Pen.Color = clLime;
  const uint16_t lime = static_cast<uint16_t>(Surface.ColorMatch(clLime));
  for (const auto& pts : polygons) {
    SetUp();
    std::vector<uint16_t> want = image();
    const int n = static_cast<int>(pts.size());
    // The modulus closes the outline. Lists that repeat their first point get a closing edge of no
    // length, which plots nothing; so do both edges of {5,5}, {5,5}, for which an unchanged
    // surface is wanted. A list of two different points is drawn there and back.
    for (int i = 0; i < n; i++) plainLine(want, pts[i], pts[(i + 1) % n], lime);
    if (n == 1) plainPlot(want, pts[0].X, pts[0].Y, lime);
    c.Polygon(pts.data(), n);
    c.Release();
    EXPECT_EQ(image(), want) << pts[0].X << "," << pts[0].Y;
  }
  const std::string text = "F/S : 1234";
  const TTextMask& m = RenderText(text, PixelHeightOf(10));
  // Copied because the bits belong to the text renderer, and the SetUp in the loop below resets it
  // before the mask is read.
  const std::vector<uint8_t> mask(m.Bits, m.Bits + static_cast<size_t>(m.Pitch) * m.Height);
  const int w = m.Width, h = m.Height, pitch = m.Pitch;
  // Half outside on the left, right, top and bottom, then wholly outside by one column on the left
  // and just past the last column on the right, then across two corners.
  const TPoint places[] = {{-w / 2, 5}, {W - w / 2, 5}, {30, -h / 2}, {30, H - h / 2},
                           {-w - 1, 5}, {W, 5},         {-3, -3},     {W - 5, H - 5}};
  for (bool solid : {false, true}) {
    for (const TPoint& at : places) {
      SetUp();
      std::vector<uint16_t> want = image();
      for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
          if (mask[y * pitch + x]) {
            plainPlot(want, at.X + x, at.Y + y, lime);
          } else if (solid) {
            plainPlot(want, at.X + x, at.Y + y, 0);
          }
        }
      }
      // Has to follow SetUp, which puts the brush back to bsClear. A solid brush blackens the rest
      // of the text's box, while a clear one leaves the pattern there.
      c.Brush.Style = solid ? bsSolid : bsClear;
      c.Brush.Color = clBlack;
      c.Font.Size = 10;
      c.Font.Color = clLime;
      c.TextOut(at.X, at.Y, text);
      c.Release();
      EXPECT_EQ(image(), want) << (solid ? "solid " : "clear ") << at.X << "," << at.Y;
    }
  }
}

// What a surface notes of its drawing: a fill with 0 clears all of it, and the rows between
// two states of it cover every row where they differ, and no more than the boxes that do.
TEST(Surface, NotesWhatIsDrawnForTheClearAndTheChangedRows) {
  TDirectDraw dd(FormatRGB565);
  TDirectDrawSurface s(&dd);
  s.SetSize(64, 48);
  TDirectDrawSurfaceCanvas& c = s.Canvas();
  c.Brush.Style = bsClear;
  c.Pen.Color = clLime;
  const auto outline = [&](int Left) {
    const TPoint p[5] = {{Left, 4}, {Left + 10, 4}, {Left + 10, 14}, {Left, 14}, {Left, 4}};
    c.Polygon(p, 5);
    c.Release();
  };
  const auto text = [&](int Y, const char* T) {
    c.Font.Color = clSilver;
    c.TextOut(2, Y, T);
    c.Release();
  };
  const auto slanted = [&] {
    const TPoint p[2] = {{0, 20}, {40, 30}};
    c.Polygon(p, 2);
    c.Release();
  };
  // Unlocks without naming an area, so the surface cannot know what was written and must report
  // that anything may have changed.
  const auto raw = [&] {
    TSurfaceLock l;
    ASSERT_TRUE(s.Lock(l));
    l.Bits[40 * l.Pitch + 6] = 0x55;
    s.Unlock();
  };
  // Names row 33 when unlocking, so the write is noted as exactly that row.
  const auto boxed = [&] {
    TSurfaceLock l;
    ASSERT_TRUE(s.Lock(l));
    l.Bits[33 * l.Pitch + 6] = 0x77;
    s.Unlock(TRect{0, 33, 64, 34});
  };
  // Rows holds pairs of top and bottom, the bottom excluded: an outline on rows 4 to 14 gives 4,
  // 15. Boxes found in both states drop out, so the unchanged outline beside the shrinking text is
  // not listed. Boxes that share rows join into one run, as the outline moved by one column does,
  // while text moved from row 2 to row 20 gives two.
  struct {
    const char* Name;
    std::function<void()> Was, Now;
    bool Whole;
    std::vector<int> Rows;  // the rows of the changed runs, when not whole
  } cases[] = {
      {"the same outline again", [&] { outline(5); }, [&] { outline(5); }, false, {}},
      {"an outline moved", [&] { outline(5); }, [&] { outline(6); }, false, {4, 15}},
      {"outline, then text shrinking",
       [&] {
         outline(5);
         text(30, "F/S : 1000");
       },
       [&] {
         outline(5);
         text(30, "F/S : 7");
       },
       false,
       {30, 43}},
      {"text moved down", [&] { text(2, "ab"); }, [&] { text(20, "ab"); }, false, {2, 15, 20, 33}},
      {"a slanted line", [&] {}, slanted, false, {20, 31}},
      {"rows told by the writer",
       [&] { outline(5); },
       [&] {
         outline(5);
         boxed();
       },
       false,
       {33, 34}},
      {"a write the surface cannot follow", [&] {}, raw, true, {}},
      {"a fill with a value", [&] {}, [&] { ASSERT_TRUE(s.Fill(0x1234)); }, false, {0, 48}},
  };
  const auto pixels = [&] {
    const TSurfaceView v = s.View();
    return std::vector<uint8_t>(v.Bits, v.Bits + static_cast<size_t>(v.Pitch) * v.Height);
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    s.SetSize(64, 48);
    k.Was();
    const std::vector<uint8_t> was = pixels();
    // Copied before the clear, because the fill and the drawing after it change the surface's own
    // notes.
    const TDrawn wasDrawn = s.Drawn();
    ASSERT_TRUE(s.Fill(0));
    ASSERT_EQ(pixels(), std::vector<uint8_t>(was.size(), 0)) << "the clear leaves nothing";
    k.Now();
    const std::vector<uint8_t> now = pixels();
    TChangedRows rows;
    ChangedRows(wasDrawn, s.Drawn(), rows);
    ASSERT_EQ(rows.Whole, k.Whole);
    if (k.Whole) continue;
    std::vector<int> got;
    for (int i = 0; i < rows.Count; i++) {
      got.push_back(rows.Runs[i].Top);
      got.push_back(rows.Runs[i].Bottom);
    }
    EXPECT_EQ(got, k.Rows);
    const int pitch = s.View().Pitch;
    // Checks the runs against the pixels themselves: a differing row outside them would be one
    // that a partial update leaves stale on the screen.
    for (int y = 0; y < 48; y++) {
      if (std::memcmp(was.data() + y * pitch, now.data() + y * pitch, pitch) == 0) continue;
      bool in = false;
      for (int i = 0; i < rows.Count; i++) in |= rows.Runs[i].Top <= y && y < rows.Runs[i].Bottom;
      EXPECT_TRUE(in) << "row " << y << " differs";
    }
  }
}

TEST(Surface, ColorMatchGivesWholeFieldsOfPrimaries) {
  struct {
    TPixelFormat Format;
    uint32_t R, G, B;
  } cases[] = {{FormatRGB565, 0xF800, 0x07E0, 0x001F},
               {FormatRGB555, 0x7C00, 0x03E0, 0x001F},
               {FormatXRGB8888, 0xFF0000, 0x00FF00, 0x0000FF}};
  for (const auto& c : cases) {
    TDirectDraw dd(c.Format);
    TDirectDrawSurface s(&dd);
    // Before SetSize there are no pixels to match a colour for, and the answer is 0. Colours hold
    // red in the lowest byte, so 0x0000FF is red and gives 0xF800 in 5-6-5.
    EXPECT_EQ(s.ColorMatch(0x0000FF), 0u) << "no storage";
    s.SetSize(2, 2);
    EXPECT_EQ(s.ColorMatch(0x0000FF), c.R);
    EXPECT_EQ(s.ColorMatch(0x00FF00), c.G);
    EXPECT_EQ(s.ColorMatch(0xFF0000), c.B);
    EXPECT_EQ(s.Pixel(-1, 0), 0u);
    EXPECT_EQ(s.Pixel(2, 0), 0u);
  }
}

}  // namespace

#if !defined(_WIN32)
// The X11 message box's line breaking, with every character one unit wide except "W" (three).
TEST(WrapLines, BreaksAfterSeparatorsAndSpacesOrAnywhere) {
  // Counts characters and not bytes: UTF-8 continuation bytes (10xxxxxx) add nothing, so a
  // three-byte Hangul syllable is one unit wide.
  const auto width = [](const std::string& S) {
    int w = 0;
    for (size_t i = 0; i < S.size(); i++) {
      if ((static_cast<unsigned char>(S[i]) & 0xC0) != 0x80) w += S[i] == 'W' ? 3 : 1;
    }
    return w;
  };
  // A separator or space stays at the end of the line it closes and must fit there too: "ab cd/"
  // is 6 wide, so at width 5 the break falls back to the space, giving "ab " and "cd/ef". A word
  // without a usable break is cut at the width. A character wider than the line still gets a line
  // to itself, so the wrapping always moves on.
  struct {
    std::string Text;
    int Width;
    std::vector<std::string> Lines;
  } cases[] = {
      {"short", 10, {"short"}},
      {"", 10, {""}},
      {"one\ntwo", 10, {"one", "two"}},
      {"/tmp/abc/defgh/ij", 10, {"/tmp/abc/", "defgh/ij"}},  // after the last slash that fits
      {"Cannot open file C:\\x\\y", 12, {"Cannot open ", "file C:\\x\\y"}},
      {"abcdefghijklmnop", 5, {"abcde", "fghij", "klmno", "p"}},  // anywhere
      {"/aaaaaaaaaaaaa", 5, {"/aaaa", "aaaaa", "aaaa"}},          // not a lone slash
      {"abcdefgh/ijklmnopqrstuvwxyz", 10, {"abcdefgh/", "ijklmnopqr", "stuvwxyz"}},
      {"가나다라마바", 4, {"가나다라", "마바"}},  // whole UTF-8 characters
      {"WWW", 2, {"W", "W", "W"}},                // one character wider than the line
      {"ab cd/ef", 6, {"ab cd/", "ef"}},
      {"ab cd/ef", 5, {"ab ", "cd/ef"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(msgbox::WrapLines(c.Text, c.Width, width), c.Lines) << c.Text;
  }
}
#endif
