// Where the programs under test are, and how the tests start them.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const NATIVE_CAPTURE = path.join(ROOT, 'build/tools/capture/vesperine-capture');
export const WEB_CAPTURE = path.join(ROOT, 'build-web/tools/capture/vesperine-capture.js');
export const SITE = path.join(ROOT, 'build-web/site');
export const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

// Runs a program built for node; emscripten's loader would try node's fetch on a file path, so it is off.
export function runNodeProgram(script, args) {
    return execFileSync(process.execPath, ['--no-experimental-fetch', script, ...args],
        { stdio: ['ignore', 'ignore', 'pipe'] });
}
