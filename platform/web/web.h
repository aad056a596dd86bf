// What the web backend's parts tell each other.
#pragma once

#include <string>

namespace web {

// Whether the page runs its frames back to back (?uncapped), not one an animation frame.
bool Uncapped();

// Stops the loop, hides the canvas and shows the line in the page as an alert.
void SayFatal(const std::string& Line);

// Takes up what the page brought for the run before its first pass (userfiles.cpp): a script
// to play in place of the pointer, and whether the run is recorded.
void StartUserFiles();

}  // namespace web
