// Where the programs under test are, and how the tests start them.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// The build folders: VESPERINE_BUILD and VESPERINE_BUILD_WEB when given, else the ones scripts/build.sh and
// scripts/build-web.sh make, build/ and build-web/ at the top of the tree.
const BUILD = path.resolve(ROOT, process.env.VESPERINE_BUILD || 'build');
const BUILD_WEB = path.resolve(ROOT, process.env.VESPERINE_BUILD_WEB || 'build-web');
export const NATIVE_CAPTURE = path.join(BUILD, 'tools/capture/vesperine-capture');
export const WEB_CAPTURE = path.join(BUILD_WEB, 'tools/capture/vesperine-capture.js');
export const SITE = path.join(BUILD_WEB, 'site');

// A program of that name in a folder of PATH, as the other tests find the peer tools; undefined when none.
function findOnPath(name) {
    for (const folder of (process.env.PATH || '').split(path.delimiter)) {
        const candidate = path.join(folder || '.', name);
        try {
            fs.accessSync(candidate, fs.constants.X_OK);
            if (fs.statSync(candidate).isFile()) {
                return candidate;
            }
        } catch {
            // not here
        }
    }
    return undefined;
}

// The browser: CHROMIUM when given, else Chromium on PATH (Debian's package names it chromium).
export const CHROMIUM = process.env.CHROMIUM || findOnPath('chromium') || findOnPath('chromium-browser') ||
    'chromium';

// Runs a program built for node, as a user would: plain node, no flags.
export function runNodeProgram(script, args) {
    return execFileSync(process.execPath, [script, ...args],
        { stdio: ['ignore', 'ignore', 'pipe'] });
}
