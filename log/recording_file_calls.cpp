/*
 * Keeps one table for all callers, filled with the system's calls at first use.
 */
#include "log/recording_file_calls.h"

RecordingFileCalls& recordingFileCalls() {
    static RecordingFileCalls calls;
    return calls;
}
