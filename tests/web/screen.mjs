// What the page tests read of the picture: the capture's canvases to compare with, the show's canvas as the
// page holds it, and the show pixels that a screenshot splits between device pixels.
import fs from 'node:fs';
import path from 'node:path';

export const CANVAS_WIDTH = 320;
export const CANVAS_HEIGHT = 200;

// The 320 x 200 canvas of a capture (vesperine-capture --canvas folder) at a show clock, or null when it drew
// no frame then.
export function captureCanvas(folder, clock) {
    const file = path.join(folder, `canvas-${String(clock).padStart(5, '0')}.pgm`);
    if (!fs.existsSync(file)) {
        return null;
    }
    const bytes = fs.readFileSync(file);
    return bytes.subarray(bytes.length - CANVAS_WIDTH * CANVAS_HEIGHT);
}

export function meanDifference(a, b) {
    let sum = 0;
    for (let i = 0; i < a.length; ++i) {
        sum += Math.abs(a[i] - b[i]);
    }
    return sum / a.length;
}

// The show's clock and its canvas, read back in one go from the picture as the show gave it (#picture, 320 x
// 400, a canvas row on two lines, the second dimmed): its even lines are the canvas. `page` is anything with
// an evaluate(function, ...args) that runs the function in the page.
export async function readScreen(page) {
    const shot = await page.evaluate((width, height) => {
        const canvas = document.getElementById('picture');
        const pixels = canvas.getContext('2d').getImageData(0, 0, width, 2 * height).data;
        const grey = [];
        for (let y = 0; y < height; ++y) {
            for (let x = 0; x < width; ++x) {
                grey.push(pixels[(2 * y * width + x) * 4]);
            }
        }
        return { clock: window.vesperine.timing().clock, grey };
    }, CANVAS_WIDTH, CANVAS_HEIGHT);
    return { clock: shot.clock, grey: Uint8Array.from(shot.grey) };
}

// The show pixels (640 x 400) that are not an even square of one colour in a screenshot (readPng's), with the
// picture shown at a whole `factor` from (left, top) in device pixels.
export function unevenShowPixels(shot, { left, top, factor }) {
    let uneven = 0;
    for (let y = 0; y < 2 * CANVAS_HEIGHT; ++y) {
        for (let x = 0; x < 2 * CANVAS_WIDTH; ++x) {
            const corner = ((top + y * factor) * shot.width + left + x * factor) * shot.channels;
            let even = true;
            for (let dy = 0; dy < factor && even; ++dy) {
                for (let dx = 0; dx < factor && even; ++dx) {
                    const at = corner + (dy * shot.width + dx) * shot.channels;
                    even = shot.pixels[at] === shot.pixels[corner] && shot.pixels[at + 1] === shot.pixels[corner + 1] &&
                        shot.pixels[at + 2] === shot.pixels[corner + 2];
                }
            }
            uneven += even ? 0 : 1;
        }
    }
    return uneven;
}
