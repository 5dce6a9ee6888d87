#pragma once

class CMode;

// The frame loop of a mode that has no screens yet: pumps the window messages, hands the
// application messages to the mode, clears the screen and shows it, until the mode's quit flag is
// set or the application state says quit. 0 when the pump was asked to end the program, else 1.
int RunModeFrames(CMode& mode);
