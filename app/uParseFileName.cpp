/*
 * Splits a GBK file name into at most four keywords in one pass over its bytes. Bytes are grouped
 * into runs of Chinese byte pairs, Latin letters or digits. A change of kind, a separator or a
 * bracket ends the current run, and a bracketed part is skipped whole when its closer is found.
 * Each finished run goes through IsNoiseKeyword, which drops runs too long or short for their
 * kind, noise words and repeats. SplitSongTitle takes the first two kept runs as singer and title.
 */
#include "app/uParseFileName.h"

#include <QFileInfo>
#include <QList>
#include <cstring>

#include "platform/CodePage.h"

namespace {

// ParseSongTitle clips the length to this, so later bytes are never scanned.
constexpr int kMaxScannedBytes = 255;
// These values match the kind argument of IsNoiseKeyword.
enum Kind { kChinese = 0, kLatin = 1, kDigits = 2 };

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsPair(uint8_t c, uint8_t n, uint8_t lead, uint8_t trail) {
    return c == lead && n == trail;
}

// Noise words, compared as GBK bytes. Whole words must match exactly; the others anywhere inside.
struct NoiseWords {
    QList<QByteArray> whole;
    QList<QByteArray> parts;
};

const NoiseWords& Words() {
    // Built once, on first call; a function-local static is initialised only once, even when the
    // first calls come at the same time.
    static const NoiseWords words = [] {
        NoiseWords w;
        for (const char16_t* s : {u"TV", u"vs", u"dj", u"mp3", u"mp4", u"复件"})
            w.whole.append(platform::ToGbk(QString::fromUtf16(s)));
        for (const char16_t* s :
             {u"版",   u"r&b",  u"Track", u"disco", u"士高", u"斯科", u"remix", u"串烧", u"最新",
              u"好听", u"制作", u"专辑",  u"主題",  u"主题", u"主打", u"英文",  u"国语", u"原声",
              u"音乐", u"歌曲", u"金曲",  u"经典",  u"舞曲", u"流行", u"片尾",  u"片首"})
            w.parts.append(platform::ToGbk(QString::fromUtf16(s)));
        return w;
    }();
    return words;
}

// One call's scanner state; the keyword being collected is always result->Keywords[KeywordCount].
class Scanner {
public:
    Scanner(const uint8_t* text, int end, TTitleKeywords* result) : t_(text), end_(end), r_(result) {}

