# The two commands a new user needs: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test screenshots clean

# The player alone: the build and runtime packages, then gamehost, libreader.so
# and the demo package. A first configure leaves the tests and benchmarks out;
# `make test` turns them on in the same build directory.
run:
	bash scripts/deps.sh run
	[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DBUILD_TESTING=OFF -DGH_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target player
	$(BUILD)/src/app/gamehost run

# Everything: all packages, every target, then the whole suite.
test:
	bash scripts/deps.sh test
	cmake -S . -B $(BUILD) -G Ninja -DBUILD_TESTING=ON -DGH_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The README's pictures, drawn by the player: the demo's loading screen after
# a fresh unpack, and the console opened by a tap on its frame-rate button.
screenshots:
	bash scripts/deps.sh run
	[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DBUILD_TESTING=OFF -DGH_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target player
	rm -rf $(BUILD)/screenshots && mkdir -p $(BUILD)/screenshots
	$(BUILD)/src/app/gamehost run --data $(BUILD)/screenshots/data --fps 0 --screenshot docs/loading-screen.png
	printf '%s\n' '{"frame": 1, "type": "down", "x": 50, "y": 685}' '{"frame": 1, "type": "up", "x": 50, "y": 685}' \
	  > $(BUILD)/screenshots/taps.jsonl
	$(BUILD)/src/app/gamehost run --data $(BUILD)/screenshots/data --fps 0 --console \
	  --input $(BUILD)/screenshots/taps.jsonl --screenshot docs/console.png

clean:
	rm -rf $(BUILD)
