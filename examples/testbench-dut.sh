#!/bin/sh
# A stand-in device for the test bench example: answers one line per command. "SILENT" gets no answer, and an
# unknown command an error line with markup and quotes in it, which the report must show as plain text.
cr=$(printf '\r')
while IFS= read -r line; do
    line=${line%"$cr"}
    case "$line" in
        PING) printf 'PONG\n' ;;
        'VERSION?') printf 'VERSION 1.4.2\n' ;;
        'TEMP?') printf 'TEMP=21.5\n' ;;
        SILENT) ;;
        *) printf '%s\n' 'ERR <b>unknown</b> & "more"' ;;
    esac
done
