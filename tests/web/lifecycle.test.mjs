// The page's life around the show in headless Chromium: failures that say so (a missing or truncated wasm, a
// fault in the show), and ten plays in a row that keep nothing.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { SITE } from './tools.mjs';
import { browserProcesses, launch, serve, waitForClock, waitForState } from './browser.mjs';

let work;

before(() => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'vesperine-web-lifecycle-'));
});

after(() => {
    fs.rmSync(work, { recursive: true, force: true });
});

// A copy of the site whose wasm is changed by damage (a function of its bytes, null for none).
function damagedSite(name, damage) {
    const folder = path.join(work, name);
    fs.mkdirSync(folder);
    for (const file of fs.readdirSync(SITE)) {
        if (file !== 'vesperine.wasm') {
            fs.copyFileSync(path.join(SITE, file), path.join(folder, file));
        }
    }
    const wasm = damage(fs.readFileSync(path.join(SITE, 'vesperine.wasm')));
    if (wasm !== null) {
        fs.writeFileSync(path.join(folder, 'vesperine.wasm'), wasm);
    }
    return folder;
}

// The failed page: its state, its one line, and what the console had.
async function failure(page, errors) {
    await waitForState(page, 'failed', 30000);
    const alert = await page.$eval('[role="alert"]', (line) => ({ text: line.textContent, hidden: line.hidden }));
    assert.equal(alert.hidden, false, 'the line is shown');
    assert.ok(errors.some((error) => error.startsWith('vesperine: ')), 'the console has the detail');
    const shown = await page.evaluate(() => ({
        loading: !document.getElementById('progress').hidden,
        stage: !document.getElementById('stage').hidden,
    }));
    assert.deepEqual(shown, { loading: false, stage: false }, 'neither "Loading…" nor a frozen picture stays');
    return alert.text;
}

const LOAD_FAILURES = [
    { name: 'a missing wasm', damage: () => null, reason: /404/ },
    { name: 'a truncated wasm', damage: (bytes) => bytes.subarray(0, bytes.length >> 1), reason: /could not be loaded/ },
];

test('failures say so', async (t) => {
    const browser = await launch('chromium', work);
    t.after(() => browser.close());
    for (const failing of LOAD_FAILURES) {
        const server = await serve(damagedSite(failing.name.replace(/ /g, '-'), failing.damage));
        const page = await browser.newPage();
        const errors = [];
        page.on('console', (message) => errors.push(message.text()));
        await page.goto(`http://127.0.0.1:${server.port}/`);
        const line = await failure(page, errors);
        t.diagnostic(`${failing.name}: ${line}`);
        assert.match(line, failing.reason, failing.name);
        await page.close();
        server.stop();
    }

    // A fault in the show while it plays.
    const server = await serve(SITE);
    t.after(() => server.stop());
    const page = await browser.newPage();
    const errors = [];
    page.on('console', (message) => errors.push(message.text()));
    await page.goto(`http://127.0.0.1:${server.port}/`);
    await waitForState(page, 'ready', 60000);
    await page.keyboard.press('Enter');
    await waitForClock(page, 10);
    await page.evaluate(() => window.vesperine.trapNextFrame());
    const line = await failure(page, errors);
    t.diagnostic(`a trap: ${line}`);
    assert.match(line, /stopped with an error/);
});

// The renderer processes' private resident memory in bytes, after a forced garbage collection: the least
// of a few looks, as the browser's own housekeeping comes and goes.
async function rendererMemory(browser, page) {
    const session = await page.createCDPSession();
    let least = Infinity;
    for (let look = 0; look < 3; ++look) {
        await session.send('HeapProfiler.collectGarbage');
        await new Promise((resolve) => setTimeout(resolve, 300));
        let total = 0;
        for (const { pid } of browserProcesses(browser).filter((each) => each.renderer)) {
            try {
                const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
                total += Number(/RssAnon:\s+(\d+) kB/.exec(status)[1]) * 1024;
            } catch {
                // ended meanwhile
            }
        }
        least = Math.min(least, total);
    }
    await session.detach();
    return least;
}

test('ten plays in a row keep nothing', async (t) => {
    const server = await serve(SITE);
    // No spare renderer kept ready for other sites, and the first tab used: the renderers are the page's own.
    const browser = await launch('chromium', work, {}, ['--disable-features=SpareRendererForSitePerProcess']);
    t.after(async () => {
        await browser.close();
        server.stop();
    });
    const [page] = await browser.pages();
    await page.goto(`http://127.0.0.1:${server.port}/`);
    await waitForState(page, 'ready', 60000);
    // Garbage collected after every play, so that the heap does not grow to hold ten plays' garbage: what is
    // measured is what the plays keep.
    const session = await page.createCDPSession();
    const play = async () => {
        await page.keyboard.press('Enter');
        await waitForClock(page, 25);
        await page.keyboard.press('Escape');
        await waitForState(page, 'ended', 5000);
        await session.send('HeapProfiler.collectGarbage');
    };
    // Two plays first: the browser's own first-use growth (its compilers' code, its caches) comes then.
    await play();
    await play();
    const first = await rendererMemory(browser, page);
    for (let i = 0; i < 10; ++i) {
        await play();
    }
    const last = await rendererMemory(browser, page);
    const grown = (last - first) / 1048576;
    t.diagnostic(`renderer memory after two plays ${(first / 1048576).toFixed(1)} MB, ` +
        `after ten more ${(last / 1048576).toFixed(1)} MB (${grown.toFixed(1)} MB more)`);
    assert.ok(grown <= 10, `ten plays grew the renderer by ${grown.toFixed(1)} MB`);
});
