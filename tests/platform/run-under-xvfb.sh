#!/bin/sh
# Runs a test program on a virtual X server of its own. Listing the tests
# needs no display. Parallel runs start their search for a free display at
# different numbers so that they do not race for the same one.
for arg; do
    case $arg in --gtest_list_tests) exec "$@" ;; esac
done
exec xvfb-run -a -n $((100 + $$ % 4000)) -s "-screen 0 1024x768x24 -nolisten tcp" "$@"
