// The page in headless Firefox: ready with no console error, plays the show's picture on a canvas with a pixel
// for each device pixel, ends with one press of Escape in full screen, plays again and ends on a mouse button.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { SITE } from './tools.mjs';
import { collectErrors, launch, serve, waitForClock, waitForState } from './browser.mjs';
import { readPng } from './png.mjs';

let work;

before(() => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'vesperine-web-firefox-'));
});

after(() => {
    fs.rmSync(work, { recursive: true, force: true });
});

test('firefox plays the show, ends it and plays it again', async (t) => {
    const server = await serve(SITE);
    const browser = await launch('firefox', work);
    t.after(async () => {
        await browser.close();
        server.stop();
    });
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    const errors = collectErrors(page);
    await page.goto(`http://127.0.0.1:${server.port}/`);
    await waitForState(page, 'ready', 60000);
    assert.deepEqual(errors, [], 'no console error while loading');

    await page.keyboard.press('Enter');
    await waitForState(page, 'playing', 5000);
    const timing = await waitForClock(page, 100);
    t.diagnostic(`sound: ${timing.silent ? 'silent clock' : timing.state}, heard ${timing.heard} of ${timing.made}`);
    const shown = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let sum = 0;
        for (let i = 0; i < pixels.length; i += 4) {
            sum += pixels[i];
        }
        return { mean: sum / (pixels.length / 4), fullscreen: document.fullscreenElement !== null };
    });
    assert.ok(shown.mean > 2, `the screen shows a picture (mean ${shown.mean})`);
    t.diagnostic(`full screen: ${shown.fullscreen}`);
    // Full screen here is the headless screen, 1366 x 768, where the picture fills the height, smoothed.
    const place = await page.evaluate(() => window.vesperine.place());
    const shot = readPng(Buffer.from(await page.screenshot()));
    t.diagnostic(`picture at ${place.left}, ${place.top}, ${place.width} x ${place.height} (factor ${place.factor}) ` +
        `on ${shot.width} x ${shot.height}`);
    assert.deepEqual(place.screen, [shot.width, shot.height], 'the canvas has a pixel for each device pixel');

    const pressed = Date.now();
    await page.keyboard.press('Escape');
    await waitForState(page, 'ended', 5000);
    t.diagnostic(`Escape to "ended": ${Date.now() - pressed} ms (the test polls every 50 ms or so)`);
    await page.click('#again');
    await waitForState(page, 'playing', 5000);
    await waitForClock(page, 50);
    await page.mouse.click(600, 400);
    await waitForState(page, 'ended', 5000);
    assert.deepEqual(errors, [], 'no console error');
});
