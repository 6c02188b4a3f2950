// The picture on the screen: owns the page's canvas. Takes each frame from the show's memory and fits the
// picture to the screen in device pixels, so that every show pixel is an even square of screen pixels.

// The picture as shown, and as the show gives it: each of its pixels is shown twice as wide as it is high.
const PICTURE_WIDTH = 640;
const PICTURE_HEIGHT = 400;
const PICTURE_COLUMNS = 320;

const canvas = document.getElementById('screen');

// The picture: drawn as the show gives it (320 x 400) into `picture`, which is the canvas on the page when
// that shows it at a whole factor, its sharp pixels stretched to 640 x 400 and more; otherwise enlarged to
// a whole factor of 640 x 400 into the page's canvas, which the browser then smooths down to the screen.
let picture = null;
let pictureContext = null;
let screenContext = null;
let pictureData = null;
let enlarged = false;
let drawnShow = null;  // the show whose frame the picture holds, while it runs
let drawnAt = 0;       // the page's clock when the last frame was drawn

// Sizes and places the picture in device pixels, so that every show pixel is an even square of screen
// pixels: the 640 x 400 picture (the bands above and below it are always black) at the largest whole
// factor that fits, centred on whole device pixels. Where that leaves more than a third of the height
// unused, the picture fills the height instead: enlarged by the next whole factor with sharp pixels, then
// smoothed down, so that no pixel blurs across more than one screen pixel.
export function fitPicture() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.round(window.innerWidth * ratio);
    const height = Math.round(window.innerHeight * ratio);
    const whole = Math.floor(Math.min(width / PICTURE_WIDTH, height / PICTURE_HEIGHT));
    let shownWidth;
    let shownHeight;
    const fill = whole < 1 || 3 * (height - whole * PICTURE_HEIGHT) > height;
    if (fill) {
        const scale = Math.min(width / PICTURE_WIDTH, height / PICTURE_HEIGHT);
        shownWidth = Math.round(PICTURE_WIDTH * scale);
        shownHeight = Math.round(PICTURE_HEIGHT * scale);
    } else {
        shownWidth = whole * PICTURE_WIDTH;
        shownHeight = whole * PICTURE_HEIGHT;
    }
    const backingWidth = fill ? (whole + 1) * PICTURE_WIDTH : PICTURE_COLUMNS;
    const backingHeight = fill ? (whole + 1) * PICTURE_HEIGHT : PICTURE_HEIGHT;
    if (!screenContext || fill !== enlarged || canvas.width !== backingWidth) {
        enlarged = fill;
        canvas.width = backingWidth;
        canvas.height = backingHeight;
        // Desynchronised: its frames go to the screen by themselves, without a rendering step of the page
        // for each (where the browser supports it; the others ignore it).
        screenContext = canvas.getContext('2d', { alpha: false, desynchronized: true });
        screenContext.imageSmoothingEnabled = false;
        if (fill) {
            picture = document.createElement('canvas');
            picture.width = PICTURE_COLUMNS;
            picture.height = PICTURE_HEIGHT;
            pictureContext = picture.getContext('2d', { alpha: false });
        } else {
            picture = canvas;
            pictureContext = screenContext;
        }
        pictureData = null;
        canvas.classList.toggle('smooth', fill);
    }
    canvas.style.width = `${shownWidth / ratio}px`;
    canvas.style.height = `${shownHeight / ratio}px`;
    canvas.style.left = `${Math.floor((width - shownWidth) / 2) / ratio}px`;
    canvas.style.top = `${Math.floor((height - shownHeight) / 2) / ratio}px`;
    if (drawnShow && pictureData) {
        drawPicture(drawnShow);
    }
}

// Black until the first frame: nothing of an earlier showing stays on the screen.
export function clearPicture() {
    drawnShow = null;
    fitPicture();
    screenContext.fillStyle = '#000';
    screenContext.fillRect(0, 0, canvas.width, canvas.height);
}

// The frame that `show` rendered last, from its memory onto the page.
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
    if (enlarged) {
        screenContext.drawImage(picture, 0, 0, canvas.width, canvas.height);
    }
}

// The page's clock when the last frame was drawn.
export function lastDrawnAt() {
    return drawnAt;
}

// The show has ended: its memory is no longer drawn from.
export function releasePicture() {
    drawnShow = null;
    pictureData = null;
}
