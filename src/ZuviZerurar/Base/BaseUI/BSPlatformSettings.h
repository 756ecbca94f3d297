#pragma once

// Hands the platform layer the few product settings it acts on, so that the
// platform itself knows nothing of the product: the address of the server (a
// loopback server counts as reachable, so the local setup works offline) and
// the position log to replay. Both are read anew at every use, so a changed
// setting (a test's override) counts at once. Called once at start by the
// application (and by the tests' app state) on the main thread.
namespace BSPlatformSettings {

void install();

} // namespace BSPlatformSettings
