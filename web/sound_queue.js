// The show's sound queue, on the browser's audio thread: plays the chunks of samples that the page sends, one
// after the other, so that the sound goes on however busy the page's own thread is. It tells the page which
// stream sample it played at which frame of the audio clock whenever the stream (re)starts, and gives every
// chunk it has played back to the page for reuse. 'stop' ends it.
'use strict';

class SoundQueue extends AudioWorkletProcessor {
    constructor() {
        super();
        this.chunks = [];      // Float32Arrays, the one playing first
        this.at = 0;           // samples of the first chunk already played
        this.played = 0;       // stream samples played since the start
        this.flowing = false;  // false at the start and after the queue ran dry
        this.stopped = false;  // the showing is over: the queue lets go of its chunks and ends
        this.port.onmessage = (event) => {
            if (event.data === 'stop') {
                this.stopped = true;
                this.chunks = [];
            } else {
                this.chunks.push(event.data);
            }
        };
    }

    process(inputs, outputs) {
        if (this.stopped) {
            return false;
        }
        const out = outputs[0][0];
        let i = 0;
        while (i < out.length && this.chunks.length > 0) {
            if (!this.flowing) {
                this.flowing = true;
                this.port.postMessage({ sample: this.played, frame: currentFrame + i });
            }
            const chunk = this.chunks[0];
            const n = Math.min(out.length - i, chunk.length - this.at);
            for (let k = 0; k < n; ++k) {
                out[i + k] = chunk[this.at + k];
            }
            i += n;
            this.at += n;
            this.played += n;
            if (this.at === chunk.length) {
                this.chunks.shift();
                this.at = 0;
                this.port.postMessage(chunk, [chunk.buffer]);
            }
        }
        if (i < out.length) {
            // Dry: silence until the page sends more, and a new record of where the stream goes on.
            this.flowing = false;
            out.fill(0, i);
        }
        return true;
    }
}

registerProcessor('vesperine-sound-queue', SoundQueue);
