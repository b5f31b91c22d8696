# The two commands: `make run` starts Kelvaro, `make test` passes the tests.
# Both install what is missing first.
.PHONY: deps browser-deps test test-asan test-tsan run bench fuzz clean

deps:
	scripts/install-deps.sh

# The browser tests' npm packages, installed again whenever the lock file changes.
browser-deps: tests/browser/node_modules/.package-lock.json

tests/browser/node_modules/.package-lock.json: tests/browser/package-lock.json
	cd tests/browser && npm ci --no-audit --no-fund

test: deps browser-deps test-asan test-tsan

test-asan:
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

test-tsan:
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan

run: deps
	cmake --preset release
	cmake --build --preset release --target kelvaro
	build/release/kelvaro

bench:
	scripts/install-deps.sh bench
	bench/run.sh all

fuzz:
	scripts/install-deps.sh fuzz
	fuzz/run.sh

clean:
	rm -rf build
