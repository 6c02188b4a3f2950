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
import { SOUND_RATE, installTap, serve, startSoundServer, waitForClock, waitForState } from './browser.mjs';
import { readPng } from './png.mjs';
import { captureCanvas, meanDifference, readScreen, unevenShowPixels } from './screen.mjs';
import { launchWebKit, startXServer } from './webkit.mjs';

const SCREEN = { width: 1280, height: 800 };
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
        const frame = captureCanvas(captureFolder, clock);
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
    const uneven = unevenShowPixels(shot, { left: 0, top: 0, factor: 2 });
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
