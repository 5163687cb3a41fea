/*
 * Keeps one use counter per command in a list sorted by action id, guarded by one mutex. AddAction
 * finds or inserts the counter for an id. SaveToFile writes every counter as a 4-byte
 * little-endian record (id, then count) to the usage file in the folder given at construction.
 * Actions hands back a snapshot of the list.
 */
#include "app/UUserActionsAnalyser.h"

#include <QSaveFile>
#include <QtEndian>

#include "app/UUserActionsAnalysingDefines.h"

TUserActionsAnalyser::TUserActionsAnalyser(QString folder) : folder_(std::move(folder)) {}

TUserActionsAnalyser::~TUserActionsAnalyser() {
    std::lock_guard lock(lock_);
    actions_.clear();
    strings_.clear();
    stringsEx_.clear();
}

// Compares with the first and last counters before searching, so ids that arrive in ascending
// order are appended without a binary search.
int TUserActionsAnalyser::AddAction(uint16_t actionId, uint16_t count) {
    std::lock_guard lock(lock_);
    const auto insertAt = [&](qsizetype index) {
        actions_.insert(index, TActionCounter{actionId, count});
        return static_cast<int>(index);
    };
    const auto addTo = [&](qsizetype index) {
        // The sum wraps at 16 bits: a count of 65535 plus 1 becomes 0.
        actions_[index].Count = static_cast<uint16_t>(actions_[index].Count + count);
        return static_cast<int>(index);
    };
    if (actions_.isEmpty()) return insertAt(0);
    if (actions_.first().ActionId == actionId) return addTo(0);
    if (actions_.first().ActionId > actionId) return insertAt(0);
    const qsizetype last = actions_.size() - 1;
    if (actions_[last].ActionId == actionId) return addTo(last);
    if (actions_[last].ActionId < actionId) return insertAt(actions_.size());
    // Example: with counters for ids 1001 and 1004, adding 1002 matches neither end; the search
    // narrows to low 1, high 0, and 1002 is inserted at index 1.
    qsizetype low = 0, high = last;
    while (low <= high) {
        const qsizetype mid = (low + high) / 2;
        if (actions_[mid].ActionId == actionId) return addTo(mid);
        if (actions_[mid].ActionId < actionId)
            low = mid + 1;
        else
            high = mid - 1;
    }
    // When the loop ends, low is the first index whose id is greater than actionId, so inserting
    // there keeps the list sorted.
    return insertAt(low);
}

bool TUserActionsAnalyser::SaveToFile(bool noFile) {
    if (noFile) return true;
    std::lock_guard lock(lock_);
    // With nothing recorded no file is written, and any earlier file stays as it is.
    if (actions_.isEmpty()) return true;
    QByteArray bytes;
    bytes.reserve(actions_.size() * 4);
    for (const TActionCounter& a : actions_) {
        char record[4];
        qToLittleEndian<uint16_t>(a.ActionId, record);
        qToLittleEndian<uint16_t>(a.Count, record + 2);
        bytes.append(record, 4);
    }
    // Written beside and renamed over the old file, so a failed write never leaves half a file.
    QSaveFile file(folder_ + QLatin1String(kUsageFileName));
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QList<TActionCounter> TUserActionsAnalyser::Actions() const {
    std::lock_guard lock(lock_);
    return actions_;
}
