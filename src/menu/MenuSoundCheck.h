#pragma once

class CPlane;
class GApp;

// Whether a sound device is open; without one an error box under `plane` tells the player so
// (the sound options have nothing to set then).
bool SoundDeviceOrErrorBox(GApp* app, CPlane* plane);
