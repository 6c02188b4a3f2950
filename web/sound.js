// The sound and its clock: owns the page's audio output (one audio context, kept from showing to showing)
// and, for each showing, the queue that feeds the show's sound to the audio thread (sound_queue.js) a second
// ahead of what is heard, and the reckoning of which stream sample is being heard now, or of the silent clock
// where there is no sound.
import { soundQueueURL } from './loading.js';

export const SOUND_RATE = 44100;
// Sound made ahead of what is heard: the page's thread may stall this long without a hole in the sound.
const SOUND_LEAD_SAMPLES = SOUND_RATE;
// An audio clock that has not moved this long after the start does not run: the show goes on silent.
const SOUND_START_TIMEOUT_MS = 2000;
// At most this long is reckoned on from the audio clock's last output timestamp.
const TIMESTAMP_REACH_S = 0.1;
// The samples of one chunk that the show makes (page_make_sound).
const CHUNK_SAMPLES = 4096;
// Gecko (Firefox) computes an output timestamp by asking the audio backend for its latency, on the page's
// thread, and that query can hang the page for good when it meets the start of a stream (seen with
// PulseAudio, in 2 of 63 test runs). Its timestamp is the audio clock's time less that latency, at
// the page's clock less the same latency, so the reckoning on from it below gives the audio clock's own
// time again: there the page reads that time, and never the latency.
const AUDIO_CLOCK_ONLY = /\bGecko\/\d/.test(navigator.userAgent);

let audio = null;  // the page's audio output (openAudio)

// The page's audio output, made at the first showing and kept for the next ones: an audio context at the
// show's own rate, with the sound queue's code loaded into its audio thread. Throws when there is none.
function openAudio() {
    if (audio) {
        return audio;
    }
    const context = new AudioContext({ sampleRate: SOUND_RATE, latencyHint: 'playback' });
    if (context.sampleRate !== SOUND_RATE || !context.audioWorklet) {
        context.close().catch(() => {});
        throw new Error(context.audioWorklet ? `it runs at ${context.sampleRate} Hz`
            : 'this page may not run code on its audio thread (it needs https or a file on disk)');
    }
    const opened = {
        context,
        ready: context.audioWorklet.addModule(soundQueueURL()).catch((error) => {
            // Tried afresh at the next showing.
            audio = null;
            context.close().catch(() => {});
            throw error;
        }),
    };
    audio = opened;
    return opened;
}

// The audio clock's time of the sample coming out of the speakers now, in seconds, or -1 while there is
// none yet: from the last output timestamp, reckoned on by the page's clock (for at most TIMESTAMP_REACH_S
// while the audio clock runs); in Gecko, the audio clock's own time (AUDIO_CLOCK_ONLY).
function outputTime(context) {
    if (AUDIO_CLOCK_ONLY) {
        return context.currentTime > 0 ? context.currentTime : -1;
    }
    const stamp = context.getOutputTimestamp();
    if (!(stamp.performanceTime > 0)) {
        return -1;
    }
    let time = stamp.contextTime;
    if (context.state === 'running') {
        time += Math.min(Math.max(performance.now() - stamp.performanceTime, 0) / 1000, TIMESTAMP_REACH_S);
    }
    return time;
}

