# make run   installs what is missing, builds and opens the terminal
# make test  installs what is missing, builds and runs every test
PANEL ?= terminal
BUILD ?= build$(if $(filter-out terminal,$(PANEL)),-$(PANEL))
CMAKE_ARGS ?=

.PHONY: deps deps-test build run test format format-check clean

deps:
	bash tools/install-deps.sh

deps-test:
	bash tools/install-deps.sh --test

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_PANEL=$(PANEL) $(CMAKE_ARGS)
	cmake --build $(BUILD) --target orvel-terminal

run: build
	./$(BUILD)/orvel-terminal

test: deps-test
	bash tools/run-tests.sh

# Formats the C++ sources and headers with .clang-format; format-check only reports.
format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf build build-*
