#pragma once

// Runs the app: `bus-booking [--self-test]`.
int runApp(int argc, char **argv);
