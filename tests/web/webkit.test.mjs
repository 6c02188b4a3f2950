// The page in WebKit (WebKitGTK's MiniBrowser through WebKitWebDriver, on a virtual X server of 1280 x 800,
// with a PulseAudio null sink): ready, plays with its sound in full screen from the first start, shows the
// capture's frame of its clock with every show pixel an even square, ends on one Escape, plays again and
// ends on a mouse button; and the one-file page plays from disk with its sound.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { NATIVE_CAPTURE, SITE } from './tools.mjs';
import { SOUND_RATE, installTap, serve, startSoundServer, waitUntil } from './browser.mjs';
import { readPng } from './png.mjs';
import { launchWebKit, startXServer } from './webkit.mjs';

const SCREEN = { width: 1280, height: 800 };
const CANVAS_WIDTH = 320;
const CANVAS_HEIGHT = 200;
const CAPTURE_UNTIL_CLOCK = 300;

let work;
let captureFolder;
let xServer;
let sound;

before(async () => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'vesperine-web-webkit-'));
    captureFolder = path.join(work, 'capture');
    fs.mkdirSync(captureFolder);
    execFileSync(NATIVE_CAPTURE, ['--canvas', captureFolder, '--until', String(CAPTURE_UNTIL_CLOCK)],
        { stdio: ['ignore', 'ignore', 'pipe'] });
    xServer = await startXServer(work, SCREEN.width, SCREEN.height);
    sound = await startSoundServer(fs.mkdtempSync(path.join(work, 'pulse-')));
});

after(async () => {
    await sound?.stop();
    await xServer?.stop();
    fs.rmSync(work, { recursive: true, force: true });
});

// WebKit with its window the size of the screen, so that the page's viewport is the screen's size in full
// screen; stopped with the test.
async function openWebKit(t) {
    const browser = await launchWebKit(fs.mkdtempSync(path.join(work, 'webkit-')), xServer.display, sound.env);
    t.after(() => browser.quit());
    await browser.setWindowRect({ x: 0, y: 0, ...SCREEN });
    return browser;
}

function state(browser) {
    return browser.evaluate(() => document.body.dataset.state);
}

async function waitForState(browser, wanted, timeout) {
    await waitUntil(async () => (await state(browser)) === wanted, timeout, `the page to be ${wanted}`);
}

async function waitForClock(browser, clock, timeout = 20000) {
    let timing = null;
    await waitUntil(async () => {
        timing = await browser.evaluate(() => window.vesperine.timing());
        return timing !== null && timing.clock >= clock;
    }, timeout, `the show clock to reach ${clock}`);
    return timing;
}

// The page's errors from now on (WebDriver has no console to read): window.pageErrors().
function watchErrors(browser) {
    return browser.evaluate(() => {
        const errors = [];
        const error = console.error;
        console.error = (...args) => {
            errors.push(args.join(' '));
            error.apply(console, args);
        };
        window.addEventListener('error', (event) => errors.push(event.message));
        window.addEventListener('unhandledrejection', (event) => errors.push(String(event.reason)));
        window.pageErrors = () => errors;
    });
}

// The 320 x 200 canvas of the capture at a show clock, or null when it drew no frame then.
function captureCanvas(clock) {
    const file = path.join(captureFolder, `canvas-${String(clock).padStart(5, '0')}.pgm`);
    if (!fs.existsSync(file)) {
        return null;
    }
    const bytes = fs.readFileSync(file);
    return bytes.subarray(bytes.length - CANVAS_WIDTH * CANVAS_HEIGHT);
}

function meanDifference(a, b) {
    let sum = 0;
    for (let i = 0; i < a.length; ++i) {
        sum += Math.abs(a[i] - b[i]);
    }
    return sum / a.length;
}

// The show's clock and its canvas, read back in one go from the picture as the show gave it (320 x 400, a
// canvas row on two lines): its even lines are the canvas.
async function readScreen(browser) {
    const shot = await browser.evaluate((width, height) => {
        const canvas = document.getElementById('picture');
        const pixels = canvas.getContext('2d').getImageData(0, 0, width, 2 * height).data;
        const grey = [];
        for (let y = 0; y < height; ++y) {
            for (let x = 0; x < width; ++x) {
                grey.push(pixels[(2 * y * width + x) * 4]);
            }
        }
        return { clock: window.vesperine.timing().clock, grey };
    }, CANVAS_WIDTH, CANVAS_HEIGHT);
    return { clock: shot.clock, grey: Uint8Array.from(shot.grey) };
}

// The show pixels that are not an even square of one colour in a screenshot, with the picture shown at
// `factor` from (left, top) in device pixels.
function unevenShowPixels(shot, left, top, factor) {
    let uneven = 0;
    for (let y = 0; y < 400; ++y) {
        for (let x = 0; x < 640; ++x) {
            const corner = ((top + y * factor) * shot.width + left + x * factor) * shot.channels;
            let even = true;
            for (let dy = 0; dy < factor && even; ++dy) {
                for (let dx = 0; dx < factor && even; ++dx) {
                    const at = corner + (dy * shot.width + dx) * shot.channels;
                    even = shot.pixels[at] === shot.pixels[corner] && shot.pixels[at + 1] === shot.pixels[corner + 1] &&
                        shot.pixels[at + 2] === shot.pixels[corner + 2];
                }
            }
            uneven += even ? 0 : 1;
        }
    }
    return uneven;
}

