# Every target sets up what it needs: on a fresh Debian 12 machine `make test` is enough.
.PHONY: all bootstrap configure build run test configure-sanitize test-sanitize format format-check bench clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake --preset release >/dev/null

build: configure
	@cmake --build --preset release

run: build
	@build/release/bin/quillmark

test: build
	@ctest --preset release

configure-sanitize: bootstrap
	@cmake --preset sanitize >/dev/null

test-sanitize: configure-sanitize
	@cmake --build --preset sanitize
	@ctest --preset sanitize

format: bootstrap
	@scripts/format --fix

format-check: bootstrap
	@scripts/format --check

bench: build
	@scripts/run-benchmarks

clean:
	rm -rf build
