# The two commands of the README, and a few more for developers.
#   make run    converts the example animation and prints the page's path
#   make test   builds everything and runs every test
# Each installs what is missing (scripts/install-deps.sh) and rebuilds what
# is stale.

MAKEFLAGS += --no-print-directory

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
EXAMPLE ?= examples/bouncing-ball.txt
EXAMPLE_PAGE ?= $(BUILD_DIR)/bouncing-ball.htm

.PHONY: all deps configure build test run demo clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

demo: build
	@$(BUILD_DIR)/programs/textreel/textreel --lines 8 --delay 200 \
	  $(EXAMPLE) $(EXAMPLE_PAGE)
	@echo "$(abspath $(EXAMPLE_PAGE))"

run: demo

clean:
	rm -rf $(BUILD_DIR)
