// The window framework: application object with its message loop, forms, message boxes, keys.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/pointer.h"
#include "platform/types.h"

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TForm;
struct TPicture;

// A component owned by a form, told of the form's life: loaded, shown, repainted, destroyed.
class TComponent : public TObject {
 public:
  explicit TComponent(TForm& Owner);
  virtual void Loaded() {}
  virtual void OwnerShown() {}
  virtual void OwnerRepaint() {}
  virtual void OwnerDestroying() {}
  // A picture handed in for a slot (TApplication::HandPicture): true when it was taken.
  virtual bool OwnerPicture(int32_t /*Slot*/, const TPicture& /*Picture*/) { return false; }
  // The picture slot at a point of the client area, or -1 (TApplication::PictureSlotAt).
  virtual int32_t OwnerPictureSlotAt(TPoint /*Client*/) const { return -1; }
  // Whether a frame could draw now: false for a drawing area that is not initialised.
  virtual bool CanDraw() const { return true; }
};

class TForm : public TObject {
 public:
  // Stored settings, applied when the window is created.
  int32_t Left = 0;
  int32_t Top = 0;
  TBorderStyle BorderStyle = bsSizeable;
  int BorderIcons = biSystemMenu | biMinimize | biMaximize;
  std::string Caption;
  TNotifyEvent OnCreate;

  void SetClientWidth(int32_t W);
  void SetClientHeight(int32_t H);
  int32_t ClientWidth() const { return FClientWidth; }
  int32_t ClientHeight() const { return FClientHeight; }

  // Asks the application to quit; no question is asked.
  void Close();
  // Shows the window scaled or full screen (backend::video::SetScreenMode); once, after the
  // window has been created, before it is shown. The client size stays as it is set.
  void SetScreenMode(const TScreenMode& Mode);

 protected:
  friend class TApplication;
  friend class TComponent;
  friend class TDXTimer;
  int32_t FClientWidth = 0;
  int32_t FClientHeight = 0;
  bool Created = false;
  std::vector<TComponent*> Components;  // in construction order
};

class TApplication : public TObject, public TScriptHost {
 public:
  TApplication() { ScriptHost = this; }
  ~TApplication() { ScriptHost = nullptr; }
  // Opens the window system; Argc and Argv are main's, for the program's own file name. With
  // no display at all it says so and ends with status 1.
  void Initialize(int Argc = 0, char** Argv = nullptr);

  // Constructs the main form (stored settings), creates its hidden window and raises OnCreate.
  template <class T>
  void CreateForm(T*& Ref) {
    auto form = std::make_unique<T>();
    Ref = form.get();
    AdoptMainForm(std::move(form));
  }

  // Shows the main form, then handles messages until the quit request, and returns; the
  // caller then destroys the main form. Where the platform drives the loop from outside (a
  // browser), Run never returns: the platform runs the loop's passes from then on and
  // destroys the main form when the loop ends.
  void Run();
  // The pieces of Run, for drivers that step the loop themselves.
  void ShowMainForm();
  void HandleMessage();  // one waiting event, or else one idle pass
  // Gives the main form's components a picture the user hands to the program at run time for
  // one of its picture slots (in a browser page, a file dropped on a frame), between passes
  // of the loop. True when one took it; an error it raises is shown in the error box.
  bool HandPicture(int32_t Slot, const TPicture& Picture);
  // The slot whose picture shows at a point of the main form's client area, as its components
  // place them; -1 where none does, or without a main form. For a platform that takes pictures
  // by where they are dropped.
  int32_t PictureSlotAt(TPoint Client) const;
  // Destroys the main form (its components finalise) and closes the window system; the loop
  // must have ended. Does nothing once the form is gone.
  void DestroyMainForm();

  void Terminate() { Terminated = true; }
  // Back to the state of a new application object, once its main form is destroyed; for
  // drivers that run several applications in one process.
  void Reset();
  bool Terminated = false;
  // The application counts as active from its creation; it is while the window system gives
  // it the focus and, while a pointer script plays, the script has the focus on too.
  bool Active = true;
  // The focus as the script being played has it.
  void SetScriptFocus(bool Focused) override;
  void CloseMainForm() override;

  // The idle handler: runs on every idle pass while set. Done = false asks for no wait.
  std::function<void(bool& Done)> OnIdle;
  // When set, asked first on every idle pass: for how many milliseconds of the loop's clock the
  // pass is still held back (0: it runs now). A held pass neither plays a script line nor runs
  // the idle handler; the loop waits for messages that long instead.
  std::function<uint32_t()> OnIdleHold;
  std::function<void()> OnActivate;
  std::function<void()> OnDeactivate;

  TForm* MainForm() const { return Main.get(); }
  std::string ExeName() const;  // full file name of the running executable
  std::string Title() const override;

  // The default error display: the stop box with the title as caption.
  void ShowException(const std::exception& E);

 private:
  void AdoptMainForm(std::unique_ptr<TForm> Form);
  void Dispatch(const backend::Event& E);
  void UpdateActive();
  bool LiveFocus = true;
  bool ScriptFocus = true;
  std::unique_ptr<TForm> Main;
  bool ShowPending = false;
  std::string Argv0;  // the name the program was started by
};

extern TApplication Application;

// The characters that end a directory in a file name on this system, its own separator first
// ('/', or '\\' on Windows).
const char* PathDelimiters();
inline char PathDelim() {
  return PathDelimiters()[0];
}

// The title the framework gives an executable: its file name without directory, cut before
// the first full stop unless that is its first character, every character after the first in
// lower case (TitleOfFileName, platform/title.h).
std::string TitleFromExeName(const std::string& ExeName, const char* Delimiters = PathDelimiters());

// The error box's text: a full stop is appended when the text is not empty and its last
// character sorts above '.'.
std::string ErrorBoxText(const std::string& Message);

// A modal box with an OK button, owned by the main window.
void MessageBox(const std::string& Text, const std::string& Caption, TMsgIcon Icon);

// The global mouse object: the pointer's position in screen coordinates. Each read samples
// the client area's origin with it, which screen-to-client conversions then use.
struct TMouse {
  TPoint CursorPos();
  TPoint SampledOrigin();  // sampled now when the pointer has not been read yet
  // Where the back buffer stood in the client area at the last read.
  TPlacement SampledPlacement();

 private:
  backend::input::TPointerSample Sample;
  TPlacement Place;
  bool Sampled = false;
};
extern TMouse Mouse;

constexpr int VK_LBUTTON = 1;
constexpr int VK_RBUTTON = 2;
// The asynchronous state of a key: the most significant bit is set while it is down.
uint16_t GetAsyncKeyState(int VirtualKey);
