# A virtual X server for the scripts that run the show in a window: the live end-to-end tests and
# scripts/test-release. Sourced; it defines one function.
#
# start_x_server FOLDER WIDTHxHEIGHT: starts Xvfb with one screen of that size in 24-bit colour, waits until it
# answers, exports DISPLAY and sets x_server_pid to the server's process; its log is FOLDER/xvfb.log. Xvfb picks
# a free display itself and writes its number to descriptor 3. -noreset: by default the server resets when its
# last client leaves, and drops any client still connecting. When the server does not answer within 10 s, it
# says so on stderr, stops the server and returns 1.
start_x_server() {
    local folder=$1 size=$2 attempt
    rm -f "$folder/display"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$folder/display" 2>"$folder/xvfb.log" &
    x_server_pid=$!
    for attempt in $(seq 100); do
        [ -s "$folder/display" ] && break
        sleep 0.1
    done
    if [ ! -s "$folder/display" ]; then
        echo "Xvfb did not start after $attempt tries: $(cat "$folder/xvfb.log")" >&2
        kill "$x_server_pid" 2>>"$folder/xvfb.log" || true
        return 1
    fi
    export DISPLAY=":$(cat "$folder/display")"
}
