#pragma once
#include <QList>
#include <QString>
#include <cstdint>
#include <mutex>

#pragma pack(push, 1)
// Also the 4-byte record of the usage file: id and count, both 16-bit little-endian.
struct TActionCounter {
    uint16_t ActionId;
    uint16_t Count;
};
#pragma pack(pop)
static_assert(sizeof(TActionCounter) == 4);

struct TStringCounterItem {
    QString Text;
    uint16_t Count = 0;
};
struct TStringExCounterItem {
    QString Text;
    QString Extra;
    uint16_t Count = 0;
};

// Counts how often each main command is used during one run; the counts are written at the end.
class TUserActionsAnalyser {
public:
    // folder: where the usage file goes (the program folder, with a trailing '/').
    explicit TUserActionsAnalyser(QString folder);
    ~TUserActionsAnalyser();

    // Adds count to the counter of actionId (16-bit, wrapping); returns the record's index.
    int AddAction(uint16_t actionId, uint16_t count = 1);
    // Writes the usage file when at least one action was recorded; with noFile nothing happens.
    // False (and the old file kept) when it cannot be written.
    bool SaveToFile(bool noFile);

    QList<TActionCounter> Actions() const;

private:
    QString folder_;
    mutable std::mutex lock_;
    QList<TActionCounter> actions_; // sorted by id
    QList<TStringCounterItem> strings_;
    QList<TStringExCounterItem> stringsEx_;
};
