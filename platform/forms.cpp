// The application object, its message loop and default error display, and the form.
#include "platform/forms.h"

#include "platform/pointer.h"
#include "platform/title.h"
#include "platform/tour.h"

// Constructing this object also registers it as ScriptHost, through which a script reaches
// SetScriptFocus and CloseMainForm.
TApplication Application;
TMouse Mouse;

// Pointer, client origin and placement are kept from one read, so a later ScreenToClient converts
// with values that belong together even if the window has moved since.
TPoint TMouse::CursorPos() {
  Sample = backend::input::SamplePointer();
  Place = backend::video::Placement();
  Sampled = true;
  return Sample.Pointer;
}

TPoint TMouse::SampledOrigin() {
  if (!Sampled) CursorPos();
  return Sample.ClientOrigin;
}

TPlacement TMouse::SampledPlacement() {
  if (!Sampled) CursorPos();
  return Place;
}

const char* PathDelimiters() {
  return backend::sys::PathDelimiters();
}

std::string TitleFromExeName(const std::string& ExeName, const char* Delimiters) {
  return TitleOfFileName(ExeName, Delimiters);
}

std::string ErrorBoxText(const std::string& Message) {
  // The cast makes bytes above 127 count as above '.' where char is signed. "Disk full" gains a
  // full stop; "Stop!" does not, since '!' (33) sorts below '.' (46).
  if (!Message.empty() && static_cast<unsigned char>(Message.back()) > '.') return Message + ".";
  return Message;
}

void MessageBox(const std::string& Text, const std::string& Caption, TMsgIcon Icon) {
  backend::dialog::ShowMessageBox(Caption, Text, Icon);
}

uint16_t GetAsyncKeyState(int VirtualKey) {
  return backend::input::AsyncKeyState(VirtualKey);
}

// The form keeps a plain pointer and does not own the component. Nothing removes it again, so a
// component must live as long as the list is walked.
TComponent::TComponent(TForm& Owner) {
  Owner.Components.push_back(this);
}

void TForm::SetClientWidth(int32_t W) {
  FClientWidth = W;
  // Before creation the size is only stored, and AdoptMainForm passes it on with the window style.
  if (Created) backend::video::SetClientSize(FClientWidth, FClientHeight);
}

void TForm::SetClientHeight(int32_t H) {
  FClientHeight = H;
  if (Created) backend::video::SetClientSize(FClientWidth, FClientHeight);
}

void TForm::SetScreenMode(const TScreenMode& Mode) {
  if (Created) backend::video::SetScreenMode(Mode);
}

void TForm::Close() {
  Application.Terminate();
}

void TApplication::Initialize(int Argc, char** Argv) {
  if (Argc > 0 && Argv && Argv[0]) {
    Argv0 = Argv[0];
    // Kept before the display is opened, because the failure message below may need it for Title.
    backend::sys::SetArgv0(Argv0);
  }
  std::string error;
  if (!backend::video::Init(error)) backend::sys::Fatal(Title() + ": no display: " + error);
}

void TApplication::AdoptMainForm(std::unique_ptr<TForm> Form) {
  Main = std::move(Form);
  // Nothing can run without the main window: a failure ends the program, as a failed
  // Initialize does.
  try {
    backend::video::CreateMainWindow(TWindowStyle{Main->Caption, Main->Left, Main->Top,
                                                  Main->FClientWidth, Main->FClientHeight,
                                                  Main->BorderStyle, Main->BorderIcons});
  } catch (const EPlatformError& e) {
    backend::sys::Fatal(Title() + ": " + e.what());
  }
  Main->Created = true;
  // Components load before OnCreate, so a timer has already hooked the activation events when the
  // handler runs.
  for (TComponent* c : Main->Components) c->Loaded();
  if (Main->OnCreate) {
    try {
      Main->OnCreate(Main.get());
    } catch (const std::exception& e) {
      ShowException(e);
    }
  }
  // Set even when OnCreate threw: the error has been shown and the form still appears.
  ShowPending = true;
}

void TApplication::ShowMainForm() {
  if (!Main || !ShowPending) return;
  // Cleared first, so a second call does nothing, even after a failed set-up.
  ShowPending = false;
  backend::video::ShowMainWindow();
  try {
    for (TComponent* c : Main->Components) c->OwnerShown();
  } catch (const std::exception& e) {
    ShowException(e);
  }
}

void TApplication::Dispatch(const backend::Event& E) {
  switch (E.Kind) {
    case backend::EventKind::Close:
      if (Main) Main->Close();
      break;
    case backend::EventKind::Expose:
      if (Main) {
        for (TComponent* c : Main->Components) c->OwnerRepaint();
      }
      break;
    case backend::EventKind::FocusGained:
    case backend::EventKind::FocusLost:
      LiveFocus = E.Kind == backend::EventKind::FocusGained;
      UpdateActive();
      break;
    case backend::EventKind::KeyDown:
    case backend::EventKind::ButtonDown:
      PointerTour.UserInput();
      break;
  }
}

