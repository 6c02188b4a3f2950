// Joined to the show's generated loader (inside its module scope): keeps the sound one buffer ahead of what
// is heard, as a sound card does, and gives the page the audio clock and the queue's timing.

// Emscripten's SDL starts every buffer at least 50 ms after the audio clock's present and refills whenever
// less than that delay plus the queued buffers is left; with one queued buffer (the page sets
// SDL_numSimultaneouslyQueuedBuffers) and no delay it makes the next buffer while the current one plays.
// The refill is also run whenever the show sleeps between frames, so the queue does not run dry.
(function () {
    var open = SDL.openAudioContext;
    SDL.openAudioContext = function () {
        open();
        if (SDL.audio) {
            SDL.audio.bufferingDelay = 0;
        }
    };
})();

// The audio context (null before the show opens its sound), so the page can close it when the show ends.
Module['audioContext'] = function () {
    return SDL.audioContext || null;
};

// How far the published song position runs ahead of the sound being heard, in seconds: the tick that
// published it starts playing that long after the audio clock's present. null while no sound is queued.
Module['audioLead'] = function () {
    if (!SDL.audio || !SDL.audioContext || !SDL.audio.nextPlayTime) {
        return null;
    }
    var bufferStart = SDL.audio.nextPlayTime - SDL.audio.bufferDurationSecs;
    var now = SDL.audioContext.currentTime;
    return {
        buffer: SDL.audio.bufferDurationSecs,
        bufferAhead: bufferStart - now,
        tickAhead: bufferStart + Module['_page_last_tick_offset']() / SDL.audio.freq - now,
        position: Module['_page_song_position'](),
        clock: Module['_page_show_clock'](),
        state: SDL.audioContext.state,
    };
};
