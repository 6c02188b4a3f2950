/* A probe preloaded into the live show by bench/show/live/measure.sh: it times every presented frame
 * (SDL_Flip) and every audio callback (by wrapping the callback that SDL_OpenAudio is given), ends the show
 * with an Escape key after PROBE_SECONDS seconds of frames if that is set, and writes what it saw to
 * PROBE_OUT (or stderr) when the show calls SDL_Quit. With PROBE_CANVASES it also writes every presented
 * frame to that file: the steady clock at SDL_Flip (CLOCK_MONOTONIC nanoseconds, 8 bytes) and the 320 x 200
 * canvas read back from the screen (tests/e2e/sync_check.cpp reads them). The show itself is unchanged; the
 * probe only stands between it and SDL.
 *
 * Output, one "name value" pair a line: frames, span_ms (first to last frame), frames_due (one per 40 ms of
 * the span), frames_missed, longest_gap_ms, callbacks, callback_max_us, callback_mean_us, callbacks_over_1ms,
 * callback_gap_max_ms (the longest time between two callbacks' starts), escape_ns (the steady clock when the
 * probe sent its Escape, or -1).
 */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE /* RTLD_NEXT */
#endif
#include <SDL.h>
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { FRAME_MS = 40 }; /* the show renders one frame per two 20 ms clock units */
enum { CANVAS_WIDTH = 320, CANVAS_HEIGHT = 200, BAND_LINES = 40 };

struct Probe {
    /* main thread */
    int64_t first_flip_ns;
    int64_t last_flip_ns;
    int64_t longest_gap_ns;
    int64_t frames;
    int quit_sent;
    int64_t escape_ns;
    FILE* canvases;
    int canvases_opened;
    /* audio thread, read at the end */
    void (*callback)(void*, Uint8*, int);
    _Atomic int64_t callbacks;
    _Atomic int64_t callback_total_ns;
    _Atomic int64_t callback_max_ns;
    _Atomic int64_t callbacks_over_1ms;
    int64_t last_callback_ns; /* the audio thread's alone */
    _Atomic int64_t callback_gap_max_ns;
};
static struct Probe probe = {.escape_ns = -1};

static int64_t now_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void* real(const char* name)
{
    void* function = dlsym(RTLD_NEXT, name);
    if (function == NULL) {
        fprintf(stderr, "measure_probe: %s not found\n", name);
        abort();
    }
    return function;
}

static void timed_callback(void* userdata, Uint8* stream, int len)
{
    const int64_t start = now_ns();
    if (probe.last_callback_ns != 0 &&
        start - probe.last_callback_ns > atomic_load(&probe.callback_gap_max_ns)) {
        atomic_store(&probe.callback_gap_max_ns, start - probe.last_callback_ns);
    }
    probe.last_callback_ns = start;
    probe.callback(userdata, stream, len);
    const int64_t took = now_ns() - start;
    atomic_fetch_add(&probe.callbacks, 1);
    atomic_fetch_add(&probe.callback_total_ns, took);
    if (took > 1000000) {
        atomic_fetch_add(&probe.callbacks_over_1ms, 1);
    }
    int64_t max = atomic_load(&probe.callback_max_ns);
    while (took > max && !atomic_compare_exchange_weak(&probe.callback_max_ns, &max, took)) {
    }
}

int SDL_OpenAudio(SDL_AudioSpec* desired, SDL_AudioSpec* obtained)
{
    int (*open_audio)(SDL_AudioSpec*, SDL_AudioSpec*) = real("SDL_OpenAudio");
    probe.callback = desired->callback;
    desired->callback = timed_callback;
    return open_audio(desired, obtained);
}

