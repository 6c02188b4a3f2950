// The page in headless Chromium, from the root of a static server and from a sub-path: ready with no console
// error, Enter starts the show, its canvas shows the show's frames, its sound plays one buffer ahead of what
// is heard at most, Escape ends it and "play again" starts it again.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

import { CHROMIUM, NATIVE_CAPTURE, SITE } from './tools.mjs';

const CANVAS_WIDTH = 320;
const CANVAS_HEIGHT = 200;
const SCREEN_BAND_LINES = 40;
const CAPTURE_UNTIL_CLOCK = 1500;  // 30 s of the show, more than a test watches

let work;
let captureFolder;

// A static server on a free port of 127.0.0.1, serving folder.
function serve(folder) {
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

function launchChromium() {
    return puppeteer.launch({
        executablePath: CHROMIUM,
        headless: true,
        userDataDir: fs.mkdtempSync(path.join(work, 'profile-')),
        args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
            '--disable-component-update', '--disable-sync'],
    });
}

// The 320 x 200 canvas of a native capture at a show clock, or null when it drew no frame then.
function captureCanvas(clock) {
    const file = path.join(captureFolder, `canvas-${String(clock).padStart(5, '0')}.pgm`);
    if (!fs.existsSync(file)) {
        return null;
    }
    const bytes = fs.readFileSync(file);
    return bytes.subarray(bytes.length - CANVAS_WIDTH * CANVAS_HEIGHT);
}

// The show's clock and its canvas, read back from the page's 640 x 480 screen in one go: the even lines
// of the band that holds the canvas, every other pixel.
async function readScreen(page) {
    const shot = await page.evaluate((width, height, band) => {
        const canvas = document.getElementById('screen');
        const pixels = canvas.getContext('2d').getImageData(0, 0, 640, 480).data;
        const grey = [];
        for (let y = 0; y < height; ++y) {
            for (let x = 0; x < width; ++x) {
                grey.push(pixels[((band + 2 * y) * 640 + 2 * x) * 4]);
            }
        }
        return { clock: window.vesperine.show().audioLead().clock, grey };
    }, CANVAS_WIDTH, CANVAS_HEIGHT, SCREEN_BAND_LINES);
    return { clock: shot.clock, grey: Uint8Array.from(shot.grey) };
}

function meanDifference(a, b) {
    let sum = 0;
    for (let i = 0; i < a.length; ++i) {
        sum += Math.abs(a[i] - b[i]);
    }
    return sum / a.length;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitForState(page, state, timeout = 20000) {
    await page.waitForFunction((s) => document.body.dataset.state === s, { timeout }, state);
}

before(() => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'vesperine-web-page-'));
    captureFolder = path.join(work, 'capture');
    fs.mkdirSync(captureFolder);
    execFileSync(NATIVE_CAPTURE, ['--canvas', captureFolder, '--until', String(CAPTURE_UNTIL_CLOCK)],
        { stdio: ['ignore', 'ignore', 'pipe'] });
    // The sub-path: the site two folders down, under a name of its own.
    fs.mkdirSync(path.join(work, 'served', 'demos', 'old films'), { recursive: true });
    fs.symlinkSync(SITE, path.join(work, 'served', 'demos', 'old films', 'vesperine'));
});

after(() => {
    fs.rmSync(work, { recursive: true, force: true });
});

const PLACES = [
    { name: 'at the root of a server', folder: () => SITE, url: '/' },
    { name: 'from a sub-path', folder: () => path.join(work, 'served'), url: '/demos/old%20films/vesperine/' },
];

for (const place of PLACES) {
    test(`the page plays the show ${place.name}`, async (t) => {
        const server = await serve(place.folder());
        const browser = await launchChromium();
        t.after(async () => {
            await browser.close();
            server.stop();
        });
        const page = await browser.newPage();
        await page.setViewport({ width: 1400, height: 1000 });
        const errors = [];
        page.on('console', (message) => {
            if (message.type() === 'error') {
                errors.push(message.text());
            }
        });
        page.on('pageerror', (error) => errors.push(error.message));

        const navigated = Date.now();
        await page.goto(`http://127.0.0.1:${server.port}${place.url}`);
        await waitForState(page, 'ready', 60000);
        t.diagnostic(`navigation to ready: ${Date.now() - navigated} ms`);
        assert.deepEqual(errors, [], 'no console error while loading');
        assert.equal(await page.$eval('h1', (h) => h.textContent), 'Vesperine');

        await page.keyboard.press('Enter');
        await waitForState(page, 'playing', 5000);
        await sleep(4000);

        // The picture: the frame on the screen against the captured frames around its clock.
        const screen = await readScreen(page);
        assert.ok(screen.clock > 100, `the show has run for 2 s (clock ${screen.clock})`);
        let best = Infinity;
        for (let clock = screen.clock - 50; clock <= screen.clock + 50; ++clock) {
            const frame = captureCanvas(clock);
            if (frame) {
                best = Math.min(best, meanDifference(screen.grey, frame));
            }
        }
        const blank = meanDifference(screen.grey, new Uint8Array(screen.grey.length));
        t.diagnostic(`clock ${screen.clock}: closest captured frame differs by ${best.toFixed(2)} per pixel, ` +
            `black by ${blank.toFixed(2)}`);
        assert.ok(blank > 10, 'the screen shows a picture');
        assert.ok(best < blank / 4, 'the screen shows a frame of the show from around that clock');

        // The sound: running, and the buffer that holds the song position the picture follows starts playing
        // within one buffer of what is heard now.
        let worst = -Infinity;
        let worstTick = -Infinity;
        for (let i = 0; i < 20; ++i) {
            const lead = await page.evaluate(() => window.vesperine.show().audioLead());
            assert.equal(lead.state, 'running', 'the audio context runs');
            worst = Math.max(worst, lead.bufferAhead);
            worstTick = Math.max(worstTick, lead.tickAhead);
            assert.ok(lead.bufferAhead <= lead.buffer + 0.005,
                `the sound is queued ${lead.bufferAhead.toFixed(3)} s ahead, more than one buffer`);
            await sleep(97);
        }
        t.diagnostic(`song position ahead of the sound heard: buffer start at most ${(1000 * worst).toFixed(1)} ms, ` +
            `its tick at most ${(1000 * worstTick).toFixed(1)} ms`);

        await page.keyboard.press('Escape');
        await waitForState(page, 'ended', 5000);
        await page.click('#again');
        await waitForState(page, 'playing', 5000);
        await sleep(1000);
        assert.equal(await page.evaluate(() => document.body.dataset.state), 'playing',
            'the click on "play again" does not reach the show as the button that ends it');
        await page.mouse.click(700, 500);
        await waitForState(page, 'ended', 5000);
        assert.deepEqual(errors, [], 'no console error');
    });
}
