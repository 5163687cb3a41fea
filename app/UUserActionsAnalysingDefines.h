#pragma once
#include <cstdint>

// The commands whose use is counted, by id.
enum : uint16_t {
    UA_OPEN_SONG = 1001, // a song is handed to the player
    UA_PLAY_PAUSE = 1002,
    UA_SAVE_LOCAL = 1003,
    UA_SEND_TO_PHONE = 1004,
    UA_SET_START = 1006,
    UA_SET_END = 1007,
    UA_LISTEN_RING = 1008,
    UA_SEARCH_RING = 1010,
    UA_SAVE_TO_SPACE = 1011,
    UA_OTHERS_RINGS = 1012,
};

// The usage file in the program folder.
inline constexpr char kUsageFileName[] = "klingmo.dat";
