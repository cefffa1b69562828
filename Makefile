# make run   installs what is missing, builds and opens the terminal
# make test  installs what is missing, builds and runs every test
BUILD ?= build
CMAKE_ARGS ?=

.PHONY: deps deps-test build run test clean

deps:
	bash tools/install-deps.sh

deps-test:
	bash tools/install-deps.sh --test

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)
	cmake --build $(BUILD) --target orvel-terminal

run: build
	./$(BUILD)/orvel-terminal

test: deps-test
	bash tools/run-tests.sh

clean:
	rm -rf build build-asan
