// What the page costs against the show's own video: the page plays, then the video of the same show (the native
// capture's, enlarged 2x to 1280 x 960) in a <video> element, each at 1280 x 960 in a fresh browser, and the
// CPU time of all the browser's processes, and of its renderers alone, is counted over the same stretch of
// play. In headless Chromium (the capture's MP4) and in WebKit (WebKitGTK through its WebDriver on a virtual
// X server, drawing with software GL; the same video as WebM, VP8 and Opus, which Debian's GStreamer plays
// without further plugins). Prints the share of one core for each, with the load average beside them.
//
//   node bench/web/page_cpu.mjs [SECONDS]    (default 10; after scripts/build.sh, scripts/build-web.sh and
//                                             the npm install of tests/web, which scripts/test-web does)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { NATIVE_CAPTURE, SITE } from '../../tests/web/tools.mjs';
import {
    browserProcesses, launch, serve, startSoundServer, waitForClock, waitForState, waitUntil,
} from '../../tests/web/browser.mjs';
import { launchWebKit, startXServer } from '../../tests/web/webkit.mjs';

const USAGE = 'usage: node bench/web/page_cpu.mjs [SECONDS]   (default 10)';
if (process.argv[2] === '-h' || process.argv[2] === '--help') {
    console.log(USAGE);
    process.exit(0);
}
const seconds = Number(process.argv[2] || 10);
if (!(seconds > 0) || process.argv.length > 3) {
    console.error(USAGE);
    process.exit(2);
}
const TICKS_PER_SECOND = 100;  // the kernel's clock ticks in /proc/PID/stat (USER_HZ)

