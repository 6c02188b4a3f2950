// A reader for the PNG files that a browser's screenshot gives: 8 bits a channel, RGB or RGBA, not interlaced.
import assert from 'node:assert/strict';
import zlib from 'node:zlib';

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const CHANNELS = { 2: 3, 6: 4 };  // by colour type: RGB, RGBA

function paeth(left, up, upLeft) {
    const p = left + up - upLeft;
    const toLeft = Math.abs(p - left);
    const toUp = Math.abs(p - up);
    const toUpLeft = Math.abs(p - upLeft);
    if (toLeft <= toUp && toLeft <= toUpLeft) {
        return left;
    }
    return toUp <= toUpLeft ? up : upLeft;
}

function predict(filter, left, up, upLeft) {
    switch (filter) {
    case 1: return left;
    case 2: return up;
    case 3: return (left + up) >> 1;
    case 4: return paeth(left, up, upLeft);
    default: return 0;
    }
}

// { width, height, channels, pixels }: the pixels row by row, `channels` bytes each.
export function readPng(file) {
    assert.ok(file.subarray(0, 8).equals(SIGNATURE), 'a PNG file');
    let header = null;
    const data = [];
    for (let at = 8; at < file.length;) {
        const length = file.readUInt32BE(at);
        const type = file.toString('latin1', at + 4, at + 8);
        const body = file.subarray(at + 8, at + 8 + length);
        if (type === 'IHDR') {
            header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9],
                interlace: body[12] };
        } else if (type === 'IDAT') {
            data.push(body);
        }
        at += 12 + length;
    }
    assert.ok(header, 'the PNG file has a header');
    const channels = CHANNELS[header.colour];
    assert.ok(header.depth === 8 && channels && header.interlace === 0,
        `a PNG of 8-bit RGB or RGBA, not interlaced (depth ${header.depth}, colour type ${header.colour})`);
    const { width, height } = header;
    const stride = width * channels;
    const packed = zlib.inflateSync(Buffer.concat(data));
    assert.equal(packed.length, height * (stride + 1), 'the PNG file holds all its rows');
    const pixels = new Uint8Array(height * stride);
    for (let y = 0; y < height; ++y) {
        const filter = packed[y * (stride + 1)];
        assert.ok(filter <= 4, `PNG row filter ${filter}`);
        const row = packed.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        const out = y * stride;
        for (let i = 0; i < stride; ++i) {
            const left = i >= channels ? pixels[out + i - channels] : 0;
            const up = y > 0 ? pixels[out - stride + i] : 0;
            const upLeft = y > 0 && i >= channels ? pixels[out - stride + i - channels] : 0;
            pixels[out + i] = (row[i] + predict(filter, left, up, upLeft)) & 0xff;
        }
    }
    return { width, height, channels, pixels };
}
