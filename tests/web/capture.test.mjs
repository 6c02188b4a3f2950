// The capture built for node writes the same canvases and sound as the native capture, byte for byte: the
// whole show, and a run with keys that reach every input path of the frame code.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { NATIVE_CAPTURE, WEB_CAPTURE, runNodeProgram } from './tools.mjs';

function capture(command, args, folder) {
    fs.mkdirSync(path.join(folder, 'canvas'), { recursive: true });
    const outputs = ['--wav', path.join(folder, 'show.wav'), '--canvas', path.join(folder, 'canvas')];
    if (command === 'node') {
        runNodeProgram(WEB_CAPTURE, [...outputs, ...args]);
    } else {
        execFileSync(NATIVE_CAPTURE, [...outputs, ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
    }
}

function assertSameFolders(native, web) {
    const names = fs.readdirSync(native).sort();
    assert.deepEqual(fs.readdirSync(web).sort(), names, 'the same files');
    for (const name of names) {
        const a = path.join(native, name);
        if (fs.statSync(a).isDirectory()) {
            assertSameFolders(a, path.join(web, name));
        } else {
            assert.ok(fs.readFileSync(a).equals(fs.readFileSync(path.join(web, name))), `${name} differs`);
        }
    }
}

const RUNS = [
    { name: 'the whole show', args: [] },
    {
        name: 'a run with keys',
        args: ['--key', '300:return', '--key', '520:space', '--key', '700:up', '--key', '702:up', '--key',
            '900:down', '--key', '1100:f1', '--key', '1300:f2', '--key', '1500:f3', '--key', '1700:f4', '--key',
            '1900:escape'],
    },
];

for (const run of RUNS) {
    test(`node capture equals the native capture: ${run.name}`, () => {
        const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vesperine-web-capture-'));
        try {
            capture('native', run.args, path.join(work, 'native'));
            capture('node', run.args, path.join(work, 'web'));
            assert.ok(fs.readdirSync(path.join(work, 'native', 'canvas')).length > 10, 'the run drew frames');
            assertSameFolders(path.join(work, 'native'), path.join(work, 'web'));
        } finally {
            fs.rmSync(work, { recursive: true, force: true });
        }
    });
}
