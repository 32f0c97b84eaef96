# The two commands of the README, and a few more for developers.
#   make run    builds the desktop program deltareel and starts it
#               (make run PROGRAM=keyreel starts the other one)
#   make test   builds everything and runs every test
#   make demo   converts the example animation and prints the pages' paths
#   make install  installs the programs, the man page and the completions
#               under PREFIX (default /usr/local), into DESTDIR if given
#   make package  builds the Debian package textreel_VERSION_ARCH.deb
# Each installs what is missing (scripts/install-deps.sh) and rebuilds what
# is stale.

MAKEFLAGS += --no-print-directory

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
EXAMPLE ?= examples/bouncing-ball.txt
EXAMPLE_PAGE ?= $(BUILD_DIR)/bouncing-ball.htm
EXAMPLE_PLAYER_PAGE ?= $(BUILD_DIR)/bouncing-ball-player.htm
# The README shows this SVG; make demo writes it again, byte for byte.
EXAMPLE_SVG ?= docs/bouncing-ball.svg
# And this GIF, drawn with the fonts installed.
EXAMPLE_GIF ?= docs/bouncing-ball.gif
PROGRAM ?= deltareel
PREFIX ?= /usr/local
DESTDIR ?=
# Extra cmake arguments for the configure step, e.g. -DTEXTREEL_SANITIZE=ON.
CMAKE_ARGS ?=
FUZZ_DIR ?= build-fuzz
# conversion (frame files through the whole conversion) or recording
# (recordings and frame files through the terminal).
FUZZ_TARGET ?= conversion
FUZZ_CORPUS = $(if $(filter recording,$(FUZZ_TARGET)),recording-corpus,corpus)
FUZZ_SECONDS ?= 60
# More libFuzzer flags, e.g. FUZZ_FLAGS=-fork=8 to fuzz on eight cores.
FUZZ_FLAGS ?=
BENCH_DIR ?= build-bench
# How long the SVG benchmark plays the film, in seconds.
SVG_BENCH_SECONDS ?= 60

.PHONY: all deps configure build test run demo install package clean fuzz \
  sanitize bench

all: build

deps:
	@scripts/install-deps.sh
	@scripts/install-node-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# Only the textreel program: the demo needs no test suite.
demo: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target textreel
	@$(BUILD_DIR)/programs/textreel/textreel --format classic --lines 8 \
	  --delay 200 $(EXAMPLE) $(EXAMPLE_PAGE)
	@echo "$(abspath $(EXAMPLE_PAGE))"
	@$(BUILD_DIR)/programs/textreel/textreel --format player --lines 8 \
	  --delay 200 $(EXAMPLE) $(EXAMPLE_PLAYER_PAGE)
	@echo "$(abspath $(EXAMPLE_PLAYER_PAGE))"
	@$(BUILD_DIR)/programs/textreel/textreel --format svg --lines 8 \
	  --delay 200 --title "Bouncing ball" $(EXAMPLE) $(EXAMPLE_SVG)
	@echo "$(abspath $(EXAMPLE_SVG))"
	@$(BUILD_DIR)/programs/textreel/textreel --lines 8 --delay 200 \
	  $(EXAMPLE) $(EXAMPLE_GIF)
	@echo "$(abspath $(EXAMPLE_GIF))"

install: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target textreel_installed
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# The package installs into /usr whatever PREFIX is; dpkg-shlibdeps gives
# it the packages of the libraries the programs link.
package: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target textreel_installed
	@cd $(BUILD_DIR) && cpack -G DEB > cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@sed -n "s/^CPack: - package: \(.*\) generated\.$$/\1/p" $(BUILD_DIR)/cpack.log

# Starts PROGRAM on the user's display. Without one it says how to try the
# program on a virtual display instead.
run: build
	@case "$(PROGRAM)" in deltareel|keyreel) ;; \
	  *) echo "make run: PROGRAM is deltareel or keyreel"; exit 2 ;; esac
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no display (DISPLAY and WAYLAND_DISPLAY are unset);" \
	    "try it on a virtual one: xvfb-run -a $(BUILD_DIR)/programs/$(PROGRAM)/$(PROGRAM)"; \
	  exit 1; \
	fi
	@$(BUILD_DIR)/programs/$(PROGRAM)/$(PROGRAM)

