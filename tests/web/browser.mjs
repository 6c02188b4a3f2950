// What the page tests share: a static server, the two browsers headless, a sound server with no sound card,
// a tap on everything the page sends to the audio output, and waits that poll for their condition.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

import { CHROMIUM } from './tools.mjs';

export const FIREFOX = process.env.FIREFOX || '/usr/bin/firefox-esr';
export const SOUND_RATE = 44100;

// A static server on a free port of 127.0.0.1, serving folder.
export function serve(folder) {
    return new Promise((resolve, reject) => {
        const server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', folder, '0'],
            { stdio: ['ignore', 'pipe', 'ignore'] });
        let text = '';
        server.stdout.on('data', (chunk) => {
            text += chunk;
            const found = /port (\d+)/.exec(text);
            if (found) {
                resolve({ port: Number(found[1]), stop: () => server.kill() });
            }
        });
        server.on('exit', (code) => reject(new Error(`the static server ended (${code})`)));
    });
}

// A PulseAudio server of the test's own, with one null sink and no card, in folder; its address goes to the
// browsers through PULSE_SERVER. Stopped by stop().
export async function startSoundServer(folder) {
    const socket = path.join(folder, 'pulse.sock');
    const server = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disable-shm=yes',
        '--load=module-null-sink sink_name=nothing', `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`],
    { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, HOME: folder, XDG_RUNTIME_DIR: folder } });
    let log = '';
    server.stderr.on('data', (chunk) => {
        log += chunk;
    });
    let ended = false;
    server.on('exit', () => {
        ended = true;
    });
    await waitUntil(() => fs.existsSync(socket) || ended, 10000, 'the sound server to start');
    if (ended) {
        throw new Error(`the sound server did not start:\n${log}`);
    }
    return {
        env: { PULSE_SERVER: `unix:${socket}` },
        stop: () => new Promise((resolve) => {
            if (ended) {
                resolve();
                return;
            }
            server.on('exit', resolve);
            server.kill();
        }),
    };
}

// Chromium or Firefox, headless, with a profile in folder; env adds to the browser's environment.
export function launch(browser, folder, env = {}) {
    const profile = fs.mkdtempSync(path.join(folder, `${browser}-`));
    if (browser === 'firefox') {
        return puppeteer.launch({
            browser: 'firefox',
            executablePath: FIREFOX,
            headless: true,
            userDataDir: profile,
            protocolTimeout: 60000,
            env: { ...process.env, ...env },
            extraPrefsFirefox: {
                'media.autoplay.default': 0,
                'media.autoplay.blocking_policy': 0,
                'full-screen-api.allow-trusted-requests-only': false,
            },
        });
    }
    return puppeteer.launch({
        executablePath: CHROMIUM,
        headless: true,
        userDataDir: profile,
        protocolTimeout: 60000,
        env: { ...process.env, ...env },
        args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
            '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
    });
}