// CPU seconds used so far by the browser's processes: all of them, and its renderers.
function cpuSeconds(browser) {
    let all = 0;
    let renderers = 0;
    for (const { pid, renderer } of browserProcesses(browser)) {
        try {
            const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
            const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
            const used = (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND;  // utime + stime
            all += used;
            if (renderer) {
                renderers += used;
            }
        } catch {
            // ended meanwhile
        }
    }
    return { all, renderers };
}

async function measure(browser) {
    const before = cpuSeconds(browser);
    const started = Date.now();
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    const after = cpuSeconds(browser);
    const elapsed = (Date.now() - started) / 1000;
    return {
        all: (100 * (after.all - before.all)) / elapsed,
        renderers: (100 * (after.renderers - before.renderers)) / elapsed,
    };
}

const SIZE = { width: 1280, height: 960 };

// Chromium: the page started with Enter, the video playing by itself.
async function measureChromium(work, site, videoSite) {
    const results = {};
    {
        const browser = await launch('chromium', work);
        const page = await browser.newPage();
        await page.setViewport(SIZE);
        await page.goto(`http://127.0.0.1:${site.port}/`);
        await waitForState(page, 'ready', 60000);
        await page.keyboard.press('Enter');
        await waitForClock(page, 50);
        results.page = await measure(browser);
        await browser.close();
    }
    {
        const browser = await launch('chromium', work);
        const page = await browser.newPage();
        await page.setViewport(SIZE);
        await page.goto(`http://127.0.0.1:${videoSite.port}/mp4.html`);
        await waitUntil(() => page.evaluate(() => document.querySelector('video').currentTime > 1), 20000,
            'the video to play');
        const from = await page.evaluate(() => document.querySelector('video').currentTime);
        results.video = await measure(browser);
        results.video.played = await page.evaluate(() => document.querySelector('video').currentTime) - from;
        await browser.close();
    }
    return results;
}

// WebKit, its window the size of the virtual screen, its sound to a null sink: the page started with Enter
// (in full screen), the video started by a key too, as WebKit may ask for a gesture before it plays sound.
async function measureWebKit(work, site, videoSite) {
    const screen = await startXServer(work, SIZE.width, SIZE.height);
    const sound = await startSoundServer(fs.mkdtempSync(path.join(work, 'pulse-')));
    const results = {};
    try {
        for (const [name, url] of [['page', `http://127.0.0.1:${site.port}/`],
            ['video', `http://127.0.0.1:${videoSite.port}/webm.html`]]) {
            const browser = await launchWebKit(fs.mkdtempSync(path.join(work, 'webkit-')), screen.display,
                sound.env);
            try {
                await browser.setWindowRect({ x: 0, y: 0, ...SIZE });
                await browser.goto(url);
                await waitUntil(async () => (await browser.evaluate(() => document.body.dataset.state)) === 'ready',
                    60000, `the ${name} to be ready`);
                await browser.press('Enter');
                let at = null;
                await waitUntil(async () => {
                    at = await browser.evaluate(() => (window.vesperine ? window.vesperine.timing()?.clock / 50
                        : document.querySelector('video').currentTime));
                    return at > 1;
                }, 60000, `the ${name} to play`).catch((error) => {
                    throw new Error(`${error.message} (at ${at} s)`);
                });
                const from = at;
                results[name] = await measure(browser);
                results[name].played = await browser.evaluate(() => (window.vesperine
                    ? window.vesperine.timing().clock / 50 : document.querySelector('video').currentTime)) - from;
                if (name === 'page') {
                    results[name].silent = await browser.evaluate(() => window.vesperine.timing().silent);
                }
            } finally {
                await browser.quit();
            }
        }
    } finally {
        await sound.stop();
        await screen.stop();
    }
    return results;
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vesperine-bench-web-'));
try {
    // The video: the first seconds of the show, as the capture shares it, and the same as WebM.
    const video = path.join(work, 'video');
    fs.mkdirSync(video);
    const clock = Math.ceil((seconds + 5) * 50);
    execFileSync(NATIVE_CAPTURE, ['--mp4', path.join(video, 'show.mp4'), '--scale', '2', '--until', String(clock)],
        { stdio: ['ignore', 'ignore', 'inherit'] });
    execFileSync('ffmpeg', ['-loglevel', 'error', '-i', path.join(video, 'show.mp4'), '-c:v', 'libvpx',
        '-deadline', 'realtime', '-cpu-used', '8', '-b:v', '4M', '-c:a', 'libopus', path.join(video, 'show.webm')],
    { stdio: ['ignore', 'ignore', 'inherit'] });
    fs.writeFileSync(path.join(video, 'mp4.html'), '<!doctype html><body style="margin:0;background:#000">' +
        '<video src="show.mp4" width="1280" height="960" autoplay></video></body>');
    fs.writeFileSync(path.join(video, 'webm.html'), '<!doctype html><body data-state="ready" ' +
        'style="margin:0;background:#000"><video src="show.webm" width="1280" height="960"></video><script>' +
        'document.addEventListener("keydown", () => document.querySelector("video").play());</script></body>');

    const results = {};
    const site = await serve(SITE);
    const videoSite = await serve(video);
    try {
        results.chromium = await measureChromium(work, site, videoSite);
        results.webkit = await measureWebKit(work, site, videoSite);
    } finally {
        site.stop();
        videoSite.stop();
    }
    const load = os.loadavg().map((value) => value.toFixed(2)).join(' ');
    for (const [engine, figures] of Object.entries(results)) {
        for (const [name, shares] of Object.entries(figures)) {
            // What cannot keep up (software decoding and GL on a busy machine) shows in how much it played.
            const played = (shares.played === undefined ? '' : `; played ${shares.played.toFixed(1)} s`) +
                (shares.silent ? ', silent' : '');
            console.log(`${engine.padEnd(8)} ${name.padEnd(6)} all processes ${shares.all.toFixed(1).padStart(5)} % ` +
                `of a core, renderers ${shares.renderers.toFixed(1).padStart(5)} %${played}`);
        }
    }
    console.log(`over ${seconds} s of play at 1280 x 960; load average ${load}, ${os.cpus().length} cores`);
} finally {
    fs.rmSync(work, { recursive: true, force: true });
}