test('webkit plays the show with its sound in full screen, ends it on one Escape and plays it again', async (t) => {
    const server = await serve(SITE);
    t.after(() => server.stop());
    const browser = await openWebKit(t);
    await browser.goto(`http://127.0.0.1:${server.port}/`);
    await waitForState(browser, 'ready', 60000);
    await watchErrors(browser);
    // The tap goes in before the page makes its audio output, at the start.
    await installTap({ evaluateOnNewDocument: (tap) => browser.evaluate(tap) });

    await browser.press('Enter');
    await waitForState(browser, 'playing', 5000);
    const started = await waitForClock(browser, 100);
    assert.equal(started.silent, false, 'the sound plays from the first start');
    assert.equal(started.state, 'running');
    const [tap] = await browser.evaluate(() => window.tapFigures());
    t.diagnostic(`sound: ${(tap.nonzero / SOUND_RATE).toFixed(2)} s of samples that are not silence, ` +
        `${tap.holes} holes; heard ${(started.heard / SOUND_RATE).toFixed(2)} s at clock ${started.clock}`);
    assert.ok(tap.nonzero > SOUND_RATE, 'the audio output got the show\'s sound');
    const shown = await browser.evaluate(() => ({
        fullscreen: document.fullscreenElement !== null, viewport: [window.innerWidth, window.innerHeight],
    }));
    assert.deepEqual(shown, { fullscreen: true, viewport: [SCREEN.width, SCREEN.height] }, 'full screen');

    // The picture: the capture's frame of the page's clock, and on the screen every show pixel an even square.
    const screen = await readScreen(browser);
    let nearest = { clock: null, difference: Infinity };
    for (let clock = screen.clock - 50; clock <= screen.clock + 50; ++clock) {
        const frame = captureCanvas(clock);
        const difference = frame ? meanDifference(screen.grey, frame) : Infinity;
        if (difference < nearest.difference) {
            nearest = { clock, difference };
        }
    }
    t.diagnostic(`clock ${screen.clock}: closest captured frame at clock ${nearest.clock}, differs by ` +
        `${nearest.difference.toFixed(2)} per pixel`);
    assert.ok(Math.abs(nearest.clock - screen.clock) <= 2, 'the screen shows the frame of its own clock');
    const shot = readPng(await browser.screenshot());
    assert.deepEqual([shot.width, shot.height], [SCREEN.width, SCREEN.height]);
    const uneven = unevenShowPixels(shot, 0, 0, 2);
    assert.equal(uneven, 0, 'every show pixel is an even square on the screen');

    // One Escape in full screen ends the show: the page's own time from the key to the stage put away.
    await browser.evaluate(() => {
        window.escapeTimes = {};
        document.addEventListener('keyup', () => {
            window.escapeTimes.key ??= performance.now();
        }, true);
        new MutationObserver(() => {
            window.escapeTimes.stopped ??= performance.now();
        }).observe(document.getElementById('stage'), { attributes: true, attributeFilter: ['hidden'] });
    });
    await browser.press('Escape');
    await waitForState(browser, 'ended', 5000);
    const times = await browser.evaluate(() => window.escapeTimes);
    t.diagnostic(`Escape's going up to the show stopped: ${(times.stopped - times.key).toFixed(1)} ms`);

    // Again, and a mouse button ends it.
    const again = await browser.evaluate(() => {
        const box = document.getElementById('again').getBoundingClientRect();
        return [box.left + box.width / 2, box.top + box.height / 2];
    });
    await browser.click(...again);
    await waitForState(browser, 'playing', 5000);
    const replay = await waitForClock(browser, 50);
    assert.equal(replay.silent, false, 'the sound plays again');
    assert.equal(await state(browser), 'playing', 'the click on "play again" does not end the show');
    await browser.click(SCREEN.width / 2, SCREEN.height / 2);
    await waitForState(browser, 'ended', 5000);
    assert.deepEqual(await browser.evaluate(() => window.pageErrors()), [], 'no error on the page');
});

test('webkit plays the one-file page from disk with its sound', async (t) => {
    const folder = fs.mkdtempSync(path.join(work, 'a folder '));
    const copy = path.join(folder, 'vesperine.html');
    fs.copyFileSync(path.join(SITE, '..', 'vesperine.html'), copy);
    const browser = await openWebKit(t);
    await browser.goto(pathToFileURL(copy).href);
    await waitForState(browser, 'ready', 60000);
    await watchErrors(browser);
    await browser.press('Enter');
    const timing = await waitForClock(browser, 50);
    t.diagnostic(`sound ${timing.silent ? 'silent' : timing.state}, clock ${timing.clock}`);
    assert.equal(timing.silent, false, 'the sound plays on the audio thread');
    await browser.press('Escape');
    await waitForState(browser, 'ended', 5000);
    assert.deepEqual(await browser.evaluate(() => window.pageErrors()), [], 'no error on the page');
});
