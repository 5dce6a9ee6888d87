# Kestrundo: the commands of the house. Each installs what is missing first.
SHELL := /bin/bash
# A virtual display of its own for a command that needs one (scripts/with-display.sh): a display
# that does not come ends the command's recipe with a line that says so, never a wait for good.
XVFB := bash scripts/with-display.sh
JOBS := $(shell nproc)

.PHONY: deps run test check layers bench fuzz linux linux-release win64 fuzz-build clean

deps:
	bash scripts/deps.sh

linux: deps
	cmake --preset linux >/dev/null
	cmake --build build/linux -j $(JOBS)

linux-release: deps
	cmake --preset linux-release >/dev/null
	cmake --build build/linux-release -j $(JOBS)

# Its configure step builds FreeType and libjpeg-turbo (scripts/build-win64-lib.sh): they take
# JOBS too, through the job count that `cmake --build` reads from the environment.
win64: deps
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) cmake --preset win64 >/dev/null
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) cmake --build build/win64 -j $(JOBS)

# Every #include points down the layer order of src/layers.txt.
layers:
	bash scripts/check-layers.sh

# The fuzz targets (clang, libFuzzer) and the seeds the writers make for them.
fuzz-build: deps
	cmake --preset fuzz >/dev/null
	cmake --build build/fuzz --target fuzz_targets -j $(JOBS)

# Every fuzz target for FUZZ_SECONDS each, several at once; one closing line per target.
FUZZ_SECONDS ?= 60
fuzz: fuzz-build
	bash scripts/run-fuzz.sh build/fuzz $(FUZZ_SECONDS)

# The Linux build and its tests only: the quick loop while working.
check: layers linux
	$(XVFB) bash scripts/run-tests.sh build/linux

# Tests that run again under ThreadSanitizer: the code two threads share (the message queue, the
# logs, sound reads of the music thread, the music stream). Their files make the program
# threaded_tests of the build (tests/CMakeLists.txt).
TSAN_TESTS := MessageQueueStress.*:LogFromTwoThreads.*:SoundArchiveTest.MusicThreadAndMainThreadReadAtOnce:MusicStream.*

# A few seconds of every fuzz target inside `make test`: its seeds, earlier faults, a short fuzz.
FUZZ_TEST_SECONDS := 4

# Both builds; Linux tests natively, win64 tests under Wine. The win64 tests take one core for
# their whole run (one Wine program at a time, on a display of their own), so they start first and
# run beside the rest: the threaded tests under ThreadSanitizer, a short run of the fuzz targets
# (each with its own verdict lines) and the Linux tests (side by side, each program on a display
# of its own). Their output follows once they are done; the closing lines repeat the verdicts
# (with the fuzz faults, if any), so the end of the output says what failed, and any failing fails
# the target.
test: layers linux win64
	@status=0; \
	echo "== win64 tests: started beside the rest; their output follows the Linux tests"; \
	rm -f build/win64-tests.status; \
	( $(XVFB) bash scripts/run-tests.sh build/win64 >build/win64-tests.log 2>&1; echo $$? >build/win64-tests.status ) & \
	win64=$$!; \
	echo "== ThreadSanitizer: $(TSAN_TESTS) in build/linux-tsan"; \
	if cmake --preset linux-tsan >/dev/null && cmake --build build/linux-tsan --target threaded_tests -j $(JOBS) && \
	   TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp" ALSOFT_DRIVERS=null \
	   KESTRUNDO_TEST_TMP=$(CURDIR)/build/linux-tsan/test-tmp \
	   build/linux-tsan/tests/threaded_tests --gtest_brief=1 --gtest_filter='$(TSAN_TESTS)'; then \
	  echo "ThreadSanitizer: passed"; tsan=passed; \
	else \
	  echo "ThreadSanitizer: FAILED"; tsan=FAILED; status=1; \
	fi; \
	echo "== fuzz targets: $(FUZZ_TEST_SECONDS) s each in build/fuzz"; \
	if ! (cmake --preset fuzz >/dev/null && cmake --build build/fuzz --target fuzz_targets -j $(JOBS) && \
	      bash scripts/run-fuzz.sh build/fuzz $(FUZZ_TEST_SECONDS) $(JOBS)) >build/fuzz-test.log 2>&1; then \
	  fuzz=FAILED; status=1; \
	else \
	  fuzz=passed; \
	fi; \
	cat build/fuzz-test.log; \
	tests=passed; \
	$(XVFB) bash scripts/run-tests.sh build/linux || { tests=FAILED; status=1; }; \
	wait $$win64; \
	cat build/win64-tests.log; \
	[ "$$(cat build/win64-tests.status 2>/dev/null)" = 0 ] || { tests=FAILED; status=1; }; \
	echo "== make test: ThreadSanitizer $$tsan, fuzz targets $$fuzz, tests $$tests"; \
	if [ "$$fuzz" = FAILED ]; then grep -E 'faults|ERROR|error|FAILED' build/fuzz-test.log | grep -v ' 0 faults' | tail -20; fi; \
	exit $$status

# Builds the game and the demo data maker (no test program or benchmark), makes the demo data set
# and starts the game on it (on a virtual display when there is no real one). ARGS goes to the
# game's command line: `make run ARGS=-fast` starts straight into the demo level.
run: deps
	cmake --preset linux-release >/dev/null
	cmake --build build/linux-release -j $(JOBS) --target kestrundo kdemo
	ARGS="$(ARGS)" bash scripts/run-game.sh build/linux-release

bench: linux-release
	@$(XVFB) bash -c 'for b in build/linux-release/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true'

clean:
	rm -rf build