    // A branch that only switches the kind (through Flush with nothing collected) does not
    // advance; the next pass reads the same byte under the new kind.
    void Run() {
        while (!stopped_ && pos_ < end_) {
            uint8_t c = t_[pos_];
            const uint8_t n = At(pos_ + 1);
            const bool isLast = pos_ == end_ - 1;
            if (c == 0) return; // the name ends here; the run being collected is not kept
            // Control bytes and characters that file names cannot hold are skipped and do not end
            // the run.
            if (c < 32 || std::strchr("/\\:*?\"<>|", c)) {
                ++pos_;
            } else if (IsDigit(c)) {
                // A digit ends a Chinese run. In a Latin or digit run it is appended, and it makes
                // the run a digit run only when nothing is collected yet, so "abc1" stays one
                // Latin run.
                if (kind_ == kChinese) {
                    next_ = kDigits;
                    Flush();
                } else {
                    if (Current().isEmpty()) next_ = kDigits;
                    Append(c);
                }
            } else if (IsLetter(c)) {
                if (kind_ != kChinese) {
                    next_ = kLatin;
                    Append(c);
                } else if (isLast || n > 128 || n == '-' || n == '.' || n == '_' ||
                           (n == ' ' && (pos_ == end_ - 2 || At(pos_ + 2) > 128))) {
                    Append(c); // a lone letter stays inside the Chinese run
                } else {
                    next_ = kLatin;
                    Flush();
                }
            } else if (c == '(' || c == '[' || c == '{') {
                // k counts from the byte after the opener, so k + 2 steps past the opener and the
                // closer and drops the bracketed text. Example: "(live)x" at position 0 gives k 4,
                // and scanning resumes at 'x'.
                const int k =
                    FindClosingBracket(reinterpret_cast<const char*>(t_ + pos_ + 1), end_ - pos_ - 1, c);
                if (k >= 0) {
                    pos_ += k + 2;
                } else {
                    // An unmatched opener is skipped alone and still ends the current run.
                    ++pos_;
                    last_ = c;
                }
                Flush();
            } else if (IsPair(c, n, 0xA1, 0xBE) || IsPair(c, n, 0xA3, 0xA8)) { // 【 （
                const int k =
                    FindClosingBracket(reinterpret_cast<const char*>(t_ + pos_ + 2), end_ - pos_ - 2, c);
                if (k >= 0) {
                    // Opener and closer are two bytes each: k counts from after the opening pair,
                    // and k + 4 lands just past the closing pair.
                    pos_ += k + 4;
                } else {
                    pos_ += 2;
                    last_ = '(';
                }
                Flush();
            } else if (IsPair(c, n, 0xA1, 0xB6) || IsPair(c, n, 0xA1, 0xA2) || IsPair(c, n, 0xA1, 0xB7) ||
                       IsPair(c, n, 0xA1, 0xB0) || IsPair(c, n, 0xA1, 0xB1) || IsPair(c, n, 0xA1, 0xAE) ||
                       IsPair(c, n, 0xA1, 0xAF) || IsPair(c, n, 0xA3, 0xA9)) { // 《、》“”‘’）
                Separator(2);
            } else if (c == '-' || c == ';' || c == ')' || c == ']' || c == '}') {
                Separator(1);
            } else {
                // From here on an underscore is handled as a space.
                if (c == '_') c = ' ';
                if (IsPair(c, n, 0xA1, 0xAA) || IsPair(c, n, 0xA1, 0xA1) || IsPair(c, n, 0xA3, 0xAD) ||
                    IsPair(c, n, 0xA3, 0xAC)) { // — ideographic space － ，
                    Separator(2);
                } else if (c > 128) {
                    // A byte above 128 starts a two-byte character. It is added to a Chinese run,
                    // or it ends a Latin or digit run and starts a Chinese one.
                    if (isLast) {
                        ++pos_; // a lead byte without its second byte
                    } else if (kind_ == kChinese) {
                        AppendPair(c, n);
                    } else {
                        next_ = kChinese;
                        Flush();
                    }
                } else if (!Blank(c, n)) {
                    Other(c);
                }
            }
        }
        // A run still open at the end is kept, unless the scan already stopped at the keyword
        // limit.
        if (!stopped_) Flush();
    }

private:
    // Positions at or past end_ read as 0, so looking ahead from the last byte stays inside the
    // scanned range.
    uint8_t At(int i) const { return i < end_ ? t_[i] : 0; }
    // This is the slot after the last kept keyword; once four are kept it is the spare fifth slot.
    QByteArray& Current() { return r_->Keywords[r_->KeywordCount]; }

    void Separator(int size) {
        pos_ += size;
        last_ = '-';
        Flush();
    }

    // Space, full stop and comma; false when the byte is to be treated like any other.
    bool Blank(uint8_t c, uint8_t n) {
        if (c != ' ' && c != '.' && c != ',') return false;
        if (kind_ == kChinese || n > 128) {
            ++pos_;
            Flush();
        } else if (kind_ == kDigits) {
            if (IsDigit(n)) {
                Append(c); // "3.5" stays one number
            } else {
                ++pos_;
                Flush();
            }
        } else if (n == c) {
            ++pos_; // a doubled separator collapses
        } else {
            return false;
        }
        return true;
    }

    // An ASCII byte equal to last_ is dropped, so repeated punctuation collapses into one byte.
    void Other(uint8_t c) {
        if (c == last_ && c < 128)
            ++pos_;
        else
            Append(c);
    }

    void Append(uint8_t c) {
        // A space at the start of a run or on the final byte is skipped, not appended.
        if (c == ' ' && (Current().isEmpty() || pos_ == end_ - 1)) {
            ++pos_;
            return;
        }
        Current().append(static_cast<char>(c));
        last_ = c;
        ++pos_;
        if (pos_ < end_) kind_ = next_;
    }

    void AppendPair(uint8_t c, uint8_t n) {
        Current().append(static_cast<char>(c)).append(static_cast<char>(n));
        last_ = n;
        pos_ += 2;
        if (pos_ < end_) kind_ = next_;
    }

