#pragma once
// The MIDI event store: a flat array of 16-byte events whose positions and
// lengths are counted in beats (quarter notes). A note is one event with a
// duration; every other channel message has duration 0. The store reads
// Standard MIDI Files (formats 0, 1 and 2, all tracks merged in time), writes
// its active events back as a format-1 file with one track, keeps a per-beat
// index for playback (DS2RT) and saves itself as text in ini sections or in a
// stand-alone MIDI text file (uMidiFileText.cpp).
//
// The reader never reads outside the file's bytes: every read stays inside
// its chunk, a variable-length number of more than four bytes or a length that
// runs past its chunk refuses the file, data bytes are taken on seven bits,
// and a file with an event beyond MIDIFileMaxBeats is refused, so that no file
// makes the playback index grow without bound.
//
// Threads: a store takes no lock; its owner serialises the calls.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/model/uEVT.h"
#include "engine/modules/uEventToken.h"

namespace tarvo {

class TuMemIniFile;

using TEventTokenDSarray = std::vector<TEventTokenDS>;

enum TChunkType : int32_t { illegal = 0, header = 1, track = 2 };
enum TFileFormat : int32_t { ffsingle = 0, ffmulti_synch = 1, ffmulti_asynch = 2 };

// Largest beat (position or end of an event) a read file may hold, and the
// playback index's bound for events set by other means: the setup's
// "midi file max beats", the default while it is not set.
inline constexpr int32_t DefaultMIDIFileMaxBeats = 1000000;
int32_t MIDIFileMaxBeats();

class TuMIDIFile {
  public:
    TuMIDIFile();
    ~TuMIDIFile();

    // Events, beat count and file name emptied; ticks, time signature and index kept.
    void clear();
    void clearDS() { EventsDS.clear(); }
    // One event; msg is a complete status byte (high nibble and channel - 1).
    void addEventDS(float beat, float duration, uint8_t msg, uint8_t data1, uint8_t data2, int32_t Status,
                    bool selected);
    void DeleteEvent(int32_t idx);
    void PurgeDeletedEvent();
    // Marks deleted every event of the controller lane CCstatus (2 or more).
    void DeleteCC(int32_t CCstatus);
    void DuplicateFrom(const TuMIDIFile& Src);
    // Optionally sorts, then rebuilds EventsDSLen, nbBeatTot and RTindex.
    void DS2RT(bool sort);

    // Replaces the content by the Standard MIDI File fName. False, with the
    // reason traced, when the file is missing, damaged or beyond the beat
    // limit; the store is then empty and indexed.
    bool ReadFile(const std::string& fName);
    // The same from bytes in memory (Label names them in the trace).
    bool ReadFromBytes(const uint8_t* Data, size_t Size, const std::string& Label);
    // The active events as a format-1 Standard MIDI File with one track;
    // false, traced, when the file cannot be written.
    bool SaveAsMIDIFile(const std::string& name);
    std::vector<uint8_t> MIDIFileBytes();
    // A copy of the events with one note-off appended per active note.
    void CreateNoteOFFEvents(TEventTokenDSarray& Dest) const;

    // Text form: the six keys in section name; LoadData also reads the old
    // per-beat layout, then indexes.
    void SaveData(TuMemIniFile& AIniFile, const std::string& name) const;
    void LoadData(TuMemIniFile& AIniFile, const std::string& name);
    void loadDataOld(TuMemIniFile& AIniFile, const std::string& name);
    bool SaveToTarvoFile(const std::string& name);
    // True when the file held MIDI text (also for the refused old format).
    bool ReadTarvoFile(const std::string& name);
    std::string EventArray2String() const;
    void StringToEventArray(const std::string& S);
    static std::string EventToken2String(const TEventTokenDS& tok);
    static TEventTokenDS StringToEventToken(const std::string& S);

    int32_t numberTracks = 0;
    static constexpr int32_t DefaultTicks = 240;
    int32_t TicksPerQuarter = DefaultTicks;
    bool playing = false;
    int32_t EventsDSLen = 0; // as of the last DS2RT or DuplicateFrom
    TEventTokenDSarray EventsDS;
    int32_t nbBeatTot = 0;
    std::vector<int32_t> RTindex;
    TChunkType chunkType = illegal;
    TFileFormat FileFormat = ffsingle;
    std::string Filename;
    uint8_t TimeSignatureDeno = 0;
    uint8_t TimeSignatureNum = 0;

  private:
    struct TReader;
    // Ticks a beat of the file being read: TicksPerQuarter, or the exact
    // value of an SMPTE division.
    double FTicksPerBeat = 240;
    bool ProcessHeaderChunk(TReader& R);
    bool ProcessTrackChunk(TReader& R);
};

// Events by beat, then first data byte; stable, so equal events keep their order.
void SortEventsDS(TEventTokenDSarray& Events);

// The process-wide scratch store of the piano roll's undo (main thread).
TuMIDIFile& UndoMIDIFile();

} // namespace tarvo
