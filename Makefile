# The two set-up commands of a fresh Debian 12 machine, and a few more.
#   make run    installs what is missing, builds, starts noisebed
#   make test   installs what is missing, builds, starts a private sound server, runs every test tier (unit, integration, gui, e2e)
#   make bench  builds and runs the benchmarks
#   make check-sanitizers   every tier again, built with ASan and UBSan, on a private sound server
#   make fuzz   builds the libFuzzer targets (fuzz/) with clang and runs each for FUZZ_SECONDS
#   make fuzz-seeds   writes the fuzz targets' seeds into tests/fuzz/corpus again
#   make coverage   the unit and integration tiers, built for gcov, and gcovr's report of the lines they ran
#   make deb    builds the Debian package $(BUILD)/noisebed_<version>_<arch>.deb and checks it with lintian
#   make e2e-soak   the end-to-end tier SOAK_ROUNDS times in a row (20) with stress-ng loading every core
SHELL := /bin/bash
BUILD ?= build
SAN_BUILD ?= build-san
FUZZ_BUILD ?= build-fuzz
COV_BUILD ?= build-cov
# Seconds each fuzz target runs, one after another; the targets to run.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= sound_file level_strip record_name numbers duration remembered_choices command_line \
  echo_cleaner alignment sound_detector wav_writer night_data
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DNOISEBED_WERROR=ON
endif

PACKAGES := cmake ninja-build pkg-config g++ make \
  qt6-base-dev qt6-multimedia-dev qt6-tools-dev libqt6uitools6 qt6-qpa-plugins libgl-dev libqt6opengl6-dev libxkbcommon-dev \
  libsndfile1-dev libsoxr-dev libpulse-dev libspeexdsp-dev libwebrtc-audio-processing-dev libxcb1-dev libsystemd-dev \
  libgtest-dev libgmock-dev libbenchmark-dev \
  pulseaudio pulseaudio-utils dbus-daemon sox libsox-fmt-pulse sndfile-programs xvfb xauth xdotool desktop-file-utils appstream time \
  at-spi2-core python3-pyatspi
# What the package needs beyond the build: dpkg-shlibdeps (dpkg-dev) finds its dependencies, lintian and man check it.
DEB_PACKAGES := dpkg-dev lintian file man-db
# The fuzz build's compiler and its libFuzzer, ASan and UBSan runtimes.
FUZZ_PACKAGES := clang-14 libclang-rt-14-dev
# The coverage report's reader of gcov's counts.
COVERAGE_PACKAGES := gcovr

# Any error stops the test at its first report, with the stack that led to it.
SAN_ASAN ?= abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1
SAN_UBSAN ?= print_stacktrace=1:halt_on_error=1

.PHONY: all deps build run test bench check-sanitizers fuzz fuzz-seeds coverage screenshots deb clean e2e-soak

all: build

deps:
	@tools/install-deps.sh $(PACKAGES)

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/app/noisebed

# The package's own test (label package) needs what `make deb` installs: .ci/run runs it after `make deb`.
test: build
	tools/with-test-sound-server.sh ctest --test-dir $(BUILD) --output-on-failure --timeout 300 -LE package

bench: build
	$(BUILD)/bench/noisebed_bench
	$(BUILD)/bench/noisebed_records_bench
	$(BUILD)/bench/noisebed_night_bench
	bench/compare-sox.sh $(BUILD)
	bench/compare-render.sh $(BUILD)
	bench/compare-live.sh $(BUILD)
	bench/detect-night.sh $(BUILD)
	bench/echo-rooms.sh $(BUILD)
	bench/listen-cost.sh $(BUILD)

# A flaky end-to-end case shows under load: every round runs the tier on its own private servers while stress-ng
# keeps the cores busy; all rounds run, and the last line says how many passed (the target fails unless all did).
SOAK_ROUNDS ?= 20
SOAK_LOAD ?= stress-ng --cpu $(JOBS) --io 1 --vm 1 --vm-bytes 256M --quiet
e2e-soak: build
	@tools/install-deps.sh stress-ng
	@$(SOAK_LOAD) & load=$$!; trap 'kill $$load 2>/dev/null; wait $$load 2>/dev/null' EXIT; passed=0; \
	for round in $$(seq $(SOAK_ROUNDS)); do \
	  if tools/with-test-sound-server.sh ctest --test-dir $(BUILD) --output-on-failure --timeout 300 -L e2e; then \
	    passed=$$((passed + 1)); fi; \
	  echo "e2e-soak: round $$round of $(SOAK_ROUNDS), $$passed passed"; \
	done; \
	echo "e2e-soak: $$passed of $(SOAK_ROUNDS) rounds passed under load"; \
	[ $$passed -eq $(SOAK_ROUNDS) ]

