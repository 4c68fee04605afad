# Sourced before running the programs of a KAMINEX_ASAN build (scripts/test.sh does): the first
# report of either sanitizer ends the program with an error, and leaks are reported at exit.
# Qt and fontconfig under the offscreen platform leave no leak that LeakSanitizer reports; the
# leaks of system libraries that do show (libdbus under a real X server) are listed in lsan.supp.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp"
