# Kestrundo: the commands of the house. Each installs what is missing first.
SHELL := /bin/bash
XVFB := xvfb-run -a -s "-screen 0 1024x768x24"
JOBS := $(shell nproc)

.PHONY: deps run test check bench linux linux-release win64 clean

deps:
	bash scripts/deps.sh

linux: deps
	cmake --preset linux >/dev/null
	cmake --build build/linux -j $(JOBS)

linux-release: deps
	cmake --preset linux-release >/dev/null
	cmake --build build/linux-release -j $(JOBS)

win64: deps
	cmake --preset win64 >/dev/null
	cmake --build build/win64 -j $(JOBS)

# The Linux build and its tests only: the quick loop while working.
check: linux
	$(XVFB) bash scripts/run-tests.sh build/linux

# Both builds; Linux tests natively, win64 tests under Wine, all on one virtual display.
test: linux win64
	$(XVFB) bash scripts/run-tests.sh build/linux build/win64

# Builds the game, makes the demo data set and starts the game on it (on a virtual display when
# there is no real one).
run: linux-release
	bash scripts/run-game.sh build/linux-release

bench: linux-release
	@for b in build/linux-release/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf build
