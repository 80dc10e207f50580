# Every target sets up what it needs: on a fresh Debian 12 machine `make test` is enough.
.PHONY: all bootstrap configure build run test configure-sanitize test-sanitize configure-tsan test-tsan format format-check bench clean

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

configure-tsan: bootstrap
	@cmake --preset tsan >/dev/null

# Only the tests of concurrent code, under ThreadSanitizer.
test-tsan: configure-tsan
	@cmake --build --preset tsan
	@ctest --preset tsan

format: bootstrap
	@scripts/format --fix

format-check: bootstrap
	@scripts/format --check

bench: build
	@scripts/run-benchmarks

clean:
	rm -rf build
