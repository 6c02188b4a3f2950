// Full screen and the viewer's input: owns whether the running show went full screen and the End button of
// touch screens, and turns the keys, the mouse, touches, leaving full screen and hiding the page into what
// the page does with them.

// The codes of page_input: the show's keys by the browser's names, and a mouse button.
const SHOW_KEYS = ['Escape', 'Enter', ' ', 'ArrowUp', 'ArrowDown', 'F1', 'F2', 'F3', 'F4'];
const MOUSE_BUTTON = -1;
const ESCAPE = 0;

// How long the End button stays after the touch that showed it.
const END_OFFERED_MS = 4000;

const stage = document.getElementById('stage');
const endButton = document.getElementById('stop');

// The running show went full screen, and the viewer's Escape may reach the page as nothing but leaving it.
let fullScreenShow = false;
let escapeDown = false;      // the page saw Escape go down, and not yet up
let endTimer = 0;            // hides the End button

// The End button for a while, from the last touch on the stage.
function offerEnd() {
    endButton.hidden = false;
    clearTimeout(endTimer);
    endTimer = setTimeout(() => {
        endButton.hidden = true;
    }, END_OFFERED_MS);
}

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

// The show's controls put away as it stops: full screen left, the End button hidden.
export function leaveShow() {
    clearTimeout(endTimer);
    endButton.hidden = true;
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
    // A mouse button ends the show, as on the native show. A touch (or a pen) only shows the End button, so
    // that a stray touch does not end the show unasked; a tap on End does. Held back, the pointer's going
    // down makes no mouse events of its own.
    stage.addEventListener('pointerdown', (event) => {
        if (event.target === endButton) {
            return;
        }
        event.preventDefault();
        if (!viewer.running()) {
            return;
        }
        if (event.pointerType === 'mouse') {
            viewer.input(MOUSE_BUTTON);
        } else {
            offerEnd();
        }
    });
    endButton.addEventListener('click', () => {
        endButton.hidden = true;
        if (viewer.running()) {
            viewer.input(ESCAPE);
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
