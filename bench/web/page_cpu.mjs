// What the page costs against the show's own video: headless Chromium plays the page, then the MP4 of the same
// show (the native capture's, enlarged 2x to 1280 x 960) in a <video> element, each at a 1280 x 960 viewport
// in a fresh browser, and the CPU time of all the browser's processes, and of its renderers alone, is counted
// over the same stretch of play. Prints the share of one core for each, with the load average beside them.
//
//   node bench/web/page_cpu.mjs [SECONDS]    (default 10; after scripts/build.sh, scripts/build-web.sh and
//                                             the npm install of tests/web, which scripts/test-web does)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { NATIVE_CAPTURE, SITE } from '../../tests/web/tools.mjs';
import {
    browserProcesses, launch, serve, waitForClock, waitForState, waitUntil,
} from '../../tests/web/browser.mjs';

const seconds = Number(process.argv[2] || 10);
if (!(seconds > 0) || process.argv.length > 3) {
    console.error('usage: node bench/web/page_cpu.mjs [SECONDS]');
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

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vesperine-bench-web-'));
try {
    // The video: the first seconds of the show, as the capture shares it.
    const video = path.join(work, 'video');
    fs.mkdirSync(video);
    const clock = Math.ceil((seconds + 5) * 50);
    execFileSync(NATIVE_CAPTURE, ['--mp4', path.join(video, 'show.mp4'), '--scale', '2', '--until', String(clock)],
        { stdio: ['ignore', 'ignore', 'inherit'] });
    fs.writeFileSync(path.join(video, 'index.html'), '<!doctype html><body style="margin:0;background:#000">' +
        '<video src="show.mp4" width="1280" height="960" autoplay></video></body>');

    const results = {};
    const site = await serve(SITE);
    const videoSite = await serve(video);
    try {
        {
            const browser = await launch('chromium', work);
            const page = await browser.newPage();
            await page.setViewport({ width: 1280, height: 960 });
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
            await page.setViewport({ width: 1280, height: 960 });
            await page.goto(`http://127.0.0.1:${videoSite.port}/`);
            await waitUntil(() => page.evaluate(() => document.querySelector('video').currentTime > 1), 20000,
                'the video to play');
            results.video = await measure(browser);
            const played = await page.evaluate(() => document.querySelector('video').currentTime);
            if (played < seconds) {
                throw new Error(`the video played only ${played} s`);
            }
            await browser.close();
        }
    } finally {
        site.stop();
        videoSite.stop();
    }
    const load = os.loadavg().map((value) => value.toFixed(2)).join(' ');
    for (const [name, figures] of Object.entries(results)) {
        console.log(`${name.padEnd(6)} all processes ${figures.all.toFixed(1).padStart(5)} % of a core, ` +
            `renderers ${figures.renderers.toFixed(1).padStart(5)} %`);
    }
    console.log(`over ${seconds} s of play at 1280 x 960; load average ${load}, ${os.cpus().length} cores`);
} finally {
    fs.rmSync(work, { recursive: true, force: true });
}
