// libFuzzer target: arbitrary bytes as a Standard MIDI File or as the MIDI
// text form, read into the event store, written and read again.
#include "fuzz/midi_file_fuzz_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarvo::FuzzMidiFileOnce(data, size);
    return 0;
}