check-sanitizers: deps
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNOISEBED_SANITIZE=ON -DNOISEBED_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=$(SAN_ASAN) UBSAN_OPTIONS=$(SAN_UBSAN) \
	  tools/with-test-sound-server.sh ctest --test-dir $(SAN_BUILD) --output-on-failure --timeout 600 -LE package

# A crash, a leak, undefined behaviour, a hang, a broken promise of a reader or an allocation past a target's
# bound stops the run with the input's path.
$(FUZZ_BUILD)/build.ninja:
	@tools/install-deps.sh $(PACKAGES) $(FUZZ_PACKAGES)
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DNOISEBED_FUZZ=ON -DNOISEBED_BENCH=OFF

fuzz: $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target noisebed_fuzz_seeds $(addprefix noisebed_fuzz_,$(FUZZ_TARGETS))
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The kept seeds are made by code (fuzz/SeedWriter.cpp); the faults found beside them (crash-*) stay.
fuzz-seeds: $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target noisebed_fuzz_seeds
	for t in $(FUZZ_TARGETS); do rm -f tests/fuzz/corpus/$$t/seed-*; mkdir -p tests/fuzz/corpus/$$t; \
	  $(FUZZ_BUILD)/fuzz/noisebed_fuzz_seeds $$t tests/fuzz/corpus/$$t || exit 1; done

# Line and branch coverage of the unit and integration tiers (gcov counts, read by gcovr): a summary per file
# on stdout and in $(COV_BUILD)/coverage.txt, every line in $(COV_BUILD)/coverage/index.html. The audio
# threads' counters are updated atomically; a count gcov still prints garbled (a negative share) is skipped.
coverage: deps
	@tools/install-deps.sh $(COVERAGE_PACKAGES)
	cmake -S . -B $(COV_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNOISEBED_BENCH=OFF \
	  "-DCMAKE_CXX_FLAGS=--coverage -fprofile-update=atomic" "-DCMAKE_C_FLAGS=--coverage -fprofile-update=atomic" \
	  -DCMAKE_EXE_LINKER_FLAGS=--coverage $(CMAKE_FLAGS)
	cmake --build $(COV_BUILD) -j $(JOBS)
	find $(COV_BUILD) -name '*.gcda' -delete
	# A failing test is reported by ctest; the report of what ran is made all the same.
	-tools/with-test-sound-server.sh ctest --test-dir $(COV_BUILD) --output-on-failure --timeout 600 -L 'unit|integration'
	mkdir -p $(COV_BUILD)/coverage
	gcovr --root . --object-directory $(COV_BUILD) --filter '(app|ui|media|noise|sampleplayer|recorder|mix|echo|platform)/' \
	  --exclude '.*/(speex|webrtc)/' --exclude-unreachable-branches --exclude-throw-branches --gcov-ignore-parse-errors \
	  --txt $(COV_BUILD)/coverage.txt --html-details $(COV_BUILD)/coverage/index.html --print-summary
	cat $(COV_BUILD)/coverage.txt

# SHOTS is where the pictures go: docs/ (committed, shown in the README) unless told otherwise.
SHOTS ?= docs
screenshots: build
	tools/with-test-sound-server.sh $(BUILD)/tools/screenshots/noisebed_screenshots $(SHOTS)

# CPack packs what `cmake --install` installs (see packaging/CMakeLists.txt); lintian must find no error or warning.
deb: build
	@tools/install-deps.sh $(DEB_PACKAGES)
	cmake --build $(BUILD) --target package
	lintian --fail-on error,warning "$$(ls -t $(BUILD)/noisebed_*.deb | head -1)"

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD) $(COV_BUILD)
