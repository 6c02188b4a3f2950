// The page's sound through a real sound server (PulseAudio with a null sink), in Chromium and Firefox: no hole
// in what reaches the audio output in steady play, while the page's thread is busy 150 ms of every 500 ms, or
// after it stalls for 400 ms; the picture at the sound heard from the first frame on; a page hidden for ten
// seconds pauses and goes on in step. Without a sound server, Firefox's output never starts: the show runs
// on its silent clock, says so, and ends by itself.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { NATIVE_CAPTURE, SITE } from './tools.mjs';
import {
    SOUND_RATE, collectErrors, hitchPage, installTap, launch, serve, startSoundServer, waitForClock, waitForState,
    waitUntil,
} from './browser.mjs';

const FRAME_S = 0.04;
const HIDDEN_MS = 10000;

let work;
let server;
let firstSound;  // the stream sample of the show's first sound that is not exact silence

before(async () => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'vesperine-web-sound-'));
    const wav = path.join(work, 'show.wav');
    execFileSync(NATIVE_CAPTURE, ['--wav', wav, '--until', '100'], { stdio: ['ignore', 'ignore', 'pipe'] });
    const samples = new Int16Array(fs.readFileSync(wav).buffer.slice(44));
    firstSound = samples.findIndex((sample) => sample !== 0);
    server = await serve(SITE);
});

after(() => {
    server.stop();
    fs.rmSync(work, { recursive: true, force: true });
});

// How far the picture was from the sound coming out when it was drawn, in seconds (positive: the picture is
// behind), by the tap's record of when the show's first sound passed it and the audio clock at the moment the
// frame was drawn, reckoned as the page reckons it: from the output timestamp, and in Firefox from the audio
// clock's own time (Firefox's timestamp asks the audio backend for its latency on the page's thread, which can
// hang the page for good; the page does not ask, and neither does the test). Up to a frame step (40 ms) behind,
// as a frame stays until the next one is due, with 10 ms beside.
function pictureBehindSound(page, browserName) {
    return page.evaluate(async (first, firefox) => {
        const timing = window.vesperine.timing();
        const context = window.tapContexts[0];
        const stamp = firefox ? { contextTime: context.currentTime, performanceTime: performance.now() }
            : context.getOutputTimestamp();
        const drawn = stamp.contextTime + (timing.drawnAt - stamp.performanceTime) / 1000;
        const taps = await window.tapFigures();
        const heard = first + drawn * context.sampleRate - taps[0].firstFrame;
        return { behind: heard / context.sampleRate - timing.clock * 0.02, timing, taps };
    }, firstSound, browserName === 'firefox');
}

async function holes(page) {
    const taps = await page.evaluate(() => window.tapFigures());
    assert.equal(taps.length, 1, 'the page sends one stream to the audio output');
    return taps[0];
}

