# Drives CMake. `make` builds build/discgraft; see README.md for the rest.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
WIN32_BUILD ?= build-win32
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 300
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
PREFIX ?= /usr/local
DIST ?= dist
DIST_BUILD ?= build-dist
DIST_WIN32_BUILD ?= build-dist-win32

.PHONY: all build program program-win32 check check-asan check-e2e win32 check-win32 fuzz fuzz-smoke bench test deps \
	demo format clean install dist

all: build

build:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The program alone, without the tests (no GoogleTest needed).
program:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target discgraft

program-win32:
	cmake -S . -B $(WIN32_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-i686.cmake $(CMAKE_FLAGS) >/dev/null
	cmake --build $(WIN32_BUILD) -j $(JOBS) --target discgraft

# The fast native suite for day-to-day work.
check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# The unit tests, and the program end to end, under AddressSanitizer and
# UndefinedBehaviorSanitizer.
check-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DDISCGRAFT_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L 'unit|e2e'

# The program run end to end on real images (and the image writer's own tests).
check-e2e: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L e2e

# The 32-bit Windows program, cross-built with mingw-w64:
# $(WIN32_BUILD)/discgraft.exe, beside the unit test programs.
win32:
	cmake -S . -B $(WIN32_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-i686.cmake $(CMAKE_FLAGS) >/dev/null
	cmake --build $(WIN32_BUILD) -j $(JOBS)

# The unit tests and the end-to-end tests of the Windows program, under Wine
# (in the prefix $(WIN32_BUILD)/wineprefix, made on the first run; see
# tests/wine.md).
check-win32: win32
	cd $(WIN32_BUILD) && ctest --output-on-failure -j $(JOBS) -L 'unit|e2e' </dev/null

# The catalogue scan fed with arbitrary images by libFuzzer (clang, ASan,
# UBSan) in $(FUZZ_BUILD): replays fuzz/regressions/, then fuzzes for
# FUZZ_SECONDS seconds from the seeds of fuzz/corpus/; then as long the
# StringExp call sequences; then a twelfth as long each (at least 5 s) the
# image map, cue sheets, the UDF walk and names, from fuzz/seeds/ (see
# fuzz/run.sh).
fuzz:
	bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-smoke:
	bash fuzz/run.sh $(FUZZ_BUILD) 60

# Times the program against dd, isoinfo and pycdlib and writes
# bench/RESULTS.md (installs hyperfine and GNU time when missing).
# With Wine and mingw-w64 there, the Windows program's rows too.
bench: build
	bash tools/install-deps.sh bench
	if command -v wine >/dev/null && command -v i686-w64-mingw32-g++ >/dev/null; then \
	  $(MAKE) win32 && windows="--windows-program $(WIN32_BUILD)/discgraft.exe"; fi; \
	/usr/bin/python3 bench/run.py --program $(BUILD)/discgraft $$windows --results bench/RESULTS.md

# Installs the Debian packages that the whole suite needs, when missing.
deps:
	bash tools/install-deps.sh

# The whole suite.
test: deps check check-asan check-e2e check-win32 fuzz-smoke

demo: program
	bash tools/demo.sh

# The Linux program and its manual page, under PREFIX (and DESTDIR).
install: build
	install -D -m 755 $(BUILD)/discgraft $(DESTDIR)$(PREFIX)/bin/discgraft
	install -D -m 644 docs/discgraft.1 $(DESTDIR)$(PREFIX)/share/man/man1/discgraft.1

# The release archives in $(DIST): the Windows zip and the Linux tarball
# (tools/dist.py), from builds of their own without the tests.
dist:
	cmake -S . -B $(DIST_BUILD) $(CMAKE_FLAGS) -DDISCGRAFT_TESTS=OFF >/dev/null
	cmake --build $(DIST_BUILD) -j $(JOBS) --target discgraft
	cmake -S . -B $(DIST_WIN32_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-i686.cmake \
	  $(CMAKE_FLAGS) -DDISCGRAFT_TESTS=OFF >/dev/null
	cmake --build $(DIST_WIN32_BUILD) -j $(JOBS) --target discgraft
	/usr/bin/python3 tools/dist.py --native $(DIST_BUILD)/discgraft \
	  --windows $(DIST_WIN32_BUILD)/discgraft.exe --out $(DIST)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WIN32_BUILD) $(FUZZ_BUILD) $(DIST_BUILD) $(DIST_WIN32_BUILD) \
	  $(DIST) demo
