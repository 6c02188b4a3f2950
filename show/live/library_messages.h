// The libraries under SDL (display probes, the sound server, ALSA) write their own lines to stderr while
// SDL starts, many of them only about a device that is not there. The show holds them back during its
// start-up and speaks once: when the start-up went well they are passed on as they were; when the show
// reports a missing display or sound device itself, its own one-line message stands in for them.
#pragma once

// From here on, what is written to stderr (file descriptor 2) is held in an unnamed temporary file. Does
// nothing if no such file can be made. Main thread, while no other thread writes to stderr.
void hold_library_messages();

// Ends the hold: stderr is the terminal (or whatever it was) again. Every held line that begins with
// "vesperine:" (the show's own) is written to it; the others only when pass_on is true. Main thread.
void release_library_messages(bool pass_on);