/* The canvas back from the screen: each canvas row is screen line 40 + 2r, each pixel doubled, grey. */
static void write_canvas(SDL_Surface* screen, int64_t t)
{
    if (!probe.canvases_opened) {
        probe.canvases_opened = 1;
        const char* path = getenv("PROBE_CANVASES");
        probe.canvases = path != NULL ? fopen(path, "wb") : NULL;
    }
    if (probe.canvases == NULL || SDL_LockSurface(screen) != 0) {
        return;
    }
    static unsigned char canvas[CANVAS_WIDTH * CANVAS_HEIGHT];
    const unsigned char* pixels = screen->pixels;
    for (int r = 0; r < CANVAS_HEIGHT; ++r) {
        const unsigned char* line = pixels + (size_t)(BAND_LINES + 2 * r) * (size_t)screen->pitch;
        for (int x = 0; x < CANVAS_WIDTH; ++x) {
            canvas[r * CANVAS_WIDTH + x] = line[8 * x];
        }
    }
    SDL_UnlockSurface(screen);
    fwrite(&t, sizeof t, 1, probe.canvases);
    fwrite(canvas, sizeof canvas, 1, probe.canvases);
}

int SDL_Flip(SDL_Surface* screen)
{
    int (*flip)(SDL_Surface*) = real("SDL_Flip");
    const int64_t t = now_ns();
    if (probe.frames == 0) {
        probe.first_flip_ns = t;
    } else if (t - probe.last_flip_ns > probe.longest_gap_ns) {
        probe.longest_gap_ns = t - probe.last_flip_ns;
    }
    probe.last_flip_ns = t;
    ++probe.frames;
    write_canvas(screen, t);
    return flip(screen);
}

int SDL_PollEvent(SDL_Event* event)
{
    int (*poll_event)(SDL_Event*) = real("SDL_PollEvent");
    const char* seconds = getenv("PROBE_SECONDS");
    if (seconds != NULL && !probe.quit_sent && probe.frames > 0 &&
        now_ns() - probe.first_flip_ns >= (int64_t)(atof(seconds) * 1e9)) {
        probe.quit_sent = 1;
        probe.escape_ns = now_ns();
        if (event != NULL) {
            SDL_Event escape = {0};
            escape.type = SDL_KEYDOWN;
            escape.key.type = SDL_KEYDOWN;
            escape.key.state = SDL_PRESSED;
            escape.key.keysym.sym = SDLK_ESCAPE;
            *event = escape;
        }
        return 1;
    }
    return poll_event(event);
}

void SDL_Quit(void)
{
    void (*quit)(void) = real("SDL_Quit");
    const char* path = getenv("PROBE_OUT");
    FILE* out = path != NULL ? fopen(path, "w") : stderr;
    if (out == NULL) {
        out = stderr;
    }
    const int64_t span_ms = probe.frames > 0 ? (probe.last_flip_ns - probe.first_flip_ns) / 1000000 : 0;
    const int64_t due = probe.frames > 0 ? span_ms / FRAME_MS + 1 : 0;
    const int64_t callbacks = atomic_load(&probe.callbacks);
    fprintf(out, "frames %lld\n", (long long)probe.frames);
    fprintf(out, "span_ms %lld\n", (long long)span_ms);
    fprintf(out, "frames_due %lld\n", (long long)due);
    fprintf(out, "frames_missed %lld\n", (long long)(due > probe.frames ? due - probe.frames : 0));
    fprintf(out, "longest_gap_ms %.1f\n", (double)probe.longest_gap_ns / 1e6);
    fprintf(out, "callbacks %lld\n", (long long)callbacks);
    fprintf(out, "callback_max_us %.1f\n", (double)atomic_load(&probe.callback_max_ns) / 1e3);
    fprintf(out, "callback_mean_us %.1f\n",
            callbacks > 0 ? (double)atomic_load(&probe.callback_total_ns) / 1e3 / (double)callbacks : 0.0);
    fprintf(out, "callbacks_over_1ms %lld\n", (long long)atomic_load(&probe.callbacks_over_1ms));
    fprintf(out, "callback_gap_max_ms %.1f\n", (double)atomic_load(&probe.callback_gap_max_ns) / 1e6);
    fprintf(out, "escape_ns %lld\n", (long long)probe.escape_ns);
    if (probe.canvases != NULL) {
        fclose(probe.canvases);
        probe.canvases = NULL;
    }
    if (out != stderr) {
        fclose(out);
    }
    quit();
}
