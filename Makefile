# The two commands of the README: `make run` and `make test`.
# Both first install what the machine lacks (tools/install-deps).
#
# `make test` runs four stages, each configured, built and tested through its
# preset (CMakePresets.json): default (the instrument, the application, tools,
# content and benchmarks built optimised, and the tests labelled `optimised`:
# real hosts, the launcher end to end, the reference renders, full-length
# runs; preset default-stage), asan (every test under AddressSanitizer +
# UndefinedBehaviorSanitizer but those labelled `optimised-only`, allocation
# counts included, and
# the fuzz targets' stored inputs replayed; builds only the target
# brontel-tests), tsan (the tests labelled `threaded` under
# ThreadSanitizer; builds only brontel-threaded-tests) and win64 (the
# libraries built for Windows with mingw-w64, their tests labelled `win32`
# run under Wine).
# tools/ci-time prints the wall and CPU time of each stage.

JOBS ?= $(shell nproc)
# Many tests spend much of their time waiting (GUI timer passes, threads they
# start, child processes, X round trips): twice as many tests as cores keeps
# the cores busy.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
# ThreadSanitizer needs a fixed address-space layout on kernels with wide mmap randomisation.
TSAN_RUN ?= setarch $(shell uname -m) -R
# The X11 smoke tests need a display: each stage's tests run under their own X server.
WITH_X ?= xvfb-run -a -s "-noreset -screen 0 1280x1024x24"

.PHONY: all deps build run test test-default test-asan test-tsan test-win64 test-fuzz-replay fuzz-build fuzz test-fuzz clean

all: build

deps:
	tools/install-deps

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

# Where the plug-in is installed: the folder Linux hosts scan for VST 2.4 plug-ins.
VST_DIR ?= $(HOME)/.vst

# Builds everything, installs Brontel.so with its factory folder and the
# standalone launcher beside it, replacing an older install, and starts the
# standalone application.
run: build
	rm -rf "$(VST_DIR)/Brontel.so" "$(VST_DIR)/brontel" "$(VST_DIR)/Orvandel/Brontel"
	mkdir -p "$(VST_DIR)/Orvandel"
	cp build/default/Brontel.so build/default/brontel "$(VST_DIR)/"
	cp -R build/default/Orvandel/Brontel "$(VST_DIR)/Orvandel/"
	@echo "Brontel is installed in $(VST_DIR): open it from a VST 2.4 host, or run $(VST_DIR)/brontel."
	"$(VST_DIR)/brontel"

test: deps test-default test-asan test-tsan test-win64

test-default:
	cmake --preset default
	cmake --build --preset default-stage -j $(JOBS)
	$(WITH_X) ctest --preset default-stage -j $(TEST_JOBS)

test-asan:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	$(WITH_X) ctest --preset asan -j $(TEST_JOBS)

test-tsan:
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	$(WITH_X) $(TSAN_RUN) ctest --preset tsan -j $(TEST_JOBS)

# The Windows build (mingw-w64) and its tests (labelled win32) under Wine,
# each test program through win32/wine-run; wine-stage keeps one X server,
# wineserver and prefix for the whole run.
test-win64:
	cmake --preset win64
	cmake --build --preset win64 -j $(JOBS)
	win32/wine-stage build/win64 --preset win64 -j $(TEST_JOBS)

# Fuzz targets (clang, libFuzzer): `make fuzz FUZZ_SECONDS=3600` runs every
# target that long, JOBS at a time; test-fuzz replays the seed corpus and
# every regression input, then runs each target for a few seconds.
FUZZ_SECONDS ?= 600
TEST_FUZZ_SECONDS ?= 5

fuzz-build: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

fuzz: fuzz-build
	tools/fuzz-run -s $(FUZZ_SECONDS) -j $(JOBS)

test-fuzz: fuzz-build
	tools/fuzz-run -s $(TEST_FUZZ_SECONDS) -j $(JOBS)

# Every seed and every input that once found a fault, fed to the libFuzzer
# programs without mutation. `make test` replays the same inputs in its asan
# stage (the tests labelled fuzz-replay), without this second build.
test-fuzz-replay: fuzz-build
	tools/fuzz-run --replay -j $(JOBS)

clean:
	rm -rf build
