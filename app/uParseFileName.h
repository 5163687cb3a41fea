#pragma once
// Singer and title from a song's file name: "singer - title", track numbers, bracketed remarks and
// version words. The scan works on the name's GBK bytes, where Chinese characters are byte pairs.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

inline constexpr int kMaxTitleKeywords = 4;

struct TTitleKeywords {
    int32_t KeywordCount = 0;
    // The keywords in the order found, each at most 255 bytes; entries from KeywordCount on are
    // empty. The fifth slot is only where the scanner collects a run it will not keep.
    std::array<QByteArray, kMaxTitleKeywords + 1> Keywords;
};

// Fills result from the first length bytes of text (a file name without its extension, GBK).
// Nothing happens when result is null; text null or length 0 gives an empty result.
void ParseSongTitle(const char* text, int length, TTitleKeywords* result);

// Index in data[0 .. length - 1] of the bracket that closes opener: ')' ']' '}' for '(' '[' '{';
// the pair A1 BF for lead byte 0xA1 and A3 A9 for 0xA3, at any byte position. -1 when none.
int FindClosingBracket(const char* data, int length, uint8_t opener);

// Whether result->Keywords[index], a run of kind (0 Chinese, 1 Latin, 2 digits), is noise: too long
// or short for its kind, a version word, or a repeat of a keyword kept before it.
bool IsNoiseKeyword(const TTitleKeywords* result, int index, int kind);

struct TSongTitle {
    QString Singer;
    QString Song;
};

// Singer and title of fileName (a file name without folder): the first two keywords, or no singer
// and the name without its extension when there are fewer than two.
TSongTitle SplitSongTitle(const QString& fileName);
