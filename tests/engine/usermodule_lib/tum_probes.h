/* What the test user-module library counts for the tests (tum_probe). */
#ifndef TUM_PROBES_H
#define TUM_PROBES_H

enum TTumProbe {
    PROBE_CALLBACKS,
    PROBE_WPARAM,
    PROBE_LPARAM,
    PROBE_PROCESSED,
    PROBE_VIDEO_JOBS,
    PROBE_AFTER_LOADING,
    PROBE_RESETS,
    PROBE_DESTROYED,
    PROBE_CHUNK_SIZE,
    PROBE_INFO_PRESET,
    PROBE_EVENTS_SET,
    PROBE_INIT,
    PROBE_GAIN_AT_CALLBACK,
    PROBE_BLOC_SIZE,
    PROBE_COUNT
};

#endif
