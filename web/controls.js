// Full screen and the viewer's input: owns whether the running show went full screen, and turns the keys,
// the mouse, leaving full screen and hiding the page into what the page does with them.

// The codes of page_input: the show's keys by the browser's names, and a mouse button.
const SHOW_KEYS = ['Escape', 'Enter', ' ', 'ArrowUp', 'ArrowDown', 'F1', 'F2', 'F3', 'F4'];
const MOUSE_BUTTON = -1;
const ESCAPE = 0;

const stage = document.getElementById('stage');

// The running show went full screen, and the viewer's Escape may reach the page as nothing but leaving it.
let fullScreenShow = false;
let escapeDown = false;      // the page saw Escape go down, and not yet up

// The stage full screen where the browser allows it; `running` tells whether the show still runs once it is.
export function enterFullscreen(running) {
    if (!document.fullscreenEnabled || document.fullscreenElement) {
        return;
    }
    stage.requestFullscreen().then(() => {
        fullScreenShow = running();
        // With the keyboard locked (Chromium), Escape reaches the show as a key instead of leaving full
        // screen: leaving it is then never the viewer's Escape.
        if (navigator.keyboard && navigator.keyboard.lock) {
            return navigator.keyboard.lock(['Escape']).then(() => {
                fullScreenShow = false;
            });
        }
        return undefined;
    }).catch(() => {
        // Full screen is a courtesy: the show runs in the page as well.
    });
}

export function leaveFullscreen() {
    fullScreenShow = false;
    if (document.fullscreenElement) {
        document.exitFullscreen().catch(() => {});
    }
}

// Hands the viewer's doings to the page: viewer.running() tells whether the show runs; viewer.input(code)
// gives the running show a key or button; viewer.start() starts it where Enter may (viewer.mayStart());
// viewer.hidden() and viewer.shown() follow the page's visibility.
export function watchViewer(viewer) {
    // The show's keys go to it while it runs; Enter starts it (or starts it again). Repeats of a held key do
    // neither, as on the native show.
    document.addEventListener('keydown', (event) => {
        if (event.key === 'Escape') {
            escapeDown = true;
        }
        if (event.repeat) {
            return;
        }
        if (viewer.running()) {
            const code = SHOW_KEYS.indexOf(event.key);
            if (code >= 0) {
                event.preventDefault();
                viewer.input(code);
            }
            return;
        }
        if (event.key === 'Enter' && viewer.mayStart()) {
            event.preventDefault();
            viewer.start();
        }
    });
    // WebKit keeps Escape's going down for itself in full screen and leaves full screen some 400 ms later,
    // but lets its going up reach the page at once: that is the viewer's Escape.
    document.addEventListener('keyup', (event) => {
        if (event.key !== 'Escape') {
            return;
        }
        if (!escapeDown && viewer.running()) {
            event.preventDefault();
            viewer.input(ESCAPE);
        }
        escapeDown = false;
    });
    stage.addEventListener('mousedown', (event) => {
        event.preventDefault();
        if (viewer.running()) {
            viewer.input(MOUSE_BUTTON);
        }
    });
    stage.addEventListener('contextmenu', (event) => {
        event.preventDefault();
    });
    // Leaving full screen while the show plays ends it, as Escape does: where the browser keeps Escape for
    // itself and tells the page nothing of it (Firefox), that is what the viewer's Escape did. A switch of
    // tabs or windows leaves full screen too, and only pauses the show: the browser takes the focus from the
    // page before it leaves full screen, and hides the page after. Where the keyboard is locked, leaving full
    // screen (the browser's own control, a switch of tabs) never ends the show, which goes on in the page.
    document.addEventListener('fullscreenchange', () => {
        if (document.fullscreenElement || !fullScreenShow || !viewer.running()) {
            return;
        }
        fullScreenShow = false;
        if (!document.hidden && document.hasFocus()) {
            viewer.input(ESCAPE);
        }
    });
    // A hidden page pauses the show, sound and picture together; shown again, both go on from there.
    document.addEventListener('visibilitychange', () => {
        if (document.hidden) {
            // The browser leaves full screen with the page; the viewer did not end the show.
            fullScreenShow = false;
            viewer.hidden();
        } else {
            viewer.shown();
        }
    });
}
