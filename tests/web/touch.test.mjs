// The page on a phone, in Chromium's emulation of a touch screen at 3 device pixels per CSS pixel, with no
// element full screen (as Safari on an iPhone): it speaks of taps, not keys; a tap starts the show, which
// fills the viewport; a stray tap on the picture only shows the End button, a tap on End ends the show; a
// phone turned mid-show fits the picture again. On a desktop the same page speaks of keys.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { SITE } from './tools.mjs';
import { collectErrors, launch, serve, waitForClock, waitForState, waitUntil } from './browser.mjs';

const PHONE = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const TURNED = { ...PHONE, width: 390, height: 844 };

let work;
let server;
let browser;

before(async () => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'vesperine-web-touch-'));
    server = await serve(SITE);
    browser = await launch('chromium', work);
});

after(async () => {
    await browser?.close();
    server?.stop();
    fs.rmSync(work, { recursive: true, force: true });
});

// What the page's words show: whether the keys' and the taps' words are displayed, and the start button's.
function words(page) {
    return page.evaluate(() => ({
        keys: [...document.querySelectorAll('.keys')].some((element) => element.getClientRects().length > 0),
        taps: [...document.querySelectorAll('.taps')].some((element) => element.getClientRects().length > 0),
        start: document.getElementById('start').innerText.trim(),
    }));
}

test('on a desktop the page speaks of keys', async (t) => {
    const page = await browser.newPage();
    t.after(() => page.close());
    await page.setViewport({ width: 1280, height: 800 });
    await page.goto(`http://127.0.0.1:${server.port}/`);
    await waitForState(page, 'ready', 60000);
    assert.deepEqual(await words(page), { keys: true, taps: false, start: 'Start (Enter)' });
});

test('a phone with no element full screen: taps start the show, show End and end it there', async (t) => {
    const page = await browser.newPage();
    t.after(() => page.close());
    await page.evaluateOnNewDocument(() => {
        delete Element.prototype.requestFullscreen;
        delete Document.prototype.fullscreenEnabled;
    });
    await page.setViewport(PHONE);
    const errors = collectErrors(page);
    await page.goto(`http://127.0.0.1:${server.port}/`);
    await waitForState(page, 'ready', 60000);
    assert.deepEqual(await words(page), { keys: false, taps: true, start: 'Start' });

    await page.tap('#start');
    await waitForState(page, 'playing', 5000);
    await waitForClock(page, 25);
    const place = await page.evaluate(() => window.vesperine.place());
    t.diagnostic(`in the viewport: picture at ${place.left}, ${place.top}, ${place.width} x ${place.height} ` +
        `(factor ${place.factor}) on ${place.screen.join(' x ')}`);
    assert.deepEqual(place.screen, [2532, 1170], 'the stage fills the viewport, a pixel for each device pixel');
    assert.equal(place.factor, 2);

    // A stray tap on the picture: the show goes on, with the End button shown.
    await page.touchscreen.tap(422, 195);
    const tapped = await page.evaluate(() => window.vesperine.timing().clock);
    await waitForClock(page, tapped + 25);
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'playing', 'a tap does not end the show');
    assert.equal(await page.$eval('#stop', (button) => button.hidden), false, 'the End button is shown');

    // Turned: the picture fits the new shape.
    await page.setViewport(TURNED);
    await waitUntil(async () => {
        const turned = await page.evaluate(() => window.vesperine.place());
        return turned.screen[0] === 1170 && turned.screen[1] === 2532;
    }, 5000, 'the picture fitted to the turned phone');
    const turned = await page.evaluate(() => window.vesperine.place());
    assert.deepEqual([turned.width, turned.height, turned.factor], [1170, 731, 0]);

    await page.touchscreen.tap(195, 422);
    await page.tap('#stop');
    await waitForState(page, 'ended', 5000);
    assert.deepEqual(errors, [], 'no console error');
});
