# Sourced by the scripts that take no arguments: --help prints the script's own description (its second
# line), anything else is refused with status 2.
take_no_arguments() {
    [ $# -eq 0 ] && return 0
    case "$1" in
        -h | --help)
            sed -n '2s/^# //p' "$0"
            exit 0
            ;;
    esac
    echo "$(basename "$0"): takes no arguments (--help says what it does)" >&2
    exit 2
}