// The show's sound: made by the show a second ahead of what is heard and played on the audio thread by
// sound_queue.js; the stream sample being heard is reckoned from the audio clock's output timestamp and the
// queue's record of which sample it played at which frame. When the audio output does not run within two
// seconds, or cannot be made at all, the show goes on at the silent clock: the same sound made and heard
// by no one, in time by the page's clock, and onSilent gets the line that says so. Called within the
// viewer's gesture, so that the audio output may start at once.
export function startSound(instance, onSilent) {
    let made = 0;           // stream samples made
    let sent = 0;           // stream samples handed to the audio thread
    let context = null;
    let node = null;
    let waiting = [];       // chunks made before the audio thread was ready
    const spare = [];       // chunks back from the audio thread, for reuse
    let sync = null;        // the stream sample the queue played at a frame of the audio clock
    let latest = -1;        // the last stream sample reported heard
    let silentFrom = null;  // the page's clock when the silent clock reached silentAt
    let silentAt = 0;
    let silentSpeed = 1;    // how many times as fast as the page's clock the silent clock runs (for tests)
    let paused = false;
    let closed = false;
    let startTimer = 0;

    // The queue leaves the audio output, which pauses until the next showing.
    function letGo() {
        if (node) {
            node.port.onmessage = null;
            node.port.postMessage('stop');
            node.port.close();
            node.disconnect();
            node = null;
        }
        if (context) {
            context.suspend().catch(() => {});
            context = null;
        }
    }

    function goSilent(reason) {
        if (silentFrom !== null || closed) {
            return;
        }
        console.warn(`vesperine: ${reason}`);
        clearTimeout(startTimer);
        silentAt = Math.max(latest, 0);
        silentFrom = performance.now();
        letGo();
        waiting = [];
        onSilent(`No sound: ${reason}. The show plays silent.`);
    }

    function heard() {
        let at = -1;
        if (silentFrom !== null) {
            at = paused ? silentAt
                : silentAt + (performance.now() - silentFrom) * silentSpeed * SOUND_RATE / 1000;
        } else if (sync && context) {
            const time = outputTime(context);
            if (time >= 0) {
                const played = sync.sample + (time * context.sampleRate - sync.frame);
                if (played >= 0) {
                    at = Math.min(played, sent);
                }
            }
        }
        latest = Math.max(latest, at);
        return latest;
    }

    function send(chunk) {
        sent += chunk.length;
        node.port.postMessage(chunk, [chunk.buffer]);
    }

    // Makes sound until it reaches a second past what is heard.
    function feed() {
        if (closed) {
            return;
        }
        const goal = Math.max(heard(), 0) + SOUND_LEAD_SAMPLES;
        while (made < goal) {
            const address = instance._page_make_sound();
            const samples = instance.HEAP16.subarray(address >> 1, (address >> 1) + CHUNK_SAMPLES);
            made += samples.length;
            if (silentFrom !== null) {
                continue;
            }
            const chunk = spare.pop() || new Float32Array(samples.length);
            for (let i = 0; i < samples.length; ++i) {
                chunk[i] = samples[i] / 32768;
            }
            if (node) {
                send(chunk);
            } else {
                waiting.push(chunk);
            }
        }
    }

    let output = null;
    try {
        output = openAudio();
    } catch (error) {
        goSilent(`the browser gave no audio output (${error.message})`);
    }
    if (output) {
        context = output.context;
        startTimer = setTimeout(() => {
            if (heard() < 0) {
                goSilent('the audio output did not start');
            }
        }, SOUND_START_TIMEOUT_MS);
        context.resume().catch(() => {});
        output.ready.then(() => {
            if (closed || silentFrom !== null) {
                return;
            }
            node = new AudioWorkletNode(context, 'vesperine-sound-queue',
                { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1] });
            node.port.onmessage = (event) => {
                if (event.data instanceof Float32Array) {
                    spare.push(event.data);
                } else {
                    sync = event.data;
                }
            };
            node.connect(context.destination);
            waiting.forEach(send);
            waiting = [];
        }).catch((error) => {
            goSilent(`the audio output could not be set up (${error.message})`);
        });
    }

    return {
        feed,
        heard,
        // The page hidden: the sound pauses with the picture, and both go on where they stopped.
        pause() {
            if (paused) {
                return;
            }
            silentAt = heard();
            paused = true;
            if (context) {
                context.suspend().catch(() => {});
            }
        },
        resume() {
            if (!paused) {
                return;
            }
            paused = false;
            if (silentFrom !== null) {
                silentFrom = performance.now();
            }
            if (context) {
                context.resume().catch(() => {});
            }
        },
        // The silent clock `speed` times as fast from now on.
        hurry(speed) {
            if (silentFrom !== null && !paused) {
                silentAt = heard();
                silentFrom = performance.now();
            }
            silentSpeed = speed;
        },
        close() {
            closed = true;
            clearTimeout(startTimer);
            letGo();
        },
        // For the page's tests and figures.
        figures() {
            return {
                heard: latest, made, sent, silent: silentFrom !== null,
                state: context ? context.state : 'closed', sampleRate: context ? context.sampleRate : 0,
            };
        },
    };
}
