#!/bin/sh
# Prints a counter and the time of day once a second, for the demo project's process device.
i=0
while true; do
    i=$((i + 1))
    echo "counter $i at $(date +%H:%M:%S)"
    sleep 1
done
