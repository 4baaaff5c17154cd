#!/bin/sh
# A tiny modem for the terminal example: a coloured prompt; "AT" is echoed and answered with "OK", anything else
# with "ERROR". Lines may end in a carriage return and a line feed.
esc=$(printf '\033')
cr=$(printf '\r')
prompt() {
    printf '%s[1;32mmodem>%s[0m ' "$esc" "$esc"
}
printf 'Vorantis modem ready\r\n'
prompt
while IFS= read -r line; do
    line=${line%"$cr"}
    printf '%s\r\n' "$line"
    case "$line" in
        AT) printf 'OK\r\n' ;;
        '') ;;
        *) printf 'ERROR\r\n' ;;
    esac
    prompt
done
