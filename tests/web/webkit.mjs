// WebKit for the page tests: Debian's WebKitGTK (its MiniBrowser) driven through WebKitWebDriver, which speaks
// the classic WebDriver protocol over HTTP, on a virtual X server of the test's own. The few commands the
// tests use are spoken here with node's fetch: no client library is needed for them.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

import { waitUntil } from './browser.mjs';

export const WEBKIT_DRIVER = process.env.WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
export const MINIBROWSER = process.env.MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

// The WebDriver names of the keys the tests press.
export const KEYS = { Enter: '\uE007', Escape: '\uE00C' };

// A child process that is told to end with the test, and awaited.
function stopper(child) {
    let ended = child.exitCode !== null;
    child.on('exit', () => {
        ended = true;
    });
    return () => new Promise((resolve) => {
        if (ended) {
            resolve();
            return;
        }
        child.on('exit', resolve);
        child.kill();
    });
}

// A virtual X server with one screen of width x height; Xvfb picks a free display and writes its number to
// a file, as the native window tests have it.
export async function startXServer(folder, width, height) {
    const numberFile = path.join(folder, 'display');
    const out = fs.openSync(numberFile, 'w');
    const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp',
        '-noreset'], { stdio: ['ignore', 'ignore', 'ignore', out] });
    fs.closeSync(out);
    const stop = stopper(server);
    await waitUntil(() => fs.readFileSync(numberFile, 'utf8').includes('\n') || server.exitCode !== null, 10000,
        'the X server to start');
    if (server.exitCode !== null) {
        throw new Error(`Xvfb ended with status ${server.exitCode}`);
    }
    return { display: `:${fs.readFileSync(numberFile, 'utf8').trim()}`, stop };
}

function freePort() {
    return new Promise((resolve, reject) => {
        const probe = net.createServer();
        probe.on('error', reject);
        probe.listen(0, '127.0.0.1', () => {
            const { port } = probe.address();
            probe.close(() => resolve(port));
        });
    });
}

// WebKit on display, its environment with env added: resolves to a session whose methods send the driver's
// commands. session.quit() closes the browser and ends the driver.
export async function launchWebKit(folder, display, env = {}) {
    const port = await freePort();
    let log = '';
    const driver = spawn(WEBKIT_DRIVER, [`--port=${port}`], {
        stdio: ['ignore', 'pipe', 'pipe'],
        // A home and runtime folder of the test's own, so that nothing of the machine's user is read or kept.
        env: { ...process.env, DISPLAY: display, HOME: folder, XDG_RUNTIME_DIR: folder, ...env },
    });
    driver.stdout.on('data', (chunk) => {
        log += chunk;
    });
    driver.stderr.on('data', (chunk) => {
        log += chunk;
    });
    const stopDriver = stopper(driver);
    const base = `http://127.0.0.1:${port}`;

    async function send(method, route, body) {
        const response = await fetch(base + route, {
            method,
            headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
            body: body === undefined ? undefined : JSON.stringify(body),
        });
        const answer = await response.json();
        if (!response.ok) {
            throw new Error(`WebDriver ${method} ${route}: ${answer.value.error}: ${answer.value.message}`);
        }
        return answer.value;
    }

    await waitUntil(async () => {
        try {
            return (await send('GET', '/status')).ready;
        } catch {
            return driver.exitCode !== null;
        }
    }, 10000, 'WebKitWebDriver to answer');
    if (driver.exitCode !== null) {
        throw new Error(`WebKitWebDriver ended with status ${driver.exitCode}:\n${log}`);
    }
    let id;
    try {
        ({ sessionId: id } = await send('POST', '/session', {
            capabilities: {
                alwaysMatch: {
                    'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] },
                },
            },
        }));
    } catch (error) {
        await stopDriver();
        throw new Error(`${error.message}\n${log}`);
    }
    const session = (method, route, body) => send(method, `/session/${id}${route}`, body);

    return {
        goto: (url) => session('POST', '/url', { url }),
        // Runs the body of a function in the page with args; a promise it returns is awaited.
        evaluate: (fn, ...args) => session('POST', '/execute/async', {
            script: `const done = arguments[arguments.length - 1];
                Promise.resolve((${fn}).apply(null, Array.from(arguments).slice(0, -1)))
                    .then(done, (error) => done({ thrown: String(error && error.stack || error) }));`,
            args,
        }).then((value) => {
            if (value && typeof value === 'object' && 'thrown' in value) {
                throw new Error(`in the page: ${value.thrown}`);
            }
            return value;
        }),
        // Presses and releases one key (by its name in KEYS).
        press: (key) => session('POST', '/actions', {
            actions: [{
                type: 'key', id: 'keyboard', actions: [
                    { type: 'keyDown', value: KEYS[key] }, { type: 'keyUp', value: KEYS[key] }],
            }],
        }),
        // A click of the left mouse button at (x, y) of the viewport, in CSS pixels.
        click: (x, y) => session('POST', '/actions', {
            actions: [{
                type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
                    { type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' },
                    { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }],
            }],
        }),
        // The driver's process, whose descendants are the browser's (browserProcesses).
        process: () => driver,
        setWindowRect: (rect) => session('POST', '/window/rect', rect),
        // The viewport as a PNG.
        screenshot: async () => Buffer.from(await session('GET', '/screenshot'), 'base64'),
        log: () => log,
        quit: async () => {
            try {
                await session('DELETE', '');
            } finally {
                await stopDriver();
            }
        },
    };
}
