// The page around the show, and its states: loads the WebAssembly show with a progress line, starts it on
// Enter, a click or a tap (a browser plays sound only after a gesture), and offers "play again" when the
// show ends. document.body.dataset.state tells where it is: loading, ready, playing, ended or failed. The
// other jobs have their own modules: loading.js, sound.js, frames.js, picture.js and controls.js.
import { enterFullscreen, leaveShow, watchViewer } from './controls.js';
import { runFrames } from './frames.js';
import { loadShow, makeShow } from './loading.js';
import { clearPicture, lastDrawnAt, picturePlace, releasePicture } from './picture.js';
import { startSound } from './sound.js';

const body = document.body;
const intro = document.getElementById('intro');
const progress = document.getElementById('progress');
const alertLine = document.getElementById('alert');
const startButton = document.getElementById('start');
const stage = document.getElementById('stage');
const notice = document.getElementById('notice');
const end = document.getElementById('end');
const againButton = document.getElementById('again');

let show = null;    // the instance that the next start runs, or the one running
let sound = null;   // the running show's sound
let frames = null;  // the running show's frame loop
let running = false;

function setState(state) {
    body.dataset.state = state;
}

// A fresh instance of the show for the next start.
async function prepareShow() {
    show = null;
    show = await makeShow();
}

function stopShow() {
    running = false;
    if (frames) {
        frames.stop();
        frames = null;
    }
    if (sound) {
        sound.close();
        sound = null;
    }
    releasePicture();
    notice.hidden = true;
    leaveShow();
    stage.hidden = true;
}

function startShow() {
    if (running || !show) {
        return;
    }
    let status;
    try {
        status = show._page_start();
    } catch (error) {
        fail('The demo could not start', error);
        return;
    }
    if (status !== 0) {
        fail(`The demo could not start (status ${status}); the console has the details`,
            new Error(`page_start returned ${status}`));
        return;
    }
    running = true;
    intro.hidden = true;
    end.hidden = true;
    notice.hidden = true;
    stage.hidden = false;
    clearPicture();
    setState('playing');
    // Made within the gesture and before full screen, which may take the gesture's privilege away (WebKit
    // then leaves a new audio output suspended for good), so that the audio output may start at once.
    sound = startSound(show, (message) => {
        notice.textContent = message;
        notice.hidden = false;
    });
    enterFullscreen(() => running);
    if (document.hidden) {
        sound.pause();
    }
    frames = runFrames(show, sound, showEnded, (error) => fail('The demo stopped with an error', error));
}

async function showEnded() {
    stopShow();
    end.hidden = false;
    againButton.disabled = true;
    try {
        await prepareShow();
    } catch (error) {
        fail('The demo could not be prepared again', error);
        return;
    }
    againButton.disabled = false;
    againButton.focus();
    setState('ended');
}

// A failure ends everything: one line on the page, the details in the console.
function fail(message, error) {
    const detail = error && (error.stack || error.message || String(error));
    console.error(`vesperine: ${message}${detail ? `: ${detail}` : ''}`);
    stopShow();
    show = null;
    progress.hidden = true;
    startButton.hidden = true;
    end.hidden = true;
    intro.hidden = false;
    alertLine.textContent = `${message}${error && error.message ? `: ${error.message}` : ''}.`;
    alertLine.hidden = false;
    setState('failed');
}

watchViewer({
    running: () => running,
    input: (code) => show._page_input(code),
    mayStart: () => body.dataset.state === 'ready' || body.dataset.state === 'ended',
    start: startShow,
    hidden: () => {
        if (sound) {
            sound.pause();
        }
    },
    shown: () => {
        if (sound) {
            sound.resume();
        }
        if (frames) {
            frames.wake();
        }
    },
});
// A click starts it once the button is released, so no button press reaches the show.
startButton.addEventListener('click', startShow);
againButton.addEventListener('click', startShow);

// For pages that embed the show and for its tests: how the running show's sound and picture go, and a
// fault in the show on demand.
window.vesperine = {
    timing() {
        if (!running || !sound) {
            return null;
        }
        const figures = sound.figures();
        figures.clock = show._page_show_clock();
        figures.drawnAt = lastDrawnAt();
        figures.position = show._page_shown_position();
        figures.madePosition = show._page_made_position();
        return figures;
    },
    // Where the picture is on the screen, in device pixels.
    place: picturePlace,
    trapNextFrame() {
        show._page_trap_next_frame();
    },
    // The silent clock, where the show runs on it, `speed` times as fast, so that a test sees the show's
    // own end in seconds.
    hurrySilentClock(speed) {
        if (sound) {
            sound.hurry(speed);
        }
    },
};

try {
    await loadShow(progress);
    await prepareShow();
    progress.hidden = true;
    startButton.hidden = false;
    startButton.focus();
    setState('ready');
} catch (error) {
    fail('The demo could not be loaded', error);
}
