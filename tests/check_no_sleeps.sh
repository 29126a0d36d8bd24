#!/bin/sh
# Fails when a test waits a fixed time instead of for a condition. The fixture server may
# pace its own replies (that is what it serves), so tests/support is left out.
dir="$1"
if [ ! -d "$dir/support" ]; then
    echo "no test folder at '$dir'"
    exit 1
fi
hits=$(grep -rnE 'qWait\(|QThread::(m|u)?sleep|sleep_for|usleep\(|[^_a-zA-Z]sleep\(' "$dir" \
        --include='*.cpp' --include='*.h' | grep -v "^$dir/support/")
if [ -n "$hits" ]; then
    echo "fixed-time waits in tests:"
    echo "$hits"
    exit 1
fi
echo "no fixed-time waits"
