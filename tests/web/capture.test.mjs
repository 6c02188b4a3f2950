// The capture built for node writes the same canvases and sound as the native capture, byte for byte: the
// whole show, and a run with keys that reach every input path of the frame code.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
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

// The capture under plain node, as a user starts it: no flag needed, MKV and MP4 sent to the native tool, no
// progress line off a terminal, and files with the native tool's modes (0666 less the umask).
test('node capture runs as a plain node program', () => {
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vesperine-web-capture-'));
    const run = (args) => spawnSync(process.execPath, [WEB_CAPTURE, ...args], { encoding: 'utf8' });
    const umask = process.umask(0o027);
    try {
        let result = run(['--help']);
        assert.equal(result.status, 0, result.stderr);
        assert.match(result.stdout, /^usage: vesperine-capture/);

        result = run(['--version']);
        assert.equal(result.status, 0, result.stderr);
        assert.match(result.stdout, /^vesperine-capture \d+\.\d+\.\d+\n$/);

        for (const option of ['--mkv', '--mp4']) {
            result = run([option, path.join(work, 'show.video')]);
            assert.equal(result.status, 2, result.stderr);
            assert.match(result.stderr, new RegExp(`^vesperine-capture: ${option} needs the native vesperine-capture`));
            assert.equal(result.stderr.split('\n').length, 3, result.stderr);
        }

        const canvases = path.join(work, 'canvas');
        result = run(['--until', '10', '--wav', path.join(work, 'show.wav'), '--canvas', canvases]);
        assert.equal(result.status, 0, result.stderr);
        assert.ok(!result.stderr.includes('\r'), `a progress line off a terminal: ${JSON.stringify(result.stderr)}`);
        assert.match(result.stderr, /^vesperine-capture: 6 video frames/);
        assert.equal(result.stderr.split('\n').length, 2, result.stderr);
        for (const file of [path.join(work, 'show.wav'), path.join(canvases, 'canvas-00010.pgm')]) {
            assert.equal(fs.statSync(file).mode & 0o777, 0o640, `${file}: mode 0666 less the umask 027`);
        }
    } finally {
        process.umask(umask);
        fs.rmSync(work, { recursive: true, force: true });
    }
});
