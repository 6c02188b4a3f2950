// The page in headless Chromium, from the root of a static server and from a sub-path: ready with no console
// error, Enter starts the show, its canvas shows the frame that the capture draws at the same show clock, its
// sound is queued half a second or more ahead of what is heard, Escape ends it and "play again" starts it
// again. Also: the picture's size and place on screens of several sizes and pixel ratios, the failures that
// the page must tell, and ten plays that keep nothing.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { NATIVE_CAPTURE, SITE } from './tools.mjs';
import { SOUND_RATE, collectErrors, launch, serve, waitForClock, waitForState, waitUntil } from './browser.mjs';
import { readPng } from './png.mjs';
import { CANVAS_HEIGHT, CANVAS_WIDTH, captureCanvas as captureCanvasIn, meanDifference, readScreen, unevenShowPixels }
    from './screen.mjs';

const CAPTURE_UNTIL_CLOCK = 500;  // 10 s of the show, more than a test watches

let work;
let captureFolder;

// The 320 x 200 canvas of the native capture at a show clock, or null when it drew no frame then.
function captureCanvas(clock) {
    return captureCanvasIn(captureFolder, clock);
}

// What the screen shows, from a screenshot, where the picture is shown at a whole factor: its canvas (the even
// lines' blocks) and the number of show pixels that are not an even block of one colour on the screen.
async function readShownPicture(page) {
    const place = await page.evaluate(() => window.vesperine.place());
    const { left, top, factor } = place;
    const shot = readPng(Buffer.from(await page.screenshot()));
    // Canvas pixel (x, y) is show pixel (2x, 2y) of 640 x 400, which covers factor x factor screen pixels.
    const grey = new Uint8Array(CANVAS_WIDTH * CANVAS_HEIGHT);
    for (let y = 0; y < CANVAS_HEIGHT; ++y) {
        for (let x = 0; x < CANVAS_WIDTH; ++x) {
            const corner = (top + 2 * y * factor) * shot.width + left + 2 * x * factor;
            grey[y * CANVAS_WIDTH + x] = shot.pixels[corner * shot.channels];
        }
    }
    return { factor, grey, uneven: unevenShowPixels(shot, place) };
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
        const browser = await launch('chromium', work);
        t.after(async () => {
            await browser.close();
            server.stop();
        });
        const page = await browser.newPage();
        await page.setViewport({ width: 1400, height: 1000 });
        const errors = collectErrors(page);

        const navigated = Date.now();
        await page.goto(`http://127.0.0.1:${server.port}${place.url}`);
        await waitForState(page, 'ready', 60000);
        t.diagnostic(`navigation to ready: ${Date.now() - navigated} ms`);
        assert.deepEqual(errors, [], 'no console error while loading');
        assert.equal(await page.$eval('h1', (h) => h.textContent), 'Vesperine');

        await page.keyboard.press('Enter');
        await waitForState(page, 'playing', 5000);
        await waitForClock(page, 150);

        // The picture: the frame on the screen is the capture's frame at the same clock, near enough; the
        // frames of a second before or after differ more.
        const screen = await readScreen(page);
        const differences = new Map();
        for (let clock = screen.clock - 50; clock <= screen.clock + 50; ++clock) {
            const frame = captureCanvas(clock);
            if (frame) {
                differences.set(clock, meanDifference(screen.grey, frame));
            }
        }
        const blank = meanDifference(screen.grey, new Uint8Array(screen.grey.length));
        const best = [...differences.entries()].reduce((a, b) => (b[1] < a[1] ? b : a));
        t.diagnostic(`clock ${screen.clock}: closest captured frame at clock ${best[0]} differs by ` +
            `${best[1].toFixed(2)} per pixel, black by ${blank.toFixed(2)}`);
        assert.ok(blank > 10, 'the screen shows a picture');
        assert.ok(Math.abs(best[0] - screen.clock) <= 2, 'the screen shows the frame of its own clock');

        // And on the screen itself: every show pixel an even square of screen pixels, and the picture the
        // capture's frame of a clock the page was at in the last second, near enough (the page renders at the
        // clocks it wakes at, the capture at every other one; a screenshot takes a while on a busy machine, and
        // the frame's timing is the sound tests' concern), far nearer than the frame a second before it.
        const shown = await readShownPicture(page);
        const clockAfter = (await page.evaluate(() => window.vesperine.timing())).clock;
        let nearest = { clock: null, difference: Infinity };
        for (let clock = clockAfter - 50; clock <= clockAfter; ++clock) {
            const frame = captureCanvas(clock);
            const difference = frame ? meanDifference(shown.grey, frame) : Infinity;
            if (difference < nearest.difference) {
                nearest = { clock, difference };
            }
        }
        const secondBefore = meanDifference(shown.grey, captureCanvas(nearest.clock - 50));
        t.diagnostic(`screenshot at ${shown.factor}x: ${shown.uneven} uneven show pixels; nearest the capture's ` +
            `frame of clock ${nearest.clock} (the page at ${clockAfter} after it), by ${nearest.difference.toFixed(2)} ` +
            `per pixel, the frame a second before by ${secondBefore.toFixed(2)}`);
        assert.equal(shown.factor, 2);
        assert.equal(shown.uneven, 0, 'every show pixel is an even square on the screen');
        assert.ok(nearest.difference < secondBefore / 4, 'the screen shows the frame of the page\'s clock');

        // The sound: playing, fed half a second or more ahead of what is heard, and the picture drawn from the
        // sample heard.
        await waitUntil(async () => {
            const timing = await page.evaluate(() => window.vesperine.timing());
            return timing.made - timing.heard >= SOUND_RATE / 2;
        }, 5000, 'the sound queued half a second ahead');
        const timing = await page.evaluate(() => window.vesperine.timing());
        t.diagnostic(`sound made ${((timing.made - timing.heard) / SOUND_RATE).toFixed(3)} s ahead of the sample ` +
            `heard; picture at clock ${timing.clock}, heard ${(timing.heard / SOUND_RATE).toFixed(3)} s`);
        assert.equal(timing.state, 'running', 'the audio context runs');
        assert.equal(timing.silent, false);
        assert.ok(Math.abs(timing.clock * 0.02 - timing.heard / SOUND_RATE) < 0.1,
            'the picture is at the sound heard');

        await page.keyboard.press('Escape');
        await waitForState(page, 'ended', 5000);
        await page.click('#again');
        await waitForState(page, 'playing', 5000);
        await waitForClock(page, 50);
        assert.equal(await page.evaluate(() => document.body.dataset.state), 'playing',
            'the click on "play again" does not reach the show as the button that ends it');
        await page.mouse.click(700, 500);
        await waitForState(page, 'ended', 5000);
        assert.deepEqual(errors, [], 'no console error');
    });
}

