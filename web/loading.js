// Loading: owns the show's compiled wasm and where the page's files lie. Fetches the wasm with a progress line
// and the show's loader beside it (or takes both from the one-file page), and makes a fresh instance of the
// show for every showing.

// Files are named relative to this script, so the page works from any folder of any static server.
const base = new URL('.', import.meta.url).href;

let wasmModule = null;  // compiled once, instantiated afresh for every showing

// The wasm file with a progress line: the bytes received, against the length the server announces.
async function fetchWithProgress(url, progress) {
    const response = await fetch(url);
    if (!response.ok) {
        throw new Error(`${url}: ${response.status} ${response.statusText}`);
    }
    const total = Number(response.headers.get('Content-Length')) || 0;
    if (!response.body || !response.body.getReader) {
        return response.arrayBuffer();
    }
    const reader = response.body.getReader();
    const chunks = [];
    let received = 0;
    for (;;) {
        const step = await reader.read();
        if (step.done) {
            break;
        }
        chunks.push(step.value);
        received += step.value.length;
        const megabytes = (received / 1048576).toFixed(1);
        progress.textContent = total > 0
            ? `Loading… ${Math.min(100, Math.floor(100 * received / total))} % (${megabytes} MB)`
            : `Loading… ${megabytes} MB`;
    }
    const bytes = new Uint8Array(received);
    let at = 0;
    for (const chunk of chunks) {
        bytes.set(chunk, at);
        at += chunk.length;
    }
    return bytes.buffer;
}

function loadScript(url) {
    return new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = url;
        script.onload = resolve;
        script.onerror = () => reject(new Error(`${url} could not be loaded`));
        document.head.appendChild(script);
    });
}

// The show's wasm, compiled, and its loader: embedded in the page when it is the single file, else beside
// it; `progress` is the element that tells how far the download is.
export async function loadShow(progress) {
    const embedded = document.getElementById('vesperine-wasm');
    if (embedded) {
        const text = atob(embedded.textContent.trim());
        const bytes = new Uint8Array(text.length);
        for (let i = 0; i < text.length; ++i) {
            bytes[i] = text.charCodeAt(i);
        }
        wasmModule = await WebAssembly.compile(bytes);
        return;
    }
    const [compiled] = await Promise.all([
        fetchWithProgress(`${base}vesperine.wasm`, progress).then((bytes) => WebAssembly.compile(bytes)),
        loadScript(`${base}vesperine.js`)]);
    wasmModule = compiled;
}

// The audio thread's code: embedded in the page when it is the single file, else beside it.
export function soundQueueURL() {
    const embedded = document.getElementById('vesperine-sound-queue');
    if (embedded) {
        // A data: URL, which a page from disk (an opaque origin) may load where a blob: URL is refused.
        return `data:text/javascript;charset=utf-8,${encodeURIComponent(embedded.textContent)}`;
    }
    return `${base}sound_queue.js`;
}

// A fresh instance of the show (after loadShow): memory, player and effects all at their start.
export function makeShow() {
    return new Promise((resolve, reject) => {
        createVesperine({
            instantiateWasm: (imports, done) => {
                WebAssembly.instantiate(wasmModule, imports).then((instance) => done(instance), reject);
                return {};
            },
            print: (text) => console.log(text),
            printErr: (text) => console.warn(text),
        }).then(resolve, reject);
    });
}
