// Full screen and the viewer's input: owns whether the running show went full screen, and turns the keys,
// the mouse, leaving full screen and hiding the page into what the page does with them.

// The codes of page_input: the show's keys by the browser's names, and a mouse button.
const SHOW_KEYS = ['Escape', 'Enter', ' ', 'ArrowUp', 'ArrowDown', 'F1', 'F2', 'F3', 'F4'];
const MOUSE_BUTTON = -1;
export const ESCAPE = 0;
// How long after leaving full screen the page looks whether it was hidden (a switch of tabs or windows):
// a busy browser may tell that it hid the page some hundreds of milliseconds after it left full screen.
const FULLSCREEN_EXIT_SETTLE_MS = 1000;

const stage = document.getElementById('stage');

let fullScreenShow = false;  // the running show went full screen
let hiddenAt = -1;           // the page's clock when the page was last hidden

// The stage full screen where the browser allows it; `running` tells whether the show still runs once it is.
export function enterFullscreen(running) {
    if (!document.fullscreenEnabled || document.fullscreenElement) {
        return;
    }
    stage.requestFullscreen().then(() => {
        fullScreenShow = running();
        // With the keyboard locked, Escape reaches the show instead of leaving full screen.
        if (navigator.keyboard && navigator.keyboard.lock) {
            return navigator.keyboard.lock(['Escape']);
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

// Hands the viewer's doings to the page: viewer.running() tells whether the show runs, viewer.show() which
// instance; viewer.input(code) gives the running show a key or button; viewer.start() starts it where Enter
// may (viewer.mayStart()); viewer.hidden() and viewer.shown() follow the page's visibility.
export function watchViewer(viewer) {
    // The show's keys go to it while it runs; Enter starts it (or starts it again). Repeats of a held key do
    // neither, as on the native show.
    document.addEventListener('keydown', (event) => {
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
    // itself, that is what the viewer's Escape did. Hiding the page (a switch of tabs) leaves full screen too,
    // and only pauses the show; a browser may tell that it hid the page a while after it left full screen, so
    // the page looks a second later, after animation frames that a hidden page does not get.
    document.addEventListener('fullscreenchange', () => {
        if (document.fullscreenElement || !fullScreenShow || !viewer.running()) {
            return;
        }
        fullScreenShow = false;
        const ending = viewer.show();
        const left = performance.now();
        setTimeout(() => {
            requestAnimationFrame(() => {
                requestAnimationFrame(() => {
                    if (viewer.running() && viewer.show() === ending && !document.hidden && hiddenAt < left) {
                        viewer.input(ESCAPE);
                    }
                });
            });
        }, FULLSCREEN_EXIT_SETTLE_MS);
    });
    // A hidden page pauses the show, sound and picture together; shown again, both go on from there.
    document.addEventListener('visibilitychange', () => {
        if (document.hidden) {
            hiddenAt = performance.now();
            // The browser leaves full screen with the page; the viewer did not end the show.
            fullScreenShow = false;
            viewer.hidden();
        } else {
            viewer.shown();
        }
    });
}
