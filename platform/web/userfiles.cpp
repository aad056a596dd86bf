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
#include "platform/picture.h"
#include "platform/pointer.h"
#include "platform/script.h"
#include "platform/web/web.h"

namespace {

// The most pixels a picture from the page may have: as many as a bitmap file may.
constexpr int64_t MaxPicturePixels = int64_t{4096} * 4096;
// Where a recording is kept, in the page's file system, until it is downloaded.
constexpr const char* RecordingFile = "/recording.txt";

// What the page's files keep between the page's calls, in one place.
struct TState {
  bool RecordingStarted = false;
  // The name of the script being played, for the line that says it was stopped.
  std::string PlayTitle;
  // A piece of a script on its way from the page to the reader.
  char Chunk[1 << 16];
  // The reader that checks a script for the page before it is played, a piece at a time.
  TScriptReader Checker;
  char CheckError[256];
} S;

// The page side. ---------------------------------------------------------------------------
// clang-format off

// The line of the page that speaks of the user's files.
EM_JS(void, dm_page_files_say, (const char* text, int alert), {
  if (Module.dmFilesSay) Module.dmFilesSay(UTF8ToString(text), !!alert);
});

// Whether the page brought a script to play.
EM_JS(int, dm_page_script_ready, (), { return Module.dmScript ? 1 : 0; });

// The script's next bytes, at most Max of them, copied to At: how many, 0 at its end. The page
// holds the script as it came (one piece or several); only a piece at a time is copied here.
EM_JS(int, dm_page_script_read, (char* at, int max), {
  const s = Module.dmScript;
  while (s.piece < s.pieces.length && s.offset >= s.pieces[s.piece].length) {
    s.piece++;
    s.offset = 0;
  }
  if (s.piece >= s.pieces.length) return 0;
  const part = s.pieces[s.piece].subarray(s.offset, s.offset + max);
  HEAPU8.set(part, at);
  s.offset += part.length;
  return part.length;
});

// The script's name (at most NameMax bytes of UTF-8 with the 0); the page lets go of it.
EM_JS(void, dm_page_script_done, (char* name, int nameMax), {
  stringToUTF8(Module.dmScript.name, name, nameMax);
  Module.dmScript = null;
});

EM_JS(int, dm_page_record, (), { return !!Module.dmRecord; });

// A script has started to play: the page shows how far it has come, its pace and Stop.
EM_JS(void, dm_page_playing, (), {
  if (Module.dmPlaying) Module.dmPlaying();
});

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
  if (dm_page_script_ready()) {
    // Read a piece at a time: the page's copy of the script is the only whole one.
    TScriptReader reader;
    for (int n; (n = dm_page_script_read(S.Chunk, sizeof S.Chunk)) > 0;) {
      if (!reader.Feed(std::string_view(S.Chunk, static_cast<size_t>(n)))) break;
    }
    char name[256] = "";
    dm_page_script_done(name, sizeof name);
    const std::string title = name;
    if (!reader.Finish()) {
      Say(title + ": " + reader.Error + "; nothing plays.", true);
    } else {
      S.PlayTitle = title;
      PointerPlayer.OnEnd = [title](int64_t Frames, double Seconds) {
        Say(title + ": " + PlayedLine(Frames, Seconds) + "; the pointer is yours again.", false);
      };
      PointerPlayer.Play(std::move(reader.Lines));
      Say(title + ": playing, one line a frame; the pointer is ignored until it ends.", false);
      dm_page_playing();
    }
  }
  if (dm_page_record()) {
    std::string error;
    // The page draws at the display's rate.
    S.RecordingStarted =
        PointerRecorder.Start(RecordingFile, error, web::Uncapped() ? "uncapped" : "display");
    if (!S.RecordingStarted) Say("The run can't be recorded: " + error, true);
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

// The centred square of a W x H picture that the cover rule uses, for the page to copy out:
// its left column, top row and side into Out[0..2].
// The picture frame at a pixel of the canvas, or -1: the page drops a picture there.
EMSCRIPTEN_KEEPALIVE int dm_picture_slot_at(int32_t X, int32_t Y) {
  return Application.PictureSlotAt(TPoint{X, Y});
}

EMSCRIPTEN_KEEPALIVE void dm_cover_square(int32_t W, int32_t H, int32_t* Out) {
  const TSquare square = CoverSquare(W, H);
  Out[0] = square.Left;
  Out[1] = square.Top;
  Out[2] = square.Side;
}

// Whether a bitmap file of Size bytes, whose first HeadSize bytes the page put at
// dm_script_piece(), may be read: its headers alone refuse it or not, before the page copies
// the whole file in.
EMSCRIPTEN_KEEPALIVE int dm_picture_bmp_head(int32_t HeadSize, double Size) {
  if (HeadSize < 0 || HeadSize > static_cast<int32_t>(sizeof S.Chunk) ||
      !(Size >= 0 && Size <= 1e15)) {
    return 0;
  }
  return BmpHeadersFit(reinterpret_cast<const uint8_t*>(S.Chunk), static_cast<size_t>(HeadSize),
                       static_cast<size_t>(Size));
}

// The same from a bitmap file's bytes, through the program's own reader, refused when the
// reader refuses them.
EMSCRIPTEN_KEEPALIVE int dm_picture_bmp(int32_t Slot, const uint8_t* Bytes, int32_t Size) {
  TPicture picture;
  if (Size < 0 || !DecodeBmp(Bytes, static_cast<size_t>(Size), picture)) return ptRefused;
  return Hand(Slot, picture);
}

// Checks a script as the player reads it, a piece at a time, keeping none of its lines, so
// that checking takes no more memory however long the script is. The page starts the check,
// puts each piece at dm_script_piece() and feeds it, and ends the check: 1 when the script is
// good; else 0, with the reader's message ("line 7: expected ...") at dm_script_error().
EMSCRIPTEN_KEEPALIVE char* dm_script_piece() {
  return S.Chunk;
}

EMSCRIPTEN_KEEPALIVE int32_t dm_script_piece_size() {
  return sizeof S.Chunk;
}

EMSCRIPTEN_KEEPALIVE void dm_script_check_start() {
  S.Checker = TScriptReader{};
}

// False once the script's end is known: a "close", or an error.
EMSCRIPTEN_KEEPALIVE int dm_script_check_feed(int32_t Size) {
  const size_t n = static_cast<size_t>(std::clamp<int32_t>(Size, 0, sizeof S.Chunk));
  const bool more = S.Checker.Feed(std::string_view(S.Chunk, n));
  if (!S.Checker.Closed()) S.Checker.Lines.Clear();
  return more;
}

EMSCRIPTEN_KEEPALIVE int dm_script_check_end() {
  const bool good = S.Checker.Finish();
  const size_t n = std::min(S.Checker.Error.size(), sizeof S.CheckError - 1);
  std::memcpy(S.CheckError, S.Checker.Error.data(), n);
  S.CheckError[n] = 0;
  S.Checker = TScriptReader{};
  return good;
}

EMSCRIPTEN_KEEPALIVE const char* dm_script_error() {
  return S.CheckError;
}

// How far a script being played has come: the frames played, and all those it holds.
EMSCRIPTEN_KEEPALIVE double dm_play_frames_played() {
  return static_cast<double>(PointerPlayer.PositionsPlayed());
}

EMSCRIPTEN_KEEPALIVE double dm_play_frames_in_script() {
  return static_cast<double>(PointerPlayer.PositionsInScript());
}

EMSCRIPTEN_KEEPALIVE int dm_play_playing() {
  return PointerPlayer.Playing();
}

// Ends the play at once and hands the frames back to the live pointer.
EMSCRIPTEN_KEEPALIVE void dm_play_stop() {
  if (!PointerPlayer.Playing()) return;
  const int64_t played = PointerPlayer.PositionsPlayed(), all = PointerPlayer.PositionsInScript();
  PointerPlayer.Stop();
  // The focus as the window has it, whatever the script's lines left it at.
  if (ScriptHost) ScriptHost->SetScriptFocus(true);
  Say(S.PlayTitle + ": stopped after " + std::to_string(played) + " of " + std::to_string(all) +
          " frames; the pointer is yours again.",
      false);
}

// Ends the recording, if the run is recorded, and hands it to the page: 1 when there is one.
// A recording that reached its bound ended before; what it holds is handed all the same.
EMSCRIPTEN_KEEPALIVE int dm_record_stop() {
  if (!S.RecordingStarted) return 0;
  S.RecordingStarted = false;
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
