// The user's own files in the page: pictures handed to the program for a frame, a pointer
// script played in place of the pointer, and the recording of a run, downloaded at its end.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/bmp.h"
#include "platform/forms.h"
#include "platform/pointer.h"
#include "platform/script.h"
#include "platform/web/web.h"

namespace {

// The most pixels a picture from the page may have: as many as a bitmap file may.
constexpr int64_t MaxPicturePixels = int64_t{4096} * 4096;
// Where a recording is kept, in the page's file system, until it is downloaded.
constexpr const char* RecordingFile = "/recording.txt";

bool RecordingStarted = false;

// The page side. ---------------------------------------------------------------------------
// clang-format off

// The line of the page that speaks of the user's files.
EM_JS(void, dm_page_files_say, (const char* text, int alert), {
  if (Module.dmFilesSay) Module.dmFilesSay(UTF8ToString(text), !!alert);
});

// The script the page brought to play, if any: its size in bytes, or -1.
EM_JS(int, dm_page_script_size, (), {
  return Module.dmScript ? Module.dmScript.bytes.length : -1;
});

// Copies the script's bytes and its name (at most NameMax bytes of UTF-8 with the 0) out.
EM_JS(void, dm_page_script_take, (uint8_t* bytes, char* name, int nameMax), {
  HEAPU8.set(Module.dmScript.bytes, bytes);
  stringToUTF8(Module.dmScript.name, name, nameMax);
  Module.dmScript = null;
});

EM_JS(int, dm_page_record, (), { return !!Module.dmRecord; });

// The finished recording, for the page to download.
EM_JS(void, dm_page_recording, (const uint8_t* bytes, int size), {
  Module.dmRecording = HEAPU8.slice(bytes, bytes + size);
});

// clang-format on

void Say(const std::string& Text, bool Alert) {
  dm_page_files_say(Text.c_str(), Alert);
}

// What became of a picture the page handed in.
enum TPictureTaken { ptRefused = 0, ptTaken = 1, ptNotTaken = 2 };

int Hand(int32_t Slot, const TPicture& Picture) {
  return Application.HandPicture(Slot, Picture) ? ptTaken : ptNotTaken;
}

}  // namespace

namespace web {

void StartUserFiles() {
  const int size = dm_page_script_size();
  if (size >= 0) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    char name[256] = "";
    dm_page_script_take(bytes.data(), name, sizeof name);
    const std::string title = name;
    std::vector<TScriptLine> lines;
    std::string error;
    if (!ParseScript(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                     lines, error)) {
      Say(title + ": " + error + "; nothing plays.", true);
    } else {
      PointerPlayer.OnEnd = [title](int64_t Frames, double Seconds) {
        Say(title + ": " + PlayedLine(Frames, Seconds) + "; the pointer is yours again.", false);
      };
      PointerPlayer.Play(std::move(lines));
      Say(title + ": playing, one line a frame; the pointer is ignored until it ends.", false);
    }
  }
  if (dm_page_record()) {
    std::string error;
    // The page draws at the display's rate.
    RecordingStarted = PointerRecorder.Start(RecordingFile, error, "display");
    if (!RecordingStarted) Say("The run can't be recorded: " + error, true);
  }
}

}  // namespace web

// Called by the page. -----------------------------------------------------------------------

extern "C" {

// A picture for one of the program's picture slots, decoded by the page: RGBA bytes, W x H of
// them, drawn over black (alpha is not used). Refused when it is larger than the program
// takes; not taken when the program has no picture colours to replace or has ended.
EMSCRIPTEN_KEEPALIVE int dm_picture_rgba(int32_t Slot, const uint8_t* Rgba, int32_t W, int32_t H) {
  if (W < 1 || H < 1 || int64_t{W} * H > MaxPicturePixels) return ptRefused;
  TPicture picture;
  picture.Width = W;
  picture.Height = H;
  picture.Pixels.resize(static_cast<size_t>(W) * static_cast<size_t>(H));
  for (size_t i = 0; i < picture.Pixels.size(); i++) {
    const uint8_t* p = Rgba + 4 * i;
    picture.Pixels[i] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
  }
  return Hand(Slot, picture);
}

// The same from a bitmap file's bytes, through the program's own reader, refused when the
// reader refuses them.
EMSCRIPTEN_KEEPALIVE int dm_picture_bmp(int32_t Slot, const uint8_t* Bytes, int32_t Size) {
  TPicture picture;
  if (Size < 0 || !DecodeBmp(Bytes, static_cast<size_t>(Size), picture)) return ptRefused;
  return Hand(Slot, picture);
}

// Checks a script as the player reads it: 1 when it is good; else 0, with the reader's message
// ("line 7: expected ...") in Error, cut to ErrorMax bytes with its 0.
EMSCRIPTEN_KEEPALIVE int dm_script_check(const char* Bytes, int32_t Size, char* Error,
                                         int32_t ErrorMax) {
  std::vector<TScriptLine> lines;
  std::string error;
  if (Size >= 0 && ParseScript(std::string_view(Bytes, static_cast<size_t>(Size)), lines, error)) {
    return 1;
  }
  if (Size < 0) error = "no script";
  if (ErrorMax > 0) {
    const size_t n = std::min(error.size(), static_cast<size_t>(ErrorMax - 1));
    std::memcpy(Error, error.data(), n);
    Error[n] = 0;
  }
  return 0;
}

// Ends the recording, if the run is recorded, and hands it to the page: 1 when there is one.
// A recording that reached its bound ended before; what it holds is handed all the same.
EMSCRIPTEN_KEEPALIVE int dm_record_stop() {
  if (!RecordingStarted) return 0;
  RecordingStarted = false;
  PointerRecorder.Finish();
  std::vector<uint8_t> bytes;
  const bool read = backend::sys::ReadFile(RecordingFile, PointerRecorder.MaxBytes, bytes) ==
                    backend::sys::TReadFile::Ok;
  std::remove(RecordingFile);
  if (!read) {
    Say("The recording can't be read back.", true);
    return 0;
  }
  dm_page_recording(bytes.data(), static_cast<int>(bytes.size()));
  return 1;
}

}  // extern "C"
