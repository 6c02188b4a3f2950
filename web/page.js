// The page around the show: loads the WebAssembly show with a progress line, starts it on Enter or a click
// (a browser plays sound only after a gesture), scales its canvas, and offers "play again" when it ends.
// document.body.dataset.state tells where it is: loading, ready, playing or ended.
'use strict';

(function () {
    var SCREEN_WIDTH = 640;
    var SCREEN_HEIGHT = 480;

    var body = document.body;
    var intro = document.getElementById('intro');
    var progress = document.getElementById('progress');
    var startButton = document.getElementById('start');
    var stage = document.getElementById('stage');
    var frame = document.getElementById('frame');
    var canvas = document.getElementById('screen');
    var end = document.getElementById('end');
    var againButton = document.getElementById('again');

    var wasmModule = null;  // compiled once, instantiated afresh for every showing
    var show = null;        // the instance that the next start runs, or the one running
    var running = false;

    function setState(state) {
        body.dataset.state = state;
    }

    function fail(message) {
        progress.textContent = message;
        console.error('vesperine: ' + message);
    }

    // Files are named relative to this script, so the page works from any folder of any static server.
    var base = document.currentScript.src.replace(/[^/]*$/, '');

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

    // The largest whole multiple of 640 x 480 that fits the window; below 640 x 480 the canvas shrinks to fit.
    function fitCanvas() {
        var scale = Math.min(window.innerWidth / SCREEN_WIDTH, window.innerHeight / SCREEN_HEIGHT);
        if (scale >= 1) {
            scale = Math.floor(scale);
        }
        frame.style.width = Math.floor(SCREEN_WIDTH * scale) + 'px';
        frame.style.height = Math.floor(SCREEN_HEIGHT * scale) + 'px';
    }

    // A fresh instance of the show, ready for callMain: memory, player and effects all at their start.
    function prepareShow() {
        show = null;
        // A canvas of its own, so that nothing of an earlier showing's input handling stays attached to it.
        var fresh = canvas.cloneNode(false);
        frame.replaceChild(fresh, canvas);
        canvas = fresh;
        return createVesperine({
            canvas: canvas,
            // One buffer queued ahead of the one playing: the picture leads the sound as on a sound card.
            SDL_numSimultaneouslyQueuedBuffers: 1,
            // Keys go to the show only while it runs; the page's own keys are handled here.
            keyboardListeningElement: canvas,
            instantiateWasm: function (imports, done) {
                WebAssembly.instantiate(wasmModule, imports).then(function (instance) {
                    done(instance);
                });
                return {};
            },
            print: function (text) {
                console.log(text);
            },
            printErr: function (text) {
                console.warn(text);
            },
            onExit: showEnded,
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
            // With the keyboard locked, Escape reaches the show instead of leaving full screen.
            if (navigator.keyboard && navigator.keyboard.lock) {
                return navigator.keyboard.lock(['Escape']);
            }
        }).catch(function () {
            // Full screen is a courtesy: the show runs in the page as well.
        });
    }

    function startShow() {
        if (running || !show) {
            return;
        }
        running = true;
        intro.hidden = true;
        end.hidden = true;
        stage.hidden = false;
        fitCanvas();
        enterFullscreen();
        canvas.focus();
        setState('playing');
        // Called within the gesture, so the show's audio context may play at once.
        show.callMain([]);
    }

    function showEnded() {
        var finished = show;
        running = false;
        var context = finished && finished.audioContext();
        if (context) {
            context.close();
        }
        if (document.fullscreenElement) {
            document.exitFullscreen().catch(function () {});
        }
        stage.hidden = true;
        end.hidden = false;
        againButton.disabled = true;
        prepareShow().then(function () {
            againButton.disabled = false;
            againButton.focus();
            setState('ended');
        });
    }

    // Enter starts the show (or starts it again); repeats of a held key do not.
    document.addEventListener('keydown', function (event) {
        if (event.key !== 'Enter' || event.repeat || running) {
            return;
        }
        var state = body.dataset.state;
        if (state === 'ready' || state === 'ended') {
            event.preventDefault();
            startShow();
        }
    });
    // A click starts it once the button is released, so no button press reaches the show.
    startButton.addEventListener('click', startShow);
    againButton.addEventListener('click', startShow);
    window.addEventListener('resize', fitCanvas);
    // The show hears the keys while its canvas has the focus; a click beside the canvas gives it back.
    stage.addEventListener('mousedown', function (event) {
        if (event.target !== canvas) {
            event.preventDefault();
            canvas.focus();
        }
    });

    // For pages that embed the show and for its tests: the instance that runs or runs next, whose
    // audioContext() and audioLead() tell how its sound goes.
    window.vesperine = {
        show: function () {
            return show;
        },
    };

    Promise.all([fetchWithProgress(base + 'vesperine.wasm').then(WebAssembly.compile), loadScript(base + 'vesperine.js')])
        .then(function (loaded) {
            wasmModule = loaded[0];
            return prepareShow();
        })
        .then(function () {
            progress.hidden = true;
            startButton.hidden = false;
            startButton.focus();
            setState('ready');
        })
        .catch(function (error) {
            fail('The demo could not be loaded: ' + error.message);
        });
})();
