# The two commands of the README: `make run` and `make test`.
# Both first install what the machine lacks (tools/install-deps).

JOBS ?= $(shell nproc)
# ThreadSanitizer needs a fixed address-space layout on kernels with wide mmap randomisation.
TSAN_RUN ?= setarch $(shell uname -m) -R

.PHONY: all deps build run test test-default test-asan test-tsan clean

all: build

deps:
	tools/install-deps

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

# Nothing to start yet beyond the libraries: build everything.
run: build

test: deps test-default test-asan test-tsan

test-default:
	cmake --preset default
	cmake --build --preset default -j $(JOBS)
	ctest --preset default -j $(JOBS)

test-asan:
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

test-tsan:
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	$(TSAN_RUN) ctest --preset tsan -j $(JOBS) -L 'foundation|handover'

clean:
	rm -rf build