# Builds the tests with AddressSanitizer and UBSan in build-asan and runs
# them. The desktop programs are left out: Qt is not built with them.
sanitize:
	@$(MAKE) test BUILD_DIR=build-asan \
	  CMAKE_ARGS="-DTEXTREEL_SANITIZE=ON -DTEXTREEL_DESKTOP=OFF $(CMAKE_ARGS)"

# Fuzzes FUZZ_TARGET for FUZZ_SECONDS seconds with clang's libFuzzer,
# AddressSanitizer and UBSan. It works on a copy of the target's corpus
# (fuzz/corpus, or fuzz/recording-corpus) in $(FUZZ_DIR), which keeps what
# earlier runs found; a crashing input is saved in $(FUZZ_DIR) as crash-*.
# The target's temporary files go to $(FUZZ_DIR)/tmp, where a crashed run
# leaves them.
fuzz: deps
	@case "$(FUZZ_TARGET)" in conversion|recording) ;; \
	  *) echo "make fuzz: FUZZ_TARGET is conversion or recording"; exit 2 ;; esac
	@cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DTEXTREEL_FUZZ=ON -DTEXTREEL_SANITIZE=ON \
	  -DTEXTREEL_TESTS=OFF -DTEXTREEL_DESKTOP=OFF > /dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(FUZZ_TARGET)_fuzzer
	@mkdir -p $(FUZZ_DIR)/$(FUZZ_CORPUS)
	@cp -n fuzz/$(FUZZ_CORPUS)/* $(FUZZ_DIR)/$(FUZZ_CORPUS)/
	@mkdir -p $(FUZZ_DIR)/tmp
	TMPDIR=$(abspath $(FUZZ_DIR))/tmp $(FUZZ_DIR)/fuzz/$(FUZZ_TARGET)_fuzzer -max_total_time=$(FUZZ_SECONDS) \
	  -max_len=16384 -timeout=30 -print_final_stats=1 \
	  -artifact_prefix=$(FUZZ_DIR)/ $(FUZZ_FLAGS) $(FUZZ_DIR)/$(FUZZ_CORPUS)

# Benchmarks the converter on a Release build in $(BENCH_DIR): one table of
# conversion against reading the frame file, then the textreel command
# against the floor of its job (read once, write once, fsync, rename), on
# frame files and on recordings.
bench: deps
	@cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release \
	  -DTEXTREEL_BENCH=ON -DTEXTREEL_DESKTOP=OFF > /dev/null
	@cmake --build $(BENCH_DIR) -j $(JOBS) --target converter_bench \
	  floor_bench limits_bench recording_bench raster_bench textreel
	@$(BENCH_DIR)/bench/converter_bench
	@$(BENCH_DIR)/bench/floor_bench $(BENCH_DIR)/programs/textreel/textreel
	@$(BENCH_DIR)/bench/limits_bench $(BENCH_DIR)/programs/textreel/textreel
	@$(BENCH_DIR)/bench/recording_bench $(BENCH_DIR)/programs/textreel/textreel
	@$(BENCH_DIR)/bench/raster_bench $(BENCH_DIR)/programs/textreel/textreel
	@cmake --build $(BENCH_DIR) -j $(JOBS) --target text_decode_bench \
	  framing_guess_bench player_page_bench svg_writer_bench terminal_bench
	@$(BENCH_DIR)/bench/text_decode_bench
	@$(BENCH_DIR)/bench/framing_guess_bench
	@$(BENCH_DIR)/bench/terminal_bench
	@$(BENCH_DIR)/bench/player_page_bench
	@$(BENCH_DIR)/bench/svg_writer_bench
	@cd tests/player && TEXTREEL=$(abspath $(BENCH_DIR))/programs/textreel/textreel \
	  TEXTREEL_PLAYER_OUT=$(abspath $(BENCH_DIR))/player-bench node player_bench.mjs
	@cd tests/player && TEXTREEL=$(abspath $(BENCH_DIR))/programs/textreel/textreel \
	  TEXTREEL_PLAYER_OUT=$(abspath $(BENCH_DIR))/svg-bench node svg_bench.mjs $(SVG_BENCH_SECONDS)
	@cd tests/player && TEXTREEL=$(abspath $(BENCH_DIR))/programs/textreel/textreel \
	  TEXTREEL_PLAYER_OUT=$(abspath $(BENCH_DIR))/first-show-bench FIRST_SHOW_LIMIT_S=60 \
	  node first_show_bench.mjs 0.5 1 2

clean:
	rm -rf $(BUILD_DIR)