// The browser's processes as they are now, its own and all their descendants: { pid, renderer } each, renderer
// telling a renderer process (WebKit's: a web process). Those that end while they are looked at are left out.
export function browserProcesses(browser) {
    const found = [];
    const pending = [String(browser.process().pid)];
    while (pending.length > 0) {
        const pid = pending.pop();
        try {
            const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
            const renderer = command.includes('--type=renderer') || command.split('\0')[0].endsWith('/WebKitWebProcess');
            pending.push(...fs.readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').split(' ').filter(Boolean));
            found.push({ pid, renderer });
        } catch {
            // ended meanwhile
        }
    }
    return found;
}

// Polls condition (a function, maybe async) every 50 ms until it is true; fails after timeout ms.
export async function waitUntil(condition, timeout, what) {
    const deadline = Date.now() + timeout;
    for (;;) {
        if (await condition()) {
            return;
        }
        if (Date.now() > deadline) {
            throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
        }
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

export async function waitForState(page, state, timeout = 20000) {
    await waitUntil(async () => (await page.evaluate(() => document.body.dataset.state)) === state, timeout,
        `the page to be ${state}`);
}

// The page's show timing (window.vesperine.timing()), once it runs and has drawn past clock `clock`.
export async function waitForClock(page, clock, timeout = 20000) {
    let timing = null;
    await waitUntil(async () => {
        timing = await page.evaluate(() => window.vesperine.timing());
        return timing !== null && timing.clock >= clock;
    }, timeout, `the show clock to reach ${clock}`);
    return timing;
}

// Console errors and page errors, collected.
export function collectErrors(page) {
    const errors = [];
    page.on('console', (message) => {
        if (message.type() === 'error') {
            errors.push(message.text());
        }
    });
    page.on('pageerror', (error) => errors.push(error.message));
    return errors;
}

// A tap on the audio output, installed before the page's own scripts: every node the page connects to its
// context's destination is also connected to a recorder on the audio thread, which counts the holes in what it
// hears (runs of exact silence of 5 ms or more between sounds) and the samples that are not exact silence, and
// notes the audio clock's frame of the first sound. window.tapFigures() gives them, one record per tapped node.
export async function installTap(page) {
    await page.evaluateOnNewDocument(() => {
        const RECORDER = `
            class Tap extends AudioWorkletProcessor {
                constructor() {
                    super();
                    this.sounding = false;
                    this.zeros = 0;
                    this.holes = 0;
                    this.longest = 0;
                    this.first = -1;
                    this.nonzero = 0;
                    this.port.onmessage = () => this.port.postMessage({
                        nonzero: this.nonzero, holes: this.holes, longest: this.longest / sampleRate, firstFrame: this.first,
                        frame: currentFrame, sampleRate,
                    });
                }
                process(inputs) {
                    const input = inputs[0][0];
                    if (!input) {
                        return true;
                    }
                    for (let i = 0; i < input.length; ++i) {
                        if (input[i] !== 0) {
                            this.nonzero += 1;
                            if (this.first < 0) {
                                this.first = currentFrame + i;
                            }
                            if (this.sounding && this.zeros >= 0.005 * sampleRate) {
                                this.holes += 1;
                                this.longest = Math.max(this.longest, this.zeros);
                            }
                            this.sounding = true;
                            this.zeros = 0;
                        } else if (this.sounding) {
                            this.zeros += 1;
                        }
                    }
                    return true;
                }
            }
            registerProcessor('test-tap', Tap);`;
        const recorder = URL.createObjectURL(new Blob([RECORDER], { type: 'text/javascript' }));
        const addModule = AudioWorklet.prototype.addModule;
        AudioWorklet.prototype.addModule = function (url, options) {
            return addModule.call(this, recorder).then(() => addModule.call(this, url, options));
        };
        const connect = AudioNode.prototype.connect;
        const taps = [];
        AudioNode.prototype.connect = function (target, ...rest) {
            if (target instanceof AudioDestinationNode) {
                const tap = new AudioWorkletNode(this.context, 'test-tap');
                connect.call(this, tap);
                connect.call(tap, target);
                taps.push(tap);
            }
            return connect.call(this, target, ...rest);
        };
        window.tapFigures = () => Promise.all(taps.map((tap) => new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error(`the tap did not answer (${tap.context.state})`)), 5000);
            tap.port.onmessage = (event) => {
                clearTimeout(timer);
                resolve(event.data);
            };
            tap.port.postMessage('figures');
        })));
    });
}

// Keeps the page's own thread busy for busyMs every everyMs, `times` times, as a slow script would.
export function hitchPage(page, busyMs, everyMs, times) {
    return page.evaluate((busy, every, count) => new Promise((resolve) => {
        let done = 0;
        const timer = setInterval(() => {
            const until = performance.now() + busy;
            while (performance.now() < until) {
                // busy
            }
            done += 1;
            if (done === count) {
                clearInterval(timer);
                resolve();
            }
        }, every);
    }), busyMs, everyMs, times);
}