for (const browserName of ['chromium', 'firefox']) {
    test(`${browserName}: the sound has no hole and the picture follows it`, async (t) => {
        const folder = fs.mkdtempSync(path.join(work, 'pulse-'));
        const sound = await startSoundServer(folder);
        const browser = await launch(browserName, work, sound.env);
        t.after(async () => {
            await browser.close();
            await sound.stop();
        });
        const page = await browser.newPage();
        await page.setViewport({ width: 1280, height: 800 });
        const errors = collectErrors(page);
        await installTap(page);
        await page.evaluateOnNewDocument(() => {
            const connect = AudioNode.prototype.connect;
            window.tapContexts = [];
            AudioNode.prototype.connect = function (...args) {
                window.tapContexts.push(this.context);
                return connect.apply(this, args);
            };
        });
        await page.goto(`http://127.0.0.1:${server.port}/`);
        await waitForState(page, 'ready', 60000);
        await page.keyboard.press('Enter');
        await waitForState(page, 'playing', 5000);

        // From the first frame on, the picture is within a frame of the sound heard.
        if ((await waitForClock(page, 2, 10000)).silent) {
            // The page's rule on an output that does not start within two seconds, which a machine under heavy
            // load can meet: nothing of the sound's timing to measure then.
            t.skip('the audio output did not start within two seconds; the show went on silent');
            return;
        }
        let worst = 0;
        for (let i = 0; i < 20; ++i) {
            const { behind, timing } = await pictureBehindSound(page, browserName);
            assert.equal(timing.silent, false, 'the sound plays');
            worst = Math.max(worst, Math.abs(behind));
            assert.ok(Math.abs(behind) <= FRAME_S + 0.01,
                `the picture at clock ${timing.clock} is ${(behind * 1000).toFixed(1)} ms behind the sound heard`);
        }
        t.diagnostic(`picture against the sound heard in the first second: at most ${(worst * 1000).toFixed(1)} ms`);

        // Steady play, the hitch pattern, one stall: no hole.
        await waitForClock(page, 150);
        assert.equal((await holes(page)).holes, 0, 'no hole in steady play');
        await hitchPage(page, 150, 500, 10);
        assert.equal((await holes(page)).holes, 0, 'no hole while the page is busy 150 ms of every 500 ms');
        await hitchPage(page, 400, 10, 1);
        const stalled = await page.evaluate(() => window.vesperine.timing().clock);
        await waitForClock(page, stalled + 25);
        const figures = await holes(page);
        assert.equal(figures.holes, 0, `no hole after a stall of 400 ms (longest ${figures.longest} s)`);
        const { behind } = await pictureBehindSound(page, browserName);
        assert.ok(Math.abs(behind) <= FRAME_S + 0.01,
            `the picture back at the sound within a second (${behind} s)`);


        // Hidden for ten seconds behind another tab: sound and picture pause together, and when the page is
        // shown again both go on from there, in step within a second, with no hole.
        const other = await browser.newPage();
        await other.bringToFront();
        await waitUntil(() => page.evaluate(() => document.hidden), 5000, 'the page to be hidden');
        const hidden = await page.evaluate(() => window.vesperine.timing());
        await new Promise((resolve) => setTimeout(resolve, HIDDEN_MS));
        const still = await page.evaluate(() => window.vesperine.timing());
        assert.ok(still.heard - hidden.heard < 0.5 * SOUND_RATE, 'the sound paused while hidden');
        await page.bringToFront();
        await other.close();
        await waitForClock(page, still.clock + 50);
        const back = await pictureBehindSound(page, browserName);
        assert.ok(Math.abs(back.behind) <= FRAME_S + 0.01,
            `the picture back at the sound (${back.behind} s)`);
        assert.equal(back.taps[0].holes, 0, 'no hole after the page was hidden');
        assert.deepEqual(errors, [], 'no console error');
    });
}

test('firefox without a sound server: the silent clock, said on the page, to the show\'s end', async (t) => {
    const folder = fs.mkdtempSync(path.join(work, 'no-sound-'));
    const browser = await launch('firefox', work, { PULSE_SERVER: `unix:${path.join(folder, 'nothing.sock')}` });
    t.after(() => browser.close());
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.port}/`);
    await waitForState(page, 'ready', 60000);
    await page.keyboard.press('Enter');
    await waitForState(page, 'playing', 5000);
    await waitUntil(() => page.$eval('#notice', (notice) => !notice.hidden), 5000, 'the line that says so');
    const line = await page.$eval('#notice', (notice) => notice.textContent);
    t.diagnostic(line);
    assert.match(line, /^No sound/);
    const start = await waitForClock(page, 2);
    const started = Date.now();
    const later = await waitForClock(page, start.clock + 100);
    const elapsed = (Date.now() - started) / 1000;
    assert.ok(later.silent, 'the silent clock');
    assert.ok(Math.abs((later.clock - start.clock) * 0.02 - elapsed) < 0.5,
        `the silent clock keeps time (${later.clock - start.clock} units in ${elapsed} s)`);
    assert.ok(later.position > 0, 'the song moves on');

    // The show ends by itself, as it does with sound: on a silent clock ten times as fast, in some 18 s.
    await page.evaluate(() => window.vesperine.hurrySilentClock(10));
    await waitForState(page, 'ended', 120000);
    const ending = await page.$eval('#end', (end) => !end.hidden);
    assert.ok(ending, '"play again" is offered');
});
