// What the X window system does to a window and its connection from outside
// the program: windows that have gone, a window destroyed by another client,
// and a connection to the server that was lost.
#pragma once

#include <SDL.h>

namespace pc::window {

// From now on an error about a window or drawable that no longer exists is
// passed over, where the X library's default would end the process; other
// errors are handled as before. Called once SDL has its connection and before
// it makes a window: another client may destroy the window from the moment
// it is made, while SDL still sets it up.
void TolerateVanishedWindows();

// When the window is on an X server: the errors of the GL extension about a
// window that went are passed over too. Before the renderer is made.
void TolerateVanishedGlWindows(SDL_Window* window);

// When the window is on an X server: from now on, once the connection to it
// is lost (the server ended, or another client had it closed), `lost` is
// called with `context`, and the X library's calls on it return without
// effect, where its default would end the process. `lost` may be called more
// than once; it must not call into SDL or X.
void SurviveLostConnection(SDL_Window* window, void (*lost)(void* context), void* context);

// The descriptor of the window's connection to the X server, readable when
// events come; -1 when the window is not on an X server.
int ConnectionFd(SDL_Window* window);

// The window's number on its X server; 0 when it is not on one.
unsigned long XWindowOf(SDL_Window* window);

// Whether the X window `id` is gone from the server named by DISPLAY, asked
// over a connection of this object's own, so that a thread other than SDL's
// can ask while SDL waits in a call. False when it cannot be told. The
// connection is opened at once, before the display thread starts: opening
// it while that thread holds the server (the canvas is made under a grab)
// would wait for the server with the X library's global lock held, which
// that thread needs before it lets the server go.
class WindowProbe {
 public:
  WindowProbe();
  ~WindowProbe();
  WindowProbe(const WindowProbe&) = delete;
  WindowProbe& operator=(const WindowProbe&) = delete;
  bool Gone(unsigned long id);

 private:
  void* display_ = nullptr;
};

// Whether events from the X server were already read and wait in the X
// library, where the connection's descriptor no longer shows them.
bool EventsQueued(SDL_Window* window);

// Waits for the answers to every request so far on the connection of
// SurviveLostConnection, so that the errors they bring meet the handlers
// installed here rather than those SDL puts back when it shuts down.
void SettleErrors();

// Has SDL hand over the X server's events about the window, for
// DestroyedByOthers. Returns false when the window is gone already: it was
// destroyed before SDL asked for its events, and no word of it will come.
bool WatchWindow(SDL_Window* window);

// Whether the event says that the window was destroyed, which only another
// client does while the program runs.
bool DestroyedByOthers(const SDL_Event& event, SDL_Window* window);

// Before SDL hides the window (as it does before destroying one it counts as
// shown). SDL asks the server whether the window is mapped, and for a window
// that another client destroyed the answer is an error that leaves what it
// reads undefined, so it may take the window for mapped and wait for the
// server's word that it was unmapped. That word came before the window was
// destroyed and may have been read already; a copy of it is put back at the
// head of the connection's queue, so the wait ends at once. Not waited for,
// the copy is about a window SDL no longer knows, or one being closed.
void EndWaitForUnmap(SDL_Window* window);

// Before SDL shows the hidden window. SDL maps it and waits for the server's
// word that it was mapped, which never comes for a window that another client
// destroyed meanwhile (or whose connection it killed): a copy of that word is
// put at the head of the connection's queue, so the wait ends at once. The
// server's own word comes later and is taken as a second notice that the
// window shows.
void EndWaitForMap(SDL_Window* window);

}  // namespace pc::window
