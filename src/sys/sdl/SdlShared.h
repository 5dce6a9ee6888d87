#pragma once
#include <SDL.h>

// What the SDL files of the platform layer share among themselves.
namespace sys::sdl {

// Starts SDL's video (and events) once; false when there is no display.
bool EnsureVideo();

// Event types of the messages the program posts to itself.
Uint32 WindowMessageEvent();
Uint32 QuitEvent();

// The buffered mouse device sees every mouse event the pump takes, and the pointer leaving the
// window.
void FeedMouseDevice(const SDL_Event& event);
void MousePointerLeft();

} // namespace sys::sdl