// Screens in CSS pixels with their pixel ratio, phones, tablets and desktops: the largest whole factor of
// 640 x 400 in device pixels (`factor`), or, where that leaves more than a third of the height unused, the
// largest picture that fits, smoothed (factor 0); `shown` is its size in device pixels.
const SCREENS = [
    { width: 390, height: 844, ratio: 3, factor: 0, shown: [1170, 731] },
    { width: 844, height: 390, ratio: 3, factor: 2, shown: [1280, 800] },
    { width: 915, height: 412, ratio: 2.625, factor: 2, shown: [1280, 800] },
    { width: 1024, height: 768, ratio: 2, factor: 3, shown: [1920, 1200] },
    { width: 1024, height: 640, ratio: 1.25, factor: 2, shown: [1280, 800] },
    { width: 1366, height: 768, ratio: 1, factor: 0, shown: [1229, 768] },
    { width: 1280, height: 800, ratio: 1, factor: 2, shown: [1280, 800] },
    { width: 1280, height: 800, ratio: 1.25, factor: 2, shown: [1280, 800] },
    { width: 1280, height: 800, ratio: 1.5, factor: 3, shown: [1920, 1200] },
    { width: 1536, height: 864, ratio: 1.25, factor: 2, shown: [1280, 800] },
    { width: 1920, height: 1080, ratio: 1, factor: 2, shown: [1280, 800] },
    { width: 1920, height: 1200, ratio: 1, factor: 3, shown: [1920, 1200] },
];

// What is wrong with the picture on a screen, from a screenshot (device pixels) and the place the page
// gives: nothing once it has settled. The screen's canvas has a pixel for each device pixel, the picture is
// centred at the size the screen calls for, everything around it is black, and at a whole factor every show
// pixel is an even square of device pixels.
function pictureFaults(screen, shot, placed) {
    if (!placed) {
        return ['not placed'];
    }
    const found = [];
    if (placed.screen[0] !== shot.width || placed.screen[1] !== shot.height) {
        found.push(`a canvas of ${placed.screen} on ${shot.width} x ${shot.height} device pixels`);
        return found;
    }
    if (placed.factor !== screen.factor || placed.width !== screen.shown[0] || placed.height !== screen.shown[1]) {
        found.push(`shown at ${placed.width} x ${placed.height}, factor ${placed.factor}`);
    }
    if (placed.left !== Math.floor((shot.width - placed.width) / 2) ||
        placed.top !== Math.floor((shot.height - placed.height) / 2)) {
        found.push(`not centred (${placed.left}, ${placed.top})`);
    }
    let lit = 0;
    for (let y = 0; y < shot.height; ++y) {
        const inside = y >= placed.top && y < placed.top + placed.height;
        for (let x = 0; x < shot.width; ++x) {
            if (inside && x >= placed.left && x < placed.left + placed.width) {
                continue;
            }
            const at = (y * shot.width + x) * shot.channels;
            lit += shot.pixels[at] + shot.pixels[at + 1] + shot.pixels[at + 2] > 0 ? 1 : 0;
        }
    }
    if (lit > 0) {
        found.push(`${lit} device pixels lit around the picture`);
    }
    if (placed.factor > 0) {
        const uneven = unevenShowPixels(shot, placed);
        if (uneven > 0) {
            found.push(`${uneven} show pixels split between device pixels`);
        }
    }
    return found;
}

test('the picture lands on whole device pixels on phones, tablets and desktops', async (t) => {
    const server = await serve(SITE);
    const browser = await launch('chromium', work);
    t.after(async () => {
        await browser.close();
        server.stop();
    });
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.port}/`);
    await waitForState(page, 'ready', 60000);
    await page.keyboard.press('Enter');
    await waitForState(page, 'playing', 5000);
    await waitForClock(page, 100);
    for (const screen of SCREENS) {
        await page.setViewport({ width: screen.width, height: screen.height, deviceScaleFactor: screen.ratio });
        const name = `${screen.width} x ${screen.height} at ${screen.ratio}`;
        let found = [];
        await waitUntil(async () => {
            const viewport = await page.evaluate(() => [window.innerWidth, window.innerHeight, window.devicePixelRatio]);
            if (viewport[0] !== screen.width || viewport[1] !== screen.height || viewport[2] !== screen.ratio) {
                found = [`the viewport is not set yet (${viewport})`];
                return false;
            }
            const shot = readPng(Buffer.from(await page.screenshot()));
            found = pictureFaults(screen, shot, await page.evaluate(() => window.vesperine.place()));
            return found.length === 0;
        }, 10000, `the picture placed on ${name}`).catch(() => {});
        assert.deepEqual(found, [], name);
    }
});
