# The two commands a newcomer needs: `make play` and `make test`.
JOBS ?= $(shell nproc)
BIN := build/default/src/app/ballchain

.PHONY: setup build play test asan tsan release bench format check-format clean

setup:
	./scripts/setup

build: setup
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

play: build
	$(BIN) play

test: build
	ctest --preset default -j $(JOBS)

asan: setup
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

tsan: setup
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --test-dir build/tsan -j $(JOBS) --output-on-failure

release: setup
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

bench: release
	for b in build/release/bench/bench_*; do $$b; done

format:
	find src tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

check-format:
	find src tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format --dry-run -Werror

clean:
	rm -rf build
