// The tour: a built-in pointer that glides along a closed path of curves from stop to stop,
// resting at each, by the loop's clock, until the user takes over.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/types.h"

// A cubic Bezier curve from P[0] to P[3], taken in Ms milliseconds of the loop's clock, easing
// out of its start and into its end. The pointer has arrived at the stop from the first frame
// that sees it in Arrival, or, with an empty Arrival, once the curve has ended.
struct TTourLeg {
  TPoint P[4];
  uint32_t Ms = 0;
  TRect Arrival;
};

// The curve's point Elapsed ms into the leg, rounded to the nearest pixel; past its end, P[3].
// Integer arithmetic only, so that every build gives the same points for the same times.
TPoint TourPoint(const TTourLeg& Leg, uint32_t Elapsed);

// A path: Intro leads to the first stop; Legs[i] goes from stop i to stop i + 1, the last back
// to the first. At each stop the pointer rests, once arrived, until its curve has ended,
// RestFrames frames have seen it there and then RestMs more milliseconds have passed.
struct TTourPath {
  static constexpr int MaxLegs = 8;
  TTourLeg Intro;
  TTourLeg Legs[MaxLegs];
  int Count = 0;
  int32_t RestFrames = 0;
  uint32_t RestMs = 0;
};

// Takes the place of the live pointer, as a script being played does, but from the clock: the
// same path at 10 and at 10,000 frames a second. The user takes over with a pointer motion of
// more than TakeOverDistance screen pixels from where the live pointer was first seen, over the
// client area (anywhere, with EndsAnywhere), or with a key, a button or a touch (UserInput);
// OnEnd is told, and the live pointer is the frames' pointer from that frame on.
class TPointerTour {
 public:
  static constexpr int32_t TakeOverDistance = 8;

  TTourPath Path;  // the program's path, set before the tour starts
  bool EndsAnywhere = false;
  bool UserEnds = true;  // false: nothing of the user's ends it (a screen saver's host watches)
  std::function<void()> OnEnd;

  // Starts the tour at the start of Path's intro, from the next frame on.
  void Start();
  // Stops it at once, without OnEnd.
  void Stop();
  bool Touring() const { return Running; }
  // A key, a button or a touch of the user's: ends the tour.
  void UserInput();

  // For the frame's pointer sample: Pointer comes in as the live pointer in client coordinates
  // (Client is the client area; Screen the same pointer on the screen) and leaves as the
  // tour's, unless the user has just taken over.
  void Take(TPoint& Pointer, const TPoint& Screen, const TRect& Client);

 private:
  void End();
  bool Running = false;
  bool Begun = false;        // the first frame has been seen: Anchor and LegStart hold
  TPoint Anchor;             // the live pointer as first seen, on the screen
  int Leg = -1;              // -1 for the intro, else the index in Path.Legs
  bool Arrived = false;      // at the stop Leg leads to
  uint32_t LegStart = 0;     // the clock when the leg began
  int32_t RestFrames = 0;    // frames that saw the pointer arrived, up to Path.RestFrames
  uint32_t RestedSince = 0;  // the clock at the last of them
};

extern TPointerTour PointerTour;
