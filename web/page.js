// The page around the show: loads the WebAssembly show with a progress line, starts it on Enter or a click
// (a browser plays sound only after a gesture), feeds its sound to the audio thread a second ahead, draws the
// frame that belongs to the sound being heard, scales the picture by whole steps, and offers "play again" when
// the show ends. document.body.dataset.state tells where it is: loading, ready, playing, ended or failed.
'use strict';

(function () {
    // The picture as shown, and as the show gives it: each of its pixels is shown twice as wide as it is high.
    var PICTURE_WIDTH = 640;
    var PICTURE_HEIGHT = 400;
    var PICTURE_COLUMNS = 320;
    var SOUND_RATE = 44100;
    // Sound made ahead of what is heard: the page's thread may stall this long without a hole in the sound.
    var SOUND_LEAD_SAMPLES = SOUND_RATE;
    // How often the page looks whether the audio clock has started.
    var SOUND_START_POLL_MS = 10;
    // An audio clock that has not moved this long after the start does not run: the show goes on silent.
    var SOUND_START_TIMEOUT_MS = 2000;
    // At most this long is reckoned on from the audio clock's last output timestamp.
    var TIMESTAMP_REACH_S = 0.1;
    // Gecko (Firefox) computes an output timestamp by asking the audio backend for its latency, on the page's
    // thread, and that query can hang the page for good when it meets the start of a stream (seen with
    // PulseAudio, in 2 of 63 test runs). Its timestamp is the audio clock's time less that latency, at
    // the page's clock less the same latency, so the reckoning on from it below gives the audio clock's own
    // time again: there the page reads that time, and never the latency.
    var AUDIO_CLOCK_ONLY = /\bGecko\/\d/.test(navigator.userAgent);
    // How long after leaving full screen the page looks whether it was hidden (a switch of tabs or windows):
    // a busy browser may tell that it hid the page some hundreds of milliseconds after it left full screen.
    var FULLSCREEN_EXIT_SETTLE_MS = 1000;
    // What page_frame reports.
    var FRAME_DRAWN = 1;
    var FRAME_LAST = 2;
    // The codes of page_input: the show's keys by the browser's names, and a mouse button.
    var SHOW_KEYS = ['Escape', 'Enter', ' ', 'ArrowUp', 'ArrowDown', 'F1', 'F2', 'F3', 'F4'];
    var MOUSE_BUTTON = -1;
    var ESCAPE = 0;

    var body = document.body;
    var intro = document.getElementById('intro');
    var progress = document.getElementById('progress');
    var alertLine = document.getElementById('alert');
    var startButton = document.getElementById('start');
    var stage = document.getElementById('stage');
    var canvas = document.getElementById('screen');
    var notice = document.getElementById('notice');
    var end = document.getElementById('end');
    var againButton = document.getElementById('again');

    var wasmModule = null;  // compiled once, instantiated afresh for every showing
    var show = null;        // the instance that the next start runs, or the one running
    var sound = null;       // the running show's sound
    var audio = null;       // the page's audio output (openAudio)
    var running = false;
    var fullScreenShow = false;  // the running show went full screen
    var hiddenAt = -1;           // the page's clock when the page was last hidden
    var frameTimer = 0;

    // The picture: drawn as the show gives it (320 x 400) into `picture`, which is the canvas on the page when
    // that shows it at a whole factor, its sharp pixels stretched to 640 x 400 and more; otherwise enlarged to
    // a whole factor of 640 x 400 into the page's canvas, which the browser then smooths down to the screen.
    var picture = null;
    var pictureContext = null;
    var screenContext = null;
    var pictureData = null;
    var enlarged = false;
    var drawnAt = 0;  // the page's clock when the last frame was drawn

    function setState(state) {
        body.dataset.state = state;
    }

    // Files are named relative to this script, so the page works from any folder of any static server.
    var base = document.currentScript && document.currentScript.src
        ? document.currentScript.src.replace(/[^/]*$/, '') : '';

    // The wasm file with a progress line: the bytes received, against the length the server announces.
    function fetchWithProgress(url) {
        return fetch(url).then(function (response) {
            if (!response.ok) {
                throw new Error(url + ': ' + response.status + ' ' + response.statusText);
            }
            var total = Number(response.headers.get('Content-Length')) || 0;
            if (!response.body || !response.body.getReader) {
                return response.arrayBuffer();
            }
            var reader = response.body.getReader();
            var chunks = [];
            var received = 0;
            function pump() {
                return reader.read().then(function (step) {
                    if (step.done) {
                        var bytes = new Uint8Array(received);
                        var at = 0;
                        chunks.forEach(function (chunk) {
                            bytes.set(chunk, at);
                            at += chunk.length;
                        });
                        return bytes.buffer;
                    }
                    chunks.push(step.value);
                    received += step.value.length;
                    var megabytes = (received / 1048576).toFixed(1);
                    progress.textContent = total > 0
                        ? 'Loading… ' + Math.min(100, Math.floor(100 * received / total)) + ' % (' + megabytes + ' MB)'
                        : 'Loading… ' + megabytes + ' MB';
                    return pump();
                });
            }
            return pump();
        });
    }

    function loadScript(url) {
        return new Promise(function (resolve, reject) {
            var script = document.createElement('script');
            script.src = url;
            script.onload = resolve;
            script.onerror = function () {
                reject(new Error(url + ' could not be loaded'));
            };
            document.head.appendChild(script);
        });
    }

    // The show's wasm and its loader: embedded in the page when it is the single file, else beside it.
    function loadShow() {
        var embedded = document.getElementById('vesperine-wasm');
        if (embedded) {
            return Promise.resolve().then(function () {
                var text = atob(embedded.textContent.trim());
                var bytes = new Uint8Array(text.length);
                for (var i = 0; i < text.length; ++i) {
                    bytes[i] = text.charCodeAt(i);
                }
                return WebAssembly.compile(bytes);
            });
        }
        return Promise.all([fetchWithProgress(base + 'vesperine.wasm').then(WebAssembly.compile),
            loadScript(base + 'vesperine.js')]).then(function (loaded) {
            return loaded[0];
        });
    }

    // The audio thread's code: embedded in the page when it is the single file, else beside it.
    function soundQueueURL() {
        var embedded = document.getElementById('vesperine-sound-queue');
        if (embedded) {
            // A data: URL, which a page from disk (an opaque origin) may load where a blob: URL is refused.
            return 'data:text/javascript;charset=utf-8,' + encodeURIComponent(embedded.textContent);
        }
        return base + 'sound_queue.js';
    }

    // Sizes and places the picture in device pixels, so that every show pixel is an even square of screen
    // pixels: the 640 x 400 picture (the bands above and below it are always black) at the largest whole
    // factor that fits, centred on whole device pixels. Where that leaves more than a third of the height
    // unused, the picture fills the height instead: enlarged by the next whole factor with sharp pixels, then
    // smoothed down, so that no pixel blurs across more than one screen pixel.
    function fitPicture() {
        var ratio = window.devicePixelRatio || 1;
        var width = Math.round(window.innerWidth * ratio);
        var height = Math.round(window.innerHeight * ratio);
        var whole = Math.floor(Math.min(width / PICTURE_WIDTH, height / PICTURE_HEIGHT));
        var shownWidth;
        var shownHeight;
        var fill = whole < 1 || 3 * (height - whole * PICTURE_HEIGHT) > height;
        if (fill) {
            var scale = Math.min(width / PICTURE_WIDTH, height / PICTURE_HEIGHT);
            shownWidth = Math.round(PICTURE_WIDTH * scale);
            shownHeight = Math.round(PICTURE_HEIGHT * scale);
        } else {
            shownWidth = whole * PICTURE_WIDTH;
            shownHeight = whole * PICTURE_HEIGHT;
        }
        var backingWidth = fill ? (whole + 1) * PICTURE_WIDTH : PICTURE_COLUMNS;
        var backingHeight = fill ? (whole + 1) * PICTURE_HEIGHT : PICTURE_HEIGHT;
        if (!screenContext || fill !== enlarged || canvas.width !== backingWidth) {
            enlarged = fill;
            canvas.width = backingWidth;
            canvas.height = backingHeight;
            // Desynchronised: its frames go to the screen by themselves, without a rendering step of the page
            // for each (where the browser supports it; the others ignore it).
            screenContext = canvas.getContext('2d', { alpha: false, desynchronized: true });
            screenContext.imageSmoothingEnabled = false;
            if (fill) {
                picture = document.createElement('canvas');
                picture.width = PICTURE_COLUMNS;
                picture.height = PICTURE_HEIGHT;
                pictureContext = picture.getContext('2d', { alpha: false });
            } else {
                picture = canvas;
                pictureContext = screenContext;
            }
            pictureData = null;
            canvas.classList.toggle('smooth', fill);
        }
        canvas.style.width = shownWidth / ratio + 'px';
        canvas.style.height = shownHeight / ratio + 'px';
        canvas.style.left = Math.floor((width - shownWidth) / 2) / ratio + 'px';
        canvas.style.top = Math.floor((height - shownHeight) / 2) / ratio + 'px';
        if (running && pictureData) {
            drawPicture();
        }
    }

    // The frame last rendered, from the show's memory onto the page.
    function drawPicture() {
        var address = show._page_picture();
        if (!pictureData || pictureData.data.buffer !== show.HEAPU8.buffer || pictureData.address !== address) {
            pictureData = new ImageData(new Uint8ClampedArray(show.HEAPU8.buffer, address,
                PICTURE_COLUMNS * PICTURE_HEIGHT * 4), PICTURE_COLUMNS, PICTURE_HEIGHT);
            pictureData.address = address;
        }
        pictureContext.putImageData(pictureData, 0, 0);
        drawnAt = performance.now();
        if (enlarged) {
            screenContext.drawImage(picture, 0, 0, canvas.width, canvas.height);
        }
    }

    // The page's audio output, made at the first showing and kept for the next ones: an audio context at the
    // show's own rate, with the sound queue's code loaded into its audio thread. Throws when there is none.
    function openAudio() {
        if (audio) {
            return audio;
        }
        var context = new AudioContext({ sampleRate: SOUND_RATE, latencyHint: 'playback' });
        if (context.sampleRate !== SOUND_RATE || !context.audioWorklet) {
            context.close().catch(function () {});
            throw new Error(context.audioWorklet ? 'it runs at ' + context.sampleRate + ' Hz'
                : 'this page may not run code on its audio thread (it needs https or a file on disk)');
        }
        var opened = {
            context: context,
            ready: context.audioWorklet.addModule(soundQueueURL()).catch(function (error) {
                // Tried afresh at the next showing.
                audio = null;
                context.close().catch(function () {});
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
        var stamp = context.getOutputTimestamp();
        if (!(stamp.performanceTime > 0)) {
            return -1;
        }
        var time = stamp.contextTime;
        if (context.state === 'running') {
            time += Math.min(Math.max(performance.now() - stamp.performanceTime, 0) / 1000, TIMESTAMP_REACH_S);
        }
        return time;
    }

    // The show's sound: made by the show a second ahead of what is heard and played on the audio thread by
    // sound_queue.js; the stream sample being heard is reckoned from the audio clock's output timestamp and the
    // queue's record of which sample it played at which frame. When the audio output does not run within two
    // seconds, or cannot be made at all, the show goes on at the silent clock: the same sound made and heard
    // by no one, in time by the page's clock.
    function startSound(instance, onSilent) {
        var made = 0;           // stream samples made
        var sent = 0;           // stream samples handed to the audio thread
        var context = null;
        var node = null;
        var waiting = [];       // chunks made before the audio thread was ready
        var spare = [];         // chunks back from the audio thread, for reuse
        var sync = null;        // the stream sample the queue played at a frame of the audio clock
        var latest = -1;        // the last stream sample reported heard
        var silentFrom = null;  // the page's clock when the silent clock reached silentAt
        var silentAt = 0;
        var silentSpeed = 1;    // how many times as fast as the page's clock the silent clock runs (for tests)
        var paused = false;
        var closed = false;
        var startTimer = 0;

        function goSilent(reason) {
            if (silentFrom !== null || closed) {
                return;
            }
            console.warn('vesperine: ' + reason);
            clearTimeout(startTimer);
            silentAt = Math.max(latest, 0);
            silentFrom = performance.now();
            letGo();
            waiting = [];
            onSilent('No sound: ' + reason + '. The show plays silent.');
        }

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
                context.suspend().catch(function () {});
                context = null;
            }
        }

        function heard() {
            var at = -1;
            if (silentFrom !== null) {
                at = paused ? silentAt
                    : silentAt + (performance.now() - silentFrom) * silentSpeed * SOUND_RATE / 1000;
            } else if (sync && context) {
                var time = outputTime(context);
                if (time >= 0) {
                    var played = sync.sample + (time * context.sampleRate - sync.frame);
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
            var goal = Math.max(heard(), 0) + SOUND_LEAD_SAMPLES;
            while (made < goal) {
                var address = instance._page_make_sound();
                var samples = instance.HEAP16.subarray(address >> 1, (address >> 1) + 4096);
                made += samples.length;
                if (silentFrom !== null) {
                    continue;
                }
                var chunk = spare.pop() || new Float32Array(samples.length);
                for (var i = 0; i < samples.length; ++i) {
                    chunk[i] = samples[i] / 32768;
                }
                if (node) {
                    send(chunk);
                } else {
                    waiting.push(chunk);
                }
            }
        }

        var output = null;
        try {
            output = openAudio();
        } catch (error) {
            goSilent('the browser gave no audio output (' + error.message + ')');
        }
        if (output) {
            context = output.context;
            startTimer = setTimeout(function () {
                if (heard() < 0) {
                    goSilent('the audio output did not start');
                }
            }, SOUND_START_TIMEOUT_MS);
            context.resume().catch(function () {});
            output.ready.then(function () {
                if (closed || silentFrom !== null) {
                    return;
                }
                node = new AudioWorkletNode(context, 'vesperine-sound-queue',
                    { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1] });
                node.port.onmessage = function (event) {
                    if (event.data instanceof Float32Array) {
                        spare.push(event.data);
                    } else {
                        sync = event.data;
                    }
                };
                node.connect(context.destination);
                waiting.forEach(send);
                waiting = [];
            }).catch(function (error) {
                goSilent('the audio output could not be set up (' + error.message + ')');
            });
        }

        return {
            feed: feed,
            heard: heard,
            // The page hidden: the sound pauses with the picture, and both go on where they stopped.
            pause: function () {
                if (paused) {
                    return;
                }
                silentAt = heard();
                paused = true;
                if (context) {
                    context.suspend().catch(function () {});
                }
            },
            resume: function () {
                if (!paused) {
                    return;
                }
                paused = false;
                if (silentFrom !== null) {
                    silentFrom = performance.now();
                }
                if (context) {
                    context.resume().catch(function () {});
                }
            },
            // The silent clock `speed` times as fast from now on.
            hurry: function (speed) {
                if (silentFrom !== null && !paused) {
                    silentAt = heard();
                    silentFrom = performance.now();
                }
                silentSpeed = speed;
            },
            close: function () {
                closed = true;
                clearTimeout(startTimer);
                letGo();
            },
            // For the page's tests and figures.
            figures: function () {
                return {
                    heard: latest, made: made, sent: sent, silent: silentFrom !== null,
                    state: context ? context.state : 'closed', sampleRate: context ? context.sampleRate : 0,
                };
            },
        };
    }

    // A fresh instance of the show: memory, player and effects all at their start.
    function prepareShow() {
        show = null;
        return new Promise(function (resolve, reject) {
            createVesperine({
                instantiateWasm: function (imports, done) {
                    WebAssembly.instantiate(wasmModule, imports).then(function (instance) {
                        done(instance);
                    }, reject);
                    return {};
                },
                print: function (text) {
                    console.log(text);
                },
                printErr: function (text) {
                    console.warn(text);
                },
            }).then(resolve, reject);
        }).then(function (instance) {
            show = instance;
            return instance;
        });
    }

    function enterFullscreen() {
        if (!document.fullscreenEnabled || document.fullscreenElement) {
            return;
        }
        stage.requestFullscreen().then(function () {
            fullScreenShow = running;
            // With the keyboard locked, Escape reaches the show instead of leaving full screen.
            if (navigator.keyboard && navigator.keyboard.lock) {
                return navigator.keyboard.lock(['Escape']);
            }
        }).catch(function () {
            // Full screen is a courtesy: the show runs in the page as well.
        });
    }

    function leaveFullscreen() {
        fullScreenShow = false;
        if (document.fullscreenElement) {
            document.exitFullscreen().catch(function () {});
        }
    }

    // The frame loop: the sound made ahead, the frame that is due for the sample heard now, and a wait until the
    // next one is due. Timed by the show's own frames rather than the screen's: 25 wakeups a second, and the
    // canvas, which is not synchronised with the page's rendering, goes to the screen as soon as it is drawn. A
    // hidden page does not run it (its sound pauses); it goes on when the page is shown again.
    function frameLoop() {
        frameTimer = 0;
        if (!running || document.hidden) {
            return;
        }
        var result;
        var wait;
        try {
            sound.feed();
            var heard = sound.heard();
            result = show._page_frame(heard);
            if (result >= FRAME_DRAWN) {
                drawPicture();
            }
            // A millisecond more, so that the frame is surely due when the loop wakes.
            wait = heard < 0 ? SOUND_START_POLL_MS : show._page_ms_until_next_frame(heard) + 1;
        } catch (error) {
            fail('The demo stopped with an error', error);
            return;
        }
        if (result === FRAME_LAST) {
            showEnded();
            return;
        }
        frameTimer = setTimeout(frameLoop, wait);
    }

    function stopShow() {
        running = false;
        clearTimeout(frameTimer);
        frameTimer = 0;
        if (sound) {
            sound.close();
            sound = null;
        }
        notice.hidden = true;
        leaveFullscreen();
        stage.hidden = true;
    }

    function startShow() {
        if (running || !show) {
            return;
        }
        var status;
        try {
            status = show._page_start();
        } catch (error) {
            fail('The demo could not start', error);
            return;
        }
        if (status !== 0) {
            fail('The demo could not start (status ' + status + '); the console has the details',
                new Error('page_start returned ' + status));
            return;
        }
        running = true;
        intro.hidden = true;
        end.hidden = true;
        notice.hidden = true;
        stage.hidden = false;
        fitPicture();
        // Black until the first frame: nothing of an earlier showing stays on the screen.
        screenContext.fillStyle = '#000';
        screenContext.fillRect(0, 0, canvas.width, canvas.height);
        enterFullscreen();
        setState('playing');
        // Made within the gesture, so the audio output may start at once.
        sound = startSound(show, function (message) {
            notice.textContent = message;
            notice.hidden = false;
        });
        if (document.hidden) {
            sound.pause();
        }
        frameLoop();
    }

    function showEnded() {
        stopShow();
        end.hidden = false;
        againButton.disabled = true;
        prepareShow().then(function () {
            againButton.disabled = false;
            againButton.focus();
            setState('ended');
        }, function (error) {
            fail('The demo could not be prepared again', error);
        });
    }

    // A failure ends everything: one line on the page, the details in the console.
    function fail(message, error) {
        var detail = error && (error.stack || error.message || String(error));
        console.error('vesperine: ' + message + (detail ? ': ' + detail : ''));
        stopShow();
        show = null;
        progress.hidden = true;
        startButton.hidden = true;
        end.hidden = true;
        intro.hidden = false;
        alertLine.textContent = message + (error && error.message ? ': ' + error.message : '') + '.';
        alertLine.hidden = false;
        setState('failed');
    }

    // The show's keys go to it while it runs; Enter starts it (or starts it again). Repeats of a held key do
    // neither, as on the native show.
    document.addEventListener('keydown', function (event) {
        if (event.repeat) {
            return;
        }
        if (running) {
            var code = SHOW_KEYS.indexOf(event.key);
            if (code >= 0) {
                event.preventDefault();
                show._page_input(code);
            }
            return;
        }
        var state = body.dataset.state;
        if (event.key === 'Enter' && (state === 'ready' || state === 'ended')) {
            event.preventDefault();
            startShow();
        }
    });
    // A click starts it once the button is released, so no button press reaches the show.
    startButton.addEventListener('click', startShow);
    againButton.addEventListener('click', startShow);
    stage.addEventListener('mousedown', function (event) {
        event.preventDefault();
        if (running) {
            show._page_input(MOUSE_BUTTON);
        }
    });
    stage.addEventListener('contextmenu', function (event) {
        event.preventDefault();
    });
    window.addEventListener('resize', fitPicture);
    // Leaving full screen while the show plays ends it, as Escape does: where the browser keeps Escape for
    // itself, that is what the viewer's Escape did. Hiding the page (a switch of tabs) leaves full screen too,
    // and only pauses the show; a browser may tell that it hid the page a while after it left full screen, so
    // the page looks a second later, after animation frames that a hidden page does not get.
    document.addEventListener('fullscreenchange', function () {
        if (document.fullscreenElement || !fullScreenShow || !running) {
            return;
        }
        fullScreenShow = false;
        var ending = show;
        var left = performance.now();
        setTimeout(function () {
            requestAnimationFrame(function () {
                requestAnimationFrame(function () {
                    if (running && show === ending && !document.hidden && hiddenAt < left) {
                        show._page_input(ESCAPE);
                    }
                });
            });
        }, FULLSCREEN_EXIT_SETTLE_MS);
    });
    // A hidden page pauses the show, sound and picture together; shown again, both go on from there.
    document.addEventListener('visibilitychange', function () {
        if (document.hidden) {
            hiddenAt = performance.now();
        }
        if (!sound) {
            return;
        }
        if (document.hidden) {
            // The browser leaves full screen with the page; the viewer did not end the show.
            fullScreenShow = false;
            sound.pause();
        } else {
            sound.resume();
            if (running && !frameTimer) {
                frameLoop();
            }
        }
    });

    // For pages that embed the show and for its tests: how the running show's sound and picture go, and a
    // fault in the show on demand.
    window.vesperine = {
        timing: function () {
            if (!running || !sound) {
                return null;
            }
            var figures = sound.figures();
            figures.clock = show._page_show_clock();
            figures.drawnAt = drawnAt;
            figures.position = show._page_shown_position();
            figures.madePosition = show._page_made_position();
            return figures;
        },
        trapNextFrame: function () {
            show._page_trap_next_frame();
        },
        // The silent clock, where the show runs on it, `speed` times as fast, so that a test sees the show's
        // own end in seconds.
        hurrySilentClock: function (speed) {
            if (sound) {
                sound.hurry(speed);
            }
        },
    };

    loadShow()
        .then(function (compiled) {
            wasmModule = compiled;
            return prepareShow();
        })
        .then(function () {
            progress.hidden = true;
            startButton.hidden = false;
            startButton.focus();
            setState('ready');
        })
        .catch(function (error) {
            fail('The demo could not be loaded', error);
        });
})();
