// What the web backend's parts tell each other.
#pragma once

#include <string>

namespace web {

// Stops the loop, hides the canvas and shows the line in the page as an alert.
void SayFatal(const std::string& Line);

}  // namespace web
