// The one-file page, opened from disk (file://) with no server, in Chromium and Firefox: it loads with no
// console error, plays the show with its sound on the page's audio thread (in Firefox, which has no sound
// server here, the audio thread's code is loaded), and ends on Escape.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { SITE } from './tools.mjs';
import { collectErrors, launch, startSoundServer, waitForClock, waitForState } from './browser.mjs';

// Beside the site, in the web build's folder.
const SINGLE_PAGE = path.join(SITE, '..', 'vesperine.html');

let work;
let sound;

before(async () => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'vesperine-web-single-'));
    sound = await startSoundServer(fs.mkdtempSync(path.join(work, 'pulse-')));
});

after(async () => {
    await sound.stop();
    fs.rmSync(work, { recursive: true, force: true });
});

for (const browserName of ['chromium', 'firefox']) {
    test(`${browserName} plays the one-file page from disk`, async (t) => {
        // A copy under a name with a space, so that nothing of the page depends on where it lies.
        const folder = fs.mkdtempSync(path.join(work, 'a folder '));
        const copy = path.join(folder, 'vesperine.html');
        fs.copyFileSync(SINGLE_PAGE, copy);
        // Firefox without a sound server (see sound.test.mjs): its audio thread's code must still load.
        const browser = await launch(browserName, work, browserName === 'firefox' ? {} : sound.env);
        t.after(() => browser.close());
        const page = await browser.newPage();
        await page.setViewport({ width: 1280, height: 800 });
        const errors = collectErrors(page);
        await page.goto(pathToFileURL(copy).href);
        await waitForState(page, 'ready', 60000);
        await page.keyboard.press('Enter');
        const timing = await waitForClock(page, 50);
        t.diagnostic(`${browserName}: sound ${timing.silent ? 'silent' : timing.state}, clock ${timing.clock}`);
        if (browserName === 'firefox') {
            assert.ok(timing.sent > 0, 'the sound queue is loaded on the audio thread');
        } else {
            assert.equal(timing.silent, false, 'the sound plays on the audio thread');
        }
        await page.keyboard.press('Escape');
        await waitForState(page, 'ended', 5000);
        assert.deepEqual(errors, [], 'no console error');
    });
}
