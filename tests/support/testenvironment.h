#pragma once

namespace testsupport {

// Sets the environment every test process and the programs it starts share
// (tests/support/isolated.env): no bus but the test's own, no accessibility
// bridge. Returns false, saying why on standard error, when the file cannot
// be read.
bool isolateServices();

} // namespace testsupport
