// The program's options: --img, --record, --play and --fps, and the usage.
#include "platform/command_line.h"

#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/forms.h"
#include "platform/pointer.h"
#include "platform/script.h"

namespace {

const char* const Usage =
    "usage: NAME [--img DIR] [--record FILE] [--play FILE] [--fps N|display]\n"
    "  --img DIR      take 0.bmp, 1.bmp and 2.bmp from DIR instead of Img beside the program\n"
    "  --record FILE  write the pointer as the frames see it into FILE, one line a frame\n"
    "  --play FILE    play the pointer script FILE, as fast as frames can be made, then print\n"
    "                 \"played N frames in S s: F frames/s\" and follow the live pointer again\n"
    "  --fps N        at most N frames a second (1 to 1000), waiting in between; --fps display\n"
    "                 keeps to the display's refresh rate (60 where it can't be told)\n"
    "A script has one frame a line: \"X Y\" (the pointer in client coordinates), or\n"
    "\"inactive\", \"active\", \"close\"; blank lines and lines starting with '#' are skipped.";

std::string UsageText(const std::string& Name) {
  std::string text = Usage;
  text.replace(text.find("NAME"), 4, Name);
  return text;
}

}  // namespace

int ReadCommandLine(int Argc, char** Argv, TCommandLine& Options) {
  if (Argc > 0 && Argv && Argv[0]) backend::sys::SetArgv0(Argv[0]);
  const std::string name = Application.Title();
  auto refuse = [&](const std::string& What, bool WithUsage) {
    std::string line = name;
    line += ": ";
    line += What;
    if (WithUsage) {
      line += '\n';
      line += UsageText(name);
    }
    backend::sys::StartupMessage(line, true);
    return 2;
  };

  const std::vector<std::string> args = backend::sys::Arguments(Argc, Argv);
  std::string record, play;
  bool hasRecord = false, hasPlay = false;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      backend::sys::StartupMessage(UsageText(name), false);
      return 0;
    }
    if (arg != "--img" && arg != "--record" && arg != "--play" && arg != "--fps") {
      return refuse("unknown option: " + QuoteWord(arg), true);
    }
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      const char* what = arg == "--img"   ? "a folder"
                         : arg == "--fps" ? "a number of frames a second or \"display\""
                                          : "a file name";
      return refuse(arg + " wants " + what, true);
    }
    const std::string& value = args[++i];
    if (arg == "--fps") {
      if (value == "display") {
        Options.FramesPerSecond = -1;
        continue;
      }
      int32_t n = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (error != std::errc() || end != value.data() + value.size() || n < 1 || n > 1000) {
        return refuse("--fps wants a number of frames a second from 1 to 1000, or \"display\": " +
                          QuoteWord(value),
                      true);
      }
      Options.FramesPerSecond = n;
    } else if (arg == "--img") {
      Options.ImgDir = value;
      if (!std::strchr(backend::sys::PathDelimiters(), Options.ImgDir.back())) {
        Options.ImgDir += backend::sys::PathDelimiters()[0];
      }
    } else if (arg == "--record") {
      record = value;
      hasRecord = true;
    } else {
      play = value;
      hasPlay = true;
    }
  }

  if (hasPlay) {
    std::vector<uint8_t> bytes;
    switch (backend::sys::ReadFile(play, MaxScriptBytes, bytes)) {
      case backend::sys::TReadFile::Ok:
        break;
      case backend::sys::TReadFile::CannotOpen:
        return refuse("cannot read the script " + play, false);
      case backend::sys::TReadFile::TooLarge:
        return refuse("the script is longer than " + std::to_string(MaxScriptBytes >> 20) + " MiB",
                      false);
    }
    std::vector<TScriptLine> lines;
    std::string error;
    if (!ParseScript(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                     lines, error)) {
      return refuse(error, false);
    }
    PointerPlayer.OnEnd = [](int64_t Frames, double Seconds) {
      backend::sys::OutputLine(PlayedLine(Frames, Seconds));
    };
    PointerPlayer.Play(std::move(lines));
  }
  if (hasRecord) {
    std::string error;
    if (!PointerRecorder.Start(record, error, RecordingPace(Options.FramesPerSecond))) {
      return refuse("cannot write the recording " + record + ": " + error, false);
    }
  }
  return -1;
}
