// The picture on the screen: owns the page's two canvases and where the picture goes. #picture (hidden) holds
// each frame as the show gives it; #screen covers the stage with one pixel of its own per device pixel, and
// the picture is drawn into it at a place and size counted in whole device pixels, so that no show pixel
// falls between device pixels whatever the viewport and the device pixel ratio.

// The picture as shown, and as the show gives it: each of its pixels is shown twice as wide as it is high.
const PICTURE_WIDTH = 640;
const PICTURE_HEIGHT = 400;
const PICTURE_COLUMNS = 320;

const screenCanvas = document.getElementById('screen');
const picture = document.getElementById('picture');
const pictureContext = picture.getContext('2d', { alpha: false });
// Desynchronised: its frames go to the screen by themselves, without a rendering step of the page for each
// (where the browser supports it; the others ignore it).
const screenContext = screenCanvas.getContext('2d', { alpha: false, desynchronized: true });

let measured = null;   // the stage in device pixels, as the browser tells it, where it does
let place = null;      // where the picture goes on #screen (fitPicture)
let enlarged = null;   // the picture at a whole factor, for a place that is not one (created when needed)
let enlargedContext = null;
let pictureData = null;
let drawnShow = null;  // the show whose frame #picture holds, while it runs
let drawnAt = 0;       // the page's clock when the last frame was drawn

// The stage's size in device pixels: the viewport's CSS size by the device pixel ratio, or, where the browser
// tells the size in device pixels and it is within a pixel of that, what the browser tells, which is exact
// (a fractional ratio may round the other way). Chromium's emulation of other ratios tells CSS pixels.
function stageSize() {
    const ratio = window.devicePixelRatio || 1;
    const reckoned = [Math.round(window.innerWidth * ratio), Math.round(window.innerHeight * ratio)];
    if (measured && Math.abs(measured[0] - reckoned[0]) <= 1 && Math.abs(measured[1] - reckoned[1]) <= 1) {
        return measured;
    }
    return reckoned;
}

// Where the picture goes on a stage of width x height device pixels, by the page's rule: the 640 x 400
// picture (the bands above and below it are always black) at the largest whole factor that fits, every show
// pixel an even square; where that leaves more than a third of the height unused, as large as fits
// instead, enlarged with sharp pixels to the next whole factor and then smoothed down, so that no pixel
// blurs across more than one device pixel. Centred on whole device pixels; `factor` is 0 for the smoothed.
function placePicture(width, height) {
    const whole = Math.floor(Math.min(width / PICTURE_WIDTH, height / PICTURE_HEIGHT));
    if (whole >= 1 && 3 * (height - whole * PICTURE_HEIGHT) <= height) {
        const shownWidth = whole * PICTURE_WIDTH;
        const shownHeight = whole * PICTURE_HEIGHT;
        return {
            left: Math.floor((width - shownWidth) / 2), top: Math.floor((height - shownHeight) / 2),
            width: shownWidth, height: shownHeight, factor: whole,
        };
    }
    const scale = Math.min(width / PICTURE_WIDTH, height / PICTURE_HEIGHT);
    const shownWidth = Math.min(width, Math.round(PICTURE_WIDTH * scale));
    const shownHeight = Math.min(height, Math.round(PICTURE_HEIGHT * scale));
    return {
        left: Math.floor((width - shownWidth) / 2), top: Math.floor((height - shownHeight) / 2),
        width: shownWidth, height: shownHeight, factor: 0, enlargedBy: whole + 1,
    };
}

// #picture onto #screen at its place.
function showPicture() {
    if (place.factor > 0) {
        screenContext.imageSmoothingEnabled = false;
        screenContext.drawImage(picture, place.left, place.top, place.width, place.height);
        return;
    }
    enlargedContext.drawImage(picture, 0, 0, enlarged.width, enlarged.height);
    screenContext.imageSmoothingEnabled = true;
    screenContext.drawImage(enlarged, place.left, place.top, place.width, place.height);
}

// Fits #screen to the stage and places the picture on it: at the start, and whenever the stage's size or
// the device pixel ratio changes (a window resized, a phone turned, full screen entered or left).
function fitPicture() {
    const [width, height] = stageSize();
    if (width < 1 || height < 1) {
        return;
    }
    if (screenCanvas.width !== width || screenCanvas.height !== height) {
        screenCanvas.width = width;
        screenCanvas.height = height;
    }
    place = placePicture(width, height);
    if (place.factor === 0) {
        const enlargedWidth = place.enlargedBy * PICTURE_WIDTH;
        if (!enlarged || enlarged.width !== enlargedWidth) {
            enlarged = document.createElement('canvas');
            enlarged.width = enlargedWidth;
            enlarged.height = place.enlargedBy * PICTURE_HEIGHT;
            enlargedContext = enlarged.getContext('2d', { alpha: false });
            enlargedContext.imageSmoothingEnabled = false;
        }
    }
    screenContext.fillStyle = '#000';
    screenContext.fillRect(0, 0, width, height);
    if (drawnShow) {
        showPicture();
    }
}

// Black until the first frame: nothing of an earlier showing stays on the screen.
export function clearPicture() {
    drawnShow = null;
    fitPicture();
}

// The frame that `show` rendered last, from its memory onto the screen.
export function drawPicture(show) {
    const address = show._page_picture();
    if (!pictureData || pictureData.data.buffer !== show.HEAPU8.buffer || pictureData.address !== address) {
        pictureData = new ImageData(new Uint8ClampedArray(show.HEAPU8.buffer, address,
            PICTURE_COLUMNS * PICTURE_HEIGHT * 4), PICTURE_COLUMNS, PICTURE_HEIGHT);
        pictureData.address = address;
    }
    drawnShow = show;
    pictureContext.putImageData(pictureData, 0, 0);
    drawnAt = performance.now();
    if (place) {
        showPicture();
    }
}

// The page's clock when the last frame was drawn.
export function lastDrawnAt() {
    return drawnAt;
}

// Where the picture is on the screen, in device pixels, for the page's tests: its place, its whole factor
// (0 where it is smoothed) and the size of #screen.
export function picturePlace() {
    return place && { ...place, screen: [screenCanvas.width, screenCanvas.height] };
}

// The show has ended: its memory is no longer drawn from.
export function releasePicture() {
    drawnShow = null;
    pictureData = null;
}

// The browsers that tell the stage's size in device pixels tell it here (stageSize); a resize, a phone
// turned and a change of the device pixel ratio alone (a zoom, a window moved to another screen) each fit
// the picture again.
const observer = new ResizeObserver((entries) => {
    const box = entries[entries.length - 1].devicePixelContentBoxSize;
    measured = box && box[0].inlineSize > 0 ? [box[0].inlineSize, box[0].blockSize] : null;
    fitPicture();
});
try {
    observer.observe(screenCanvas, { box: 'device-pixel-content-box' });
} catch {
    observer.observe(screenCanvas);
}
window.addEventListener('resize', fitPicture);
function watchRatio() {
    matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`).addEventListener('change', () => {
        fitPicture();
        watchRatio();
    }, { once: true });
}
watchRatio();
