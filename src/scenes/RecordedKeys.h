#pragma once

// The demo's keys that a record holds: every key that changes the world or
// the picture. A new such key is recorded and replayed by adding its row.

enum class KeyRole {
    Picture,   // changes only what is drawn
    Pause,     // pauses or resumes the world
    StepOnce,  // steps the world once, and only while paused
};

struct RecordedKey {
    char letter;  // upper case, as the record writes it
    KeyRole role;
};

inline constexpr RecordedKey kRecordedKeys[] = {
    {'R', KeyRole::Picture},
    {'P', KeyRole::Pause},
    {'N', KeyRole::StepOnce},
    {'S', KeyRole::Picture},
    {'V', KeyRole::Picture},
    {'A', KeyRole::Picture},
    {'L', KeyRole::Picture},
    {'I', KeyRole::Picture},
    {'G', KeyRole::Picture},
};

// The row of a letter, or null when the record holds no such key.
inline const RecordedKey* FindRecordedKey(char letter) {
    for (const RecordedKey& key : kRecordedKeys) {
        if (key.letter == letter) return &key;
    }
    return nullptr;
}
