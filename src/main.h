#pragma once

#if defined(CORVANE_APP_BUILDING)
#define CORVANE_APP_EXPORT __attribute__((visibility("default")))
#else
#define CORVANE_APP_EXPORT
#endif

// The app's entry routine: builds every service, loads the root view and runs the event loop.
// The host passes its command line, which is ignored beyond what Qt itself reads.
extern "C" CORVANE_APP_EXPORT int corvane_main(int argc, char **argv);
