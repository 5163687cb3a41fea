/* The player library's binary interface: what the program and libZEZadede.so agree on.
 * Plain C so that the library can be replaced by any implementation with the same layout. */
#ifndef ZEZADEDE_ABI_H
#define ZEZADEDE_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 32 bytes, little-endian. */
typedef struct TStreamFormat {
    int32_t BitsPerSample;
    int32_t Channels;
    int32_t SampleRate; /* Hz */
    int32_t BitRate;    /* kbit/s, or negative when unknown */
    int32_t Reserved1;
    int32_t Reserved2;
    double Duration; /* seconds */
} TStreamFormat;

/* State notifications the player posts to its target (message WM_PLAYERSTATE, wParam low byte). */
enum {
    WM_PLAYERSTATE = 0x2410,
    ZPS_PLAYING = 1,
    ZPS_STOPPED = 2,
    ZPS_PAUSED = 3, /* our library's own: the program treats it as "not playing", Play resumes */
    ZPS_OPENED = 4,
    ZPS_END = 5,
    ZPS_OPEN_FAILED = 6,
    ZPS_FILE_DROPPED = 9
};

/* Where the player posts its notifications; CreatePlayer copies it. post() may be called from any of the
 * library's threads and must not block; it is never called after the player's Release has returned. */
typedef struct ZNotifyTarget {
    void* context;
    void (*post)(void* context, uint32_t msg, uintptr_t wParam, intptr_t lParam);
} ZNotifyTarget;

typedef struct ZDecoder ZDecoder;
typedef struct ZPlayer ZPlayer;

/* Operations are reached through a table whose slot positions are fixed; unused slots hold a
 * harmless no-op so that a caller probing them does not crash. */
typedef int32_t (*ZNoOp)(void* self);

typedef struct ZDecoderOps {
    int32_t (*Open)(ZDecoder* self, const uint16_t* fileName);    /* 0: low byte nonzero = decodable */
    void (*Seek)(ZDecoder* self, const double* seconds);          /* 1: the next Read starts there */
    ZNoOp Reserved2;                                              /* 2 */
    int32_t (*Read)(ZDecoder* self, void* buffer, int32_t count); /* 3: bytes, < 0 = no more data */
    void (*GetFormat)(ZDecoder* self, TStreamFormat* format);     /* 4 */
    void (*Release)(ZDecoder* self);                              /* 5 */
} ZDecoderOps;

struct ZDecoder {
    const ZDecoderOps* ops;
};

typedef struct ZPlayerOps {
    ZNoOp Reserved0;                                                                 /* 0 */
    void (*Open)(ZPlayer* self, const uint16_t* fileName, double start, double end); /* 1 */
    void (*Play)(ZPlayer* self);                                                     /* 2 */
    void (*Pause)(ZPlayer* self);                                                    /* 3 */
    ZNoOp Reserved4;                                                                 /* 4 */
    void (*SetVolume)(ZPlayer* self, int32_t level);                                 /* 5 */
    ZNoOp Reserved6_14[9];                                                           /* 6..14 */
    void (*Seek)(ZPlayer* self, double seconds);                                     /* 15 */
    double (*GetPosition)(ZPlayer* self);                                            /* 16 */
    ZNoOp Reserved17;                                                                /* 17 */
    void (*GetFormat)(ZPlayer* self, TStreamFormat* format);                         /* 18 */
    ZNoOp Reserved19_31[13];                                                         /* 19..31 */
    void (*SetOption)(ZPlayer* self, int32_t a, int32_t b);                          /* 32 */
    ZNoOp Reserved33_38[6];                                                          /* 33..38 */
    void (*Release)(ZPlayer* self);                                                  /* 39 */
    /* 40: the song the opened file led to (a playlist's entry, a sheet's audio file), as UTF-16
       without a terminator; answers its length, copying at most capacity units. */
    int32_t (*GetSongFile)(ZPlayer* self, uint16_t* buffer, int32_t capacity);
} ZPlayerOps;

struct ZPlayer {
    const ZPlayerOps* ops;
};

/* Exports, named after their numbers. 1, 4 and 5 are looked up by the program but never called. */
typedef int32_t (*ZEZadede_1_Fn)(void);                         /* library version */
typedef ZDecoder* (*ZEZadede_2_Fn)(void);                       /* CreateDecoder */
typedef ZPlayer* (*ZEZadede_3_Fn)(const ZNotifyTarget* window); /* CreatePlayer */
typedef int32_t (*ZEZadede_4_Fn)(void);
typedef int32_t (*ZEZadede_5_Fn)(void);

/* Beyond the numbered exports, optional (a caller must cope with its absence): why a file does not
 * decode, for messages. Answers a ZSP_ code; codec (when not null) receives the stream's codec name,
 * NUL-terminated and cut to codecSize bytes. Exported as "ZEZadedeProbeSong". */
enum {
    ZSP_DECODES = 0,
    ZSP_UNREADABLE = 1, /* missing, not a regular file, no permission */
    ZSP_EMPTY = 2,
    ZSP_NOT_AUDIO = 3,
    ZSP_UNSUPPORTED_CODEC = 4,
    ZSP_TRUNCATED = 5 /* ends or is damaged before the first sound */
};
typedef int32_t (*ZEZadedeProbeSong_Fn)(const uint16_t* fileName, char* codec, int32_t codecSize);

#define ZEZADEDE_LIBRARY_NAME "libZEZadede.so"

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(TStreamFormat) == 32, "TStreamFormat is 32 bytes");
static_assert(offsetof(ZDecoderOps, Release) == 5 * sizeof(void*), "decoder slot 5");
static_assert(offsetof(ZPlayerOps, Seek) == 15 * sizeof(void*), "player slot 15");
static_assert(offsetof(ZPlayerOps, GetFormat) == 18 * sizeof(void*), "player slot 18");
static_assert(offsetof(ZPlayerOps, SetOption) == 32 * sizeof(void*), "player slot 32");
static_assert(offsetof(ZPlayerOps, Release) == 39 * sizeof(void*), "player slot 39");
static_assert(offsetof(ZPlayerOps, GetSongFile) == 40 * sizeof(void*), "player slot 40");
#endif

#endif