    // Ends the current run. A one-byte run is discarded. A longer one loses a trailing space and
    // is kept if IsNoiseKeyword passes it; otherwise it is cleared, so its slot is reused. A fifth
    // run that would be kept stops the scan instead.
    void Flush() {
        QByteArray& current = Current();
        if (current.isEmpty()) {
            kind_ = next_; // the byte that caused the flush is read again under the new kind
            return;
        }
        if (current.size() == 1) {
            current.clear();
        } else {
            if (r_->KeywordCount == kMaxTitleKeywords) {
                current.clear();
                stopped_ = true;
                return;
            }
            if (current.endsWith(' ')) current.chop(1);
            if (IsNoiseKeyword(r_, r_->KeywordCount, kind_))
                current.clear();
            else
                ++r_->KeywordCount;
        }
        // When the kind changes and a byte remains, the byte that caused the flush opens the new
        // run at once. Example: for "ab" followed by a two-byte character, "ab" is kept and the
        // pair goes into the next slot.
        if (kind_ == next_ || pos_ >= end_) return;
        kind_ = next_;
        if (kind_ == kChinese)
            AppendPair(t_[pos_], At(pos_ + 1));
        else
            Append(t_[pos_]);
    }

    const uint8_t* t_;
    const int end_;
    TTitleKeywords* r_;
    int pos_ = 0;
    // Scanning starts as digits with nothing collected, so the first byte's branch decides the
    // real kind.
    int kind_ = kDigits;
    int next_ = kDigits;
    // Holds the last byte appended, or the mark a separator or unmatched bracket leaves; Other
    // compares against it.
    uint8_t last_ = 0;
    bool stopped_ = false;
};

} // namespace

void ParseSongTitle(const char* text, int length, TTitleKeywords* result) {
    if (!result) return;
    *result = TTitleKeywords{};
    if (!text || length <= 0) return;
    int end = std::min(length, kMaxScannedBytes);
    // Example: in the 9-byte name "song1.mp3" the byte four from the end is '.', so only "song1"
    // is scanned.
    if (end >= 4 && text[end - 4] == '.') end -= 4; // a three-letter extension left on the name
    Scanner(reinterpret_cast<const uint8_t*>(text), end, result).Run();
}

int FindClosingBracket(const char* data, int length, uint8_t opener) {
    if (!data || length <= 0) return -1;
    const auto* d = reinterpret_cast<const uint8_t*>(data);
    uint8_t closer = 0;
    switch (opener) {
    case '(':
        closer = ')';
        break;
    case '[':
        closer = ']';
        break;
    case '{':
        closer = '}';
        break;
    case 0xA1:
        closer = 0xBF;
        break; // 【 】
    case 0xA3:
        closer = 0xA9;
        break; // （ ）
    default:
        return -1;
    }
    // ASCII closers are single bytes. A two-byte closer is matched as a pair whose lead byte
    // equals the opener.
    if (opener < 128) {
        for (int i = 0; i < length; ++i)
            if (d[i] == closer) return i;
        return -1;
    }
    for (int i = 0; i + 1 < length; ++i)
        if (d[i] == opener && d[i + 1] == closer) return i;
    return -1;
}

bool IsNoiseKeyword(const TTitleKeywords* result, int index, int kind) {
    // An index equal to kMaxTitleKeywords is accepted, because Keywords has one slot more for the
    // run being collected.
    if (!result || index < 0 || index > kMaxTitleKeywords) return false;
    const QByteArray& word = result->Keywords[index];
    const qsizetype length = word.size();
    // Lengths count GBK bytes, so 40 bytes of Chinese is 20 characters.
    if (kind == kChinese && length >= 40) return true;
    if (kind == kLatin && length >= 60) return true;
    if (kind == kDigits && (length <= 3 || length >= 8)) return true; // track numbers, serials
    // Only runs of at most 8 bytes are checked against the noise words, so a longer run that
    // contains one is kept.
    if (length <= 8) {
        for (const QByteArray& w : Words().whole)
            if (word == w) return true;
        for (const QByteArray& w : Words().parts)
            if (word.contains(w)) return true;
    }
    // A run equal to a keyword already kept before it counts as a repeat.
    for (int i = 0; i < index; ++i)
        if (result->Keywords[i] == word) return true;
    return false;
}

TSongTitle SplitSongTitle(const QString& fileName) {
    // completeBaseName drops only the last suffix and keeps earlier dots in the name.
    const QString base = QFileInfo(fileName).completeBaseName();
    const QByteArray bytes = platform::ToGbk(base);
    TTitleKeywords keywords;
    ParseSongTitle(bytes.constData(), static_cast<int>(bytes.size()), &keywords);
    // With fewer than two keywords the whole base name becomes the song, unparsed, and there is no
    // singer.
    if (keywords.KeywordCount >= 2)
        return {platform::FromGbk(keywords.Keywords[0]), platform::FromGbk(keywords.Keywords[1])};
    return {QString(), base};
}
