// The frame loop: owns the timer of a running show. At each wakeup the sound is made ahead, the frame due for
// the sample heard now is rendered and drawn, and the loop sleeps until the next one is due.
import { drawPicture } from './picture.js';

// How often the loop looks whether the audio clock has started.
const SOUND_START_POLL_MS = 10;
// What page_frame reports.
const FRAME_DRAWN = 1;
const FRAME_LAST = 2;

// Runs the frames of `show` to the sound of `sound` until the show's last frame (then onLast()), a failure
// (onError(error)) or stop(). Timed by the show's own frames rather than the screen's: 25 wakeups a second,
// and the canvas, which is not synchronised with the page's rendering, goes to the screen as soon as it is
// drawn. A hidden page does not run it (its sound pauses); wake() goes on when the page is shown again.
export function runFrames(show, sound, onLast, onError) {
    let timer = 0;
    let stopped = false;

    function step() {
        timer = 0;
        if (stopped || document.hidden) {
            return;
        }
        let result;
        let wait;
        try {
            sound.feed();
            const heard = sound.heard();
            result = show._page_frame(heard);
            if (result >= FRAME_DRAWN) {
                drawPicture(show);
            }
            // A millisecond more, so that the frame is surely due when the loop wakes.
            wait = heard < 0 ? SOUND_START_POLL_MS : show._page_ms_until_next_frame(heard) + 1;
        } catch (error) {
            stopped = true;
            onError(error);
            return;
        }
        if (result === FRAME_LAST) {
            stopped = true;
            onLast();
            return;
        }
        timer = setTimeout(step, wait);
    }

    step();
    return {
        wake() {
            if (!stopped && !timer) {
                step();
            }
        },
        stop() {
            stopped = true;
            clearTimeout(timer);
            timer = 0;
        },
    };
}
