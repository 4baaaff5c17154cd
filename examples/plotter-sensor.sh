#!/bin/sh
# Prints a temperature and a humidity ten times a second, as a climate sensor on a serial line would, for the
# plotter example project.
exec awk 'BEGIN {
    for (i = 0; ; i++) {
        printf "T=%.2f;H=%d\n", 21 + 3 * sin(i / 20) + (i % 7) / 20, 40 + int(8 * sin(i / 45));
        fflush();
        system("sleep 0.1");
    }
}'
