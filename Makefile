# Front door of the build. `make test` is what CI runs.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# How long the sanitizer checks run the stress tests (a few seconds in `make test`).
STRESS_SECONDS ?= 60
CMAKE_GEN  := -G Ninja

.PHONY: all deps configure build test run bench start-order check-asan check-tsan check-timing check-stress check-documents check-journeys fuzz clean

all: build

deps:
	@tools/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The tests that drive the engine through a private JACK server run alone,
# one after the other, after the others: beside a full parallel run the
# sequencer's clients can fail to open, and a dummy server at short periods
# can be starved past the stream's opening limit. The journeys start the
# whole program on a private X server and JACK server each: they too.
ALONE_TESTS := DeviceLibraryTest.TheDeviceLibrariesDriveTheEngineThroughAJackServer|DeviceSettingsTest.TheAudioTab|DeviceSettingsTest.TheMIDITab|DeviceOnJack|StalledJackTest|^Journey

# Each run goes through the suite reaper: a process the tests started that is
# still running once they have ended is named and killed, and fails the run.
REAPER = $(BUILD)/tests/tarvo_suite_reaper

test: build
	@$(REAPER) ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -E '$(ALONE_TESTS)'
	@$(REAPER) ctest --test-dir $(BUILD) --output-on-failure -R '$(ALONE_TESTS)'

# The whole suite STRESS_RUNS times at once beside a spinning process on every
# core, each run as `make test` runs it (ALONE_TESTS after the others): a test
# that fails here fails a loaded CI machine some day. Not part of `make test`;
# a smaller run: tools/check-stress $(BUILD) 3 2 -R '<tests>'.
STRESS_RUNS ?= 10
check-stress: build
	@tools/check-stress $(BUILD) $(STRESS_RUNS) $(JOBS)

run: build
	@tools/run-tarvo $(BUILD) $(WORKSPACE)

# Every program runs even when one fails; the failed ones are named at the end.
bench: deps
	@tools/install-deps tools/bench-packages.txt
	@cmake -S . -B $(BENCH_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	@failed=; for b in $(BENCH_BUILD)/bench/tarvo_*_bench; do echo "== $$b"; \
	  $$b || { echo "== $$b failed (exit $$?)"; failed="$$failed $$b"; }; done; \
	  if [ -n "$$failed" ]; then echo "== failed:$$failed"; exit 1; fi

# Writes tools/start-order.txt again (the order the link lays the program's code out in) from two
# runs of the Release program under callgrind: to its first idle moment, and until its start has
# settled. Never part of `make test`.
start-order: deps
	@tools/install-deps tools/start-order-packages.txt
	@cmake -S . -B $(BENCH_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target tarvo
	@tools/make-start-order $(BENCH_BUILD)

# Debug (its assertions on) at -O1, as the address checker is meant to run:
# unoptimised, the checked program is some fifteen times slower than the
# normal one, and a journey of thousands of racks outlasts its hang bound.
check-asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DTARVO_SANITIZE=ON \
	  "-DCMAKE_C_FLAGS_DEBUG=-g -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  TARVO_STRESS_SECONDS=$(STRESS_SECONDS) $(ASAN_BUILD)/tests/tarvo_suite_reaper \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Every test executable under ThreadSanitizer. setarch -R: the sanitizer's
# memory layout does not fit the address randomisation of newer kernels.
# LP_NUM_THREADS=0: the software GL draws on the calling thread, not on a
# pool of its own synchronised where the sanitizer cannot see.
check-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_TSAN=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS)
	@LP_NUM_THREADS=0 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tools/tsan-suppressions.txt" \
	  TARVO_STRESS_SECONDS=$(STRESS_SECONDS) $(TSAN_BUILD)/tests/tarvo_suite_reaper \
	  setarch $$(uname -m) -R ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS)

# The checks of times the program must keep (a thread keeping up with the
# wall clock, the quit within 3 s of SIGTERM, the video output's end 10 s
# after its last owner): they need a machine that is not loaded, so `make
# test` runs the same tests with bounds that only a hang reaches.
check-timing: build
	@TARVO_TIMING_CHECKS=1 ctest --test-dir $(BUILD) --output-on-failure \
	  -R 'NoAudioClock|ProgramWithDevices|LumenpostProgram.OutlivesItsParent|DeviceLibraryTest.TheNullAudioDeviceWakes'

# Saves killed at random moments, 200 times for each way of writing a
# document: the file is always the old or the new one. `make test` runs a
# shorter loop of the same test.
# Then generated workspaces (racks, patches, sub-patches with voices, modules
# of every family with every line set anew, wires, presets, grid sections and
# elements, buses and their binds-panel colours, panels laid out in the
# interface builder, fixtures in plots) saved and opened again over
# DOCUMENT_SEEDS seeds; TARVO_DOCUMENT_SEED=N runs seed N alone.
SAVE_KILLS ?= 200
DOCUMENT_SEEDS ?= 500
check-documents: build
	@TARVO_SAVE_KILLS=$(SAVE_KILLS) $(BUILD)/tests/tarvo_core_tests --gtest_filter='Writers/KilledWhileSaving.*'
	@TARVO_DOCUMENT_SEEDS=$(DOCUMENT_SEEDS) $(BUILD)/tests/tarvo_app_tests --gtest_filter='DocumentRoundTrip.*'

# Every journey (tests/journeys/): the short ones also run in `make test`.
check-journeys: build
	@ctest --test-dir $(BUILD) --output-on-failure -R '^Journey'

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_BUILD_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target tarvo_fuzz
	@tools/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
