// Full screen without a window manager: the X window placed over the screen through SDL's own Xlib.
#include "show/live/screen_filler.h"

// Only an SDL on X11 (whose headers name the X11 driver only where Xlib's headers are present) needs it, not
// Windows'.
#if defined(__linux__)
#include <SDL.h>
#include <SDL_syswm.h>
#endif

#if defined(__linux__) && defined(SDL_VIDEO_DRIVER_X11)
#include <dlfcn.h>

#include <cstdio>

namespace {

// The few Xlib functions needed, looked up in the Xlib that SDL has loaded already: the show links nothing
// beyond SDL, and a show on another video driver loads no Xlib.
struct Xlib {
    decltype(&XInternAtom) intern_atom = nullptr;
    decltype(&XGetSelectionOwner) get_selection_owner = nullptr;
    decltype(&XDefaultScreen) default_screen = nullptr;
    decltype(&XDisplayWidth) display_width = nullptr;
    decltype(&XDisplayHeight) display_height = nullptr;
    decltype(&XMoveResizeWindow) move_resize_window = nullptr;
    decltype(&XSync) sync = nullptr;
};

template <typename Function>
bool look_up(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

bool look_up_xlib(void* library, Xlib& x)
{
    return look_up(library, "XInternAtom", x.intern_atom) &&
           look_up(library, "XGetSelectionOwner", x.get_selection_owner) &&
           look_up(library, "XDefaultScreen", x.default_screen) &&
           look_up(library, "XDisplayWidth", x.display_width) &&
           look_up(library, "XDisplayHeight", x.display_height) &&
           look_up(library, "XMoveResizeWindow", x.move_resize_window) && look_up(library, "XSync", x.sync);
}

// A window manager owns the selection WM_Sn of the screen it manages (ICCCM), for as long as it runs.
bool window_manager_runs(const Xlib& x, Display* display, int screen)
{
    char name[32];
    std::snprintf(name, sizeof name, "WM_S%d", screen);
    const Atom selection = x.intern_atom(display, name, False);
    return selection != None && x.get_selection_owner(display, selection) != None;
}

}  // namespace

void fill_screen_without_window_manager()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11 || info.info.x11.window == 0) {
        return;
    }
    void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) {
        return;
    }
    Xlib x;
    if (look_up_xlib(library, x)) {
        Display* display = info.info.x11.display;
        const int screen = x.default_screen(display);
        if (!window_manager_runs(x, display, screen)) {
            // SDL learns the new size from the server's ConfigureNotify and draws the picture scaled into it,
            // with black bands where the screen's shape differs from 4:3.
            x.move_resize_window(display, info.info.x11.window, 0, 0,
                                 static_cast<unsigned>(x.display_width(display, screen)),
                                 static_cast<unsigned>(x.display_height(display, screen)));
            x.sync(display, False);
        }
    }
    dlclose(library);
}

#else

void fill_screen_without_window_manager() {}

#endif