void TApplication::CloseMainForm() {
  if (Main) Main->Close();
}

void TApplication::SetScriptFocus(bool Focused) {
  ScriptFocus = Focused;
  UpdateActive();
}

// Once a script has ended, the window system's next change of focus decides alone.
void TApplication::UpdateActive() {
  // While a script plays both focuses are needed; otherwise ScriptFocus is ignored, whatever value
  // the script left in it.
  const bool active = LiveFocus && (ScriptFocus || !PointerPlayer.Playing());
  // Only a change goes further, so a repeated focus event raises no second OnActivate.
  if (active == Active) return;
  Active = active;
  PointerRecorder.Focus(Active);
  if (Active && OnActivate) OnActivate();
  if (!Active && OnDeactivate) OnDeactivate();
}

int32_t TApplication::PictureSlotAt(TPoint Client) const {
  if (!Main) return -1;
  for (const TComponent* c : Main->Components) {
    if (const int32_t slot = c->OwnerPictureSlotAt(Client); slot >= 0) return slot;
  }
  return -1;
}

bool TApplication::HandPicture(int32_t Slot, const TPicture& Picture) {
  if (!Main) return false;
  try {
    bool taken = false;
    // The call stands before "|| taken" so that each component is offered the picture; the other
    // way round, the first taker would end the offers.
    for (TComponent* c : Main->Components) taken = c->OwnerPicture(Slot, Picture) || taken;
    return taken;
  } catch (const std::exception& e) {
    ShowException(e);
    return false;
  }
}

void TApplication::HandleMessage() {
  try {
    backend::Event e;
    if (backend::events::PollEvent(e)) {
      Dispatch(e);
      return;
    }
    // Asked only once the queue is empty, and once per pass, because the timer's PaceHold counts
    // an event as made when it returns 0. At 60 a second the second event is due at 1000 / 60 = 16
    // ms; asked at 10 ms, it holds the pass for 6.
    if (const uint32_t held = OnIdleHold ? OnIdleHold() : 0) {
      backend::events::WaitEvent(held);
      return;
    }
    // With no script and no idle handler this stays true, and the loop sleeps until a message
    // comes.
    bool done = true;
    // A script being played takes its lines on the idle passes that have the focus.
    if (LiveFocus && PointerPlayer.Playing()) {
      done = !PointerPlayer.NextPass();
      if (Terminated) return;  // the script closed the window
    }
    if (OnIdle) OnIdle(done);
    // The handler may have closed the form; an untimed wait would then delay the exit until
    // another message.
    if (done && !Terminated) backend::events::WaitEvent();
  } catch (const std::exception& e) {
    ShowException(e);
  }
}

namespace {

bool LoopPass() {
  // Catches a quit requested before the loop began, for instance in OnCreate.
  if (Application.Terminated) return false;
  Application.HandleMessage();
  return !Application.Terminated;
}

void LoopEnd() {
  // Harmless if the caller destroys the form too, since DestroyMainForm stops when Main is null.
  Application.DestroyMainForm();
}

}  // namespace

void TApplication::Run() {
  ShowMainForm();
  backend::events::RunLoop(LoopPass, LoopEnd);
}

void TApplication::DestroyMainForm() {
  // The recording is complete before anything of the window system is asked.
  PointerRecorder.Finish();
  if (!Main) return;
  try {
    // Components finalise while the form is still whole, so their handlers can use it.
    for (TComponent* c : Main->Components) c->OwnerDestroying();
  } catch (const std::exception& e) {
    ShowException(e);
  }
  // The form goes before the window: if a finalise handler threw, the drawing area's destructor
  // still releases the drawing here.
  Main.reset();
  backend::video::DestroyMainWindow();
  backend::video::Shutdown();
}

void TApplication::Reset() {
  Terminated = false;
  Active = true;
  LiveFocus = ScriptFocus = true;
  OnIdle = nullptr;
  OnIdleHold = nullptr;
  // A timer's Detach clears the idle handlers but not these two, which still hold a pointer to the
  // destroyed timer.
  OnActivate = nullptr;
  OnDeactivate = nullptr;
  ShowPending = false;
}

std::string TApplication::ExeName() const {
  return backend::sys::ExeName();
}

std::string TApplication::Title() const {
  // Where the system can't name the executable, the name it was started by; never empty.
  std::string title = TitleFromExeName(ExeName());
  if (title.empty()) title = TitleFromExeName(Argv0);
  return title.empty() ? "Application" : title;
}

void TApplication::ShowException(const std::exception& E) {
  MessageBox(ErrorBoxText(E.what()), Title(), TMsgIcon::Stop);
}
