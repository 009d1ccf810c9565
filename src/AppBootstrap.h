#pragma once

// How the app's windows draw; before the application object. The
// benchmarks that measure the app's pages use it too.
void applyGraphicsDefaults();

// Runs the app: `bus-booking [--self-test]`.
int runApp(int argc, char **argv);
