// What the X window system does to a window and its connection from outside
// the program: windows that have gone, a window destroyed by another client,
// and a connection to the server that was lost.
#pragma once

#include <SDL.h>

namespace pc::window {

// When the window is on an X server: from now on an error about a window or
// drawable that no longer exists is passed over, where the X library's
// default would end the process; other errors are handled as before.
void TolerateVanishedWindows(SDL_Window* window);

// When the window is on an X server: from now on, once the connection to it
// is lost (the server ended, or another client had it closed), `lost` is
// called with `context`, and the X library's calls on it return without
// effect, where its default would end the process. `lost` may be called more
// than once; it must not call into SDL or X.
void SurviveLostConnection(SDL_Window* window, void (*lost)(void* context), void* context);

// The descriptor of the window's connection to the X server, readable when
// events come; -1 when the window is not on an X server.
int ConnectionFd(SDL_Window* window);

// Whether events from the X server were already read and wait in the X
// library, where the connection's descriptor no longer shows them.
bool EventsQueued(SDL_Window* window);

// Waits for the answers to every request so far on the connection of
// SurviveLostConnection, so that the errors they bring meet the handlers
// installed here rather than those SDL puts back when it shuts down.
void SettleErrors();

// Has SDL hand over the X server's events about the window, for
// DestroyedByOthers.
void WatchWindow(SDL_Window* window);

// Whether the event says that the window was destroyed, which only another
// client does while the program runs.
bool DestroyedByOthers(const SDL_Event& event, SDL_Window* window);

// For a window that DestroyedByOthers reported, before SDL takes it down.
// SDL hides a window it still counts as shown before destroying it: it asks
// the server whether the window is mapped, and for a window that is gone the
// answer is an error that leaves what it reads undefined, so it may take the
// window for mapped and wait for the server's word that it was unmapped. That
// word came before the window was destroyed and was read already; a copy of
// it is put back at the head of the connection's queue, so the wait ends at
// once. Not waited for, the copy is about a window SDL no longer knows.
void EndWaitsOnDestroyed(SDL_Window* window);

}  // namespace pc::window
