// Full screen where no window manager runs: a kiosk, a bare X server.
#pragma once

// SDL asks the window manager to make a full-screen window cover the screen; with none running (on X11) the
// window keeps its 640 x 480 while SDL draws for the whole screen, so only the top-left part of the picture
// would show. In that case this moves and sizes the window over the whole X screen itself, as a window
// manager would. Does nothing with a window manager, on other platforms, or when SDL does not use X11.
// After SDL_SetVideoMode with SDL_FULLSCREEN. Main thread.
void fill_screen_without_window_manager();
